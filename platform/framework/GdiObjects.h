// CGdiObject and its kinds: CBitmap, CBrush, CPen, CFont. Each owns the handle it created
// or was attached to and deletes it when destroyed. FromHandle gives the object that owns a
// handle, or a temporary wrapper that owns nothing (kept until DeleteTempMap).
#pragma once

#include "draw/Gdi.h"
#include "draw/Resources.h"
#include "draw/Text.h"
#include "framework/Geometry.h"

#include <memory>

class CDC;

class CGdiObject {
public:
    CGdiObject() = default;
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;
    virtual ~CGdiObject();

    HGDIOBJ m_hObject = nullptr;

    operator HGDIOBJ() const { return m_hObject; }
    HGDIOBJ GetSafeHandle() const { return m_hObject; }
    BOOL Attach(HGDIOBJ object);
    HGDIOBJ Detach();
    BOOL DeleteObject();
    int GetObject(int size, LPVOID buffer) const;
    UINT GetObjectType() const;
    BOOL CreateStockObject(int index);

    static CGdiObject* FromHandle(HGDIOBJ object);
    // Drops the temporary wrappers FromHandle made on this thread; the window system
    // calls it when the thread is idle.
    static void DeleteTempMap();

protected:
    template <class T> static T* fromHandleAs(HGDIOBJ object) {
        if (!object)
            return nullptr;
        if (auto* owner = dynamic_cast<T*>(findOwner(object)))
            return owner;
        if (auto* temporary = dynamic_cast<T*>(
                findTemporary(object, [](CGdiObject* o) { return dynamic_cast<T*>(o) != nullptr; })))
            return temporary;
        auto wrapper = std::make_unique<T>();
        T* raw = wrapper.get();
        keepTemporary(object, std::move(wrapper));
        return raw;
    }

private:
    static CGdiObject* findOwner(HGDIOBJ object);
    static CGdiObject* findTemporary(HGDIOBJ object, bool (*isKind)(CGdiObject*));
    static void keepTemporary(HGDIOBJ object, std::unique_ptr<CGdiObject> wrapper);
    bool m_bTemporary = false;
};

class CBitmap : public CGdiObject {
public:
    operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }
    // From the program's resources; fails (FALSE) when there is no such bitmap.
    BOOL LoadBitmap(LPCSTR name);
    BOOL LoadBitmap(UINT id);
    BOOL CreateCompatibleBitmap(CDC* dc, int width, int height);
    BOOL CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
    int GetBitmap(BITMAP* info) const;
    CSize GetSize() const;
    static CBitmap* FromHandle(HBITMAP bitmap);
};

class CBrush : public CGdiObject {
public:
    CBrush() = default;
    explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
    operator HBRUSH() const { return static_cast<HBRUSH>(m_hObject); }
    BOOL CreateSolidBrush(COLORREF color);
    BOOL CreateSysColorBrush(int index);
    static CBrush* FromHandle(HBRUSH brush);
};

class CPen : public CGdiObject {
public:
    CPen() = default;
    CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
    operator HPEN() const { return static_cast<HPEN>(m_hObject); }
    BOOL CreatePen(int style, int width, COLORREF color);
    static CPen* FromHandle(HPEN pen);
};

class CFont : public CGdiObject {
public:
    operator HFONT() const { return static_cast<HFONT>(m_hObject); }
    BOOL CreateFontIndirect(const LOGFONTA* font);
    // Size in tenths of a point at 96 dpi: CreatePointFont(80, "MS Sans Serif").
    BOOL CreatePointFont(int pointTenths, LPCSTR faceName, CDC* dc = nullptr);
    int GetLogFont(LOGFONTA* font) const;
    static CFont* FromHandle(HFONT font);
};
