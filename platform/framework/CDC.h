// CDC: a device context and its drawing operations. The window system derives the paint
// and client contexts from it (CPaintDC, CClientDC), which release their handle in their
// own destructors; a CDC that still holds a handle when destroyed deletes it.
#pragma once

#include "draw/Gdi.h"
#include "draw/Icons.h"
#include "draw/Text.h"
#include "framework/CString.h"
#include "framework/GdiObjects.h"
#include "framework/Geometry.h"

class CDC {
public:
    CDC() = default;
    // Not copyable, because two objects holding one handle would both delete it.
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;
    // Virtual because derived contexts release their handle in another way. A derived destructor
    // must leave m_hDC null, or this one would delete the handle a second time.
    virtual ~CDC();

    // Null while no context is held, as after default construction.
    HDC m_hDC = nullptr;

    // Lets a CDC be passed where a drawing function takes an HDC. Ownership stays here, so the
    // result must not be kept beyond this object's life.
    operator HDC() const { return m_hDC; }
    HDC GetSafeHdc() const { return m_hDC; }
    BOOL Attach(HDC hdc);
    HDC Detach();
    BOOL DeleteDC();
    static CDC* FromHandle(HDC hdc);
    static void DeleteTempMap();

    BOOL CreateCompatibleDC(CDC* dc);
    int SaveDC();
    // Takes the number SaveDC returned, so that the selections and colours of that moment come
    // back together.
    BOOL RestoreDC(int saved);
    int GetDeviceCaps(int index) const;
    int GetClipBox(LPRECT rect) const;

    // Each returns the object replaced (an owning object when one exists), or null.
    CGdiObject* SelectObject(CGdiObject* object);
    // The typed overloads return the same type they take, so the old object can be selected again
    // without a cast. Do that before destroying the object selected here: a context must not be
    // left with a deleted one.
    CBitmap* SelectObject(CBitmap* bitmap);
    CBrush* SelectObject(CBrush* brush);
    CPen* SelectObject(CPen* pen);
    CFont* SelectObject(CFont* font);
    CGdiObject* SelectStockObject(int index);
    CBitmap* GetCurrentBitmap() const;
    CFont* GetCurrentFont() const;

    BOOL BitBlt(int x, int y, int width, int height, CDC* source, int sourceX, int sourceY, DWORD rop);
    BOOL PatBlt(int x, int y, int width, int height, DWORD rop);
    void FillRect(LPCRECT rect, CBrush* brush);
    void FillSolidRect(LPCRECT rect, COLORREF color);
    void FillSolidRect(int x, int y, int width, int height, COLORREF color);
    void FrameRect(LPCRECT rect, CBrush* brush);
    void InvertRect(LPCRECT rect);
    void DrawFocusRect(LPCRECT rect);
    // The rectangle is not const: with BF_ADJUST it comes back shrunk to the area inside the edge,
    // ready for the contents to be drawn.
    BOOL DrawEdge(LPRECT rect, UINT edge, UINT flags);
    void Draw3dRect(LPCRECT rect, COLORREF topLeft, COLORREF bottomRight);
    void Draw3dRect(int x, int y, int width, int height, COLORREF topLeft, COLORREF bottomRight);
    BOOL Rectangle(int left, int top, int right, int bottom);
    BOOL Rectangle(LPCRECT rect);
    // Sets the point from which the next LineTo starts, and returns the previous one.
    CPoint MoveTo(int x, int y);
    CPoint MoveTo(POINT p) { return MoveTo(p.x, p.y); }
    BOOL LineTo(int x, int y);
    BOOL LineTo(POINT p) { return LineTo(p.x, p.y); }
    COLORREF GetPixel(int x, int y) const;
    COLORREF SetPixel(int x, int y, COLORREF color);
    BOOL DrawIcon(int x, int y, HICON icon);
    BOOL DrawIcon(POINT p, HICON icon) { return DrawIcon(p.x, p.y, icon); }

    // A count of -1 means the text ends at its NUL. The rectangle may be written to: with
    // DT_CALCRECT it receives the measured size and nothing is drawn.
    int DrawText(LPCSTR text, int count, LPRECT rect, UINT format);
    int DrawText(const CString& text, LPRECT rect, UINT format);
    BOOL TextOut(int x, int y, LPCSTR text, int count);
    BOOL TextOut(int x, int y, const CString& text);
    CSize GetTextExtent(LPCSTR text, int count) const;
    CSize GetTextExtent(const CString& text) const;
    BOOL GetTextMetrics(LPTEXTMETRICA metrics) const;
    // Like the other colour and mode setters, returns the previous value, which lets a caller put
    // it back when done.
    COLORREF SetTextColor(COLORREF color);
    COLORREF GetTextColor() const;
    COLORREF SetBkColor(COLORREF color);
    COLORREF GetBkColor() const;
    int SetBkMode(int mode);
    int GetBkMode() const;

private:
    bool m_bTemporary = false;
};
