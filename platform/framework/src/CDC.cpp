// CDC: the framework's device context, forwarding to the drawing house.
#include "framework/CDC.h"

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <vector>

namespace {

// Which object owns each context attached on this thread, as the framework keeps its
// handle maps per thread. A handful at once, so a flat list: attaching a window's context
// for one frame allocates nothing.
struct Owner {
    HDC hdc;
    CDC* object;
};

// The list is per thread, so an object must be detached on the thread that attached it for its
// entry to be found. Only going past 16 entries makes it allocate again.
std::vector<Owner>& owners() {
    thread_local std::vector<Owner> list = [] {
        std::vector<Owner> l;
        l.reserve(16);
        return l;
    }();
    return list;
}

// Holds one non-owning wrapper per handle until DeleteTempMap, so a pointer to one must not be
// kept beyond that call.
thread_local std::unordered_map<HDC, std::unique_ptr<CDC>> t_temporaries;

// A solid rectangle without touching the context's selection or colours.
void fillSolid(HDC hdc, RECT r, COLORREF color) {
    // Reversed edges are swapped so that the area is still painted: left 10 and right 4 fill from
    // 4 to 10. The rectangle is a copy, so the caller's stays as it was.
    if (r.left > r.right)
        std::swap(r.left, r.right);
    if (r.top > r.bottom)
        std::swap(r.top, r.bottom);
    HBRUSH brush = ::CreateSolidBrush(color);
    ::FillRect(hdc, &r, brush);
    ::DeleteObject(brush);
}

} // namespace

// A temporary wrapper leaves its handle alone. For an owner, Detach runs first so that the list no
// longer points to the dying object. A derived class whose handle needs a different release must
// detach it before this destructor runs.
CDC::~CDC() {
    if (!m_bTemporary && m_hDC)
        ::DeleteDC(Detach());
}

BOOL CDC::Attach(HDC hdc) {
    // An object that already holds a context refuses another, since overwriting the handle would
    // lose the first one.
    if (!hdc || m_hDC)
        return FALSE;
    m_hDC = hdc;
    auto& list = owners();
    // Keeps at most one entry per handle: if another object is listed for it, the entry is
    // redirected to this one.
    auto it = std::find_if(list.begin(), list.end(), [hdc](const Owner& o) { return o.hdc == hdc; });
    if (it != list.end())
        it->object = this;
    else
        list.push_back(Owner{hdc, this});
    return TRUE;
}

// Gives the handle to the caller, who then has to release it. Temporary wrappers were never
// listed, so they skip the search.
HDC CDC::Detach() {
    HDC hdc = m_hDC;
    m_hDC = nullptr;
    if (hdc && !m_bTemporary) {
        auto& list = owners();
        // Both fields must match: once a handle has been attached to another object, detaching the
        // earlier one must not remove the newer entry.
        auto it = std::find_if(list.begin(), list.end(),
                               [&](const Owner& o) { return o.hdc == hdc && o.object == this; });
        // Order in the list has no meaning, so the last entry fills the gap and nothing has to be
        // shifted.
        if (it != list.end()) {
            *it = list.back();
            list.pop_back();
        }
    }
    return hdc;
}

BOOL CDC::DeleteDC() {
    if (!m_hDC)
        return FALSE;
    return ::DeleteDC(Detach());
}

// Owners are searched before temporaries, so a handle that was wrapped earlier and attached since
// resolves to its real owner. Repeated calls for an unowned handle return the same wrapper until
// the map is cleared.
CDC* CDC::FromHandle(HDC hdc) {
    if (!hdc)
        return nullptr;
    for (const Owner& o : owners())
        if (o.hdc == hdc)
            return o.object;
    auto& slot = t_temporaries[hdc];
    if (!slot) {
        slot = std::make_unique<CDC>();
        // Set directly rather than through Attach, which would list the wrapper as the handle's
        // owner.
        slot->m_hDC = hdc;
        slot->m_bTemporary = true;
    }
    return slot.get();
}

void CDC::DeleteTempMap() {
    t_temporaries.clear();
}

BOOL CDC::CreateCompatibleDC(CDC* dc) {
    HDC made = ::CreateCompatibleDC(dc ? dc->m_hDC : nullptr);
    // Attach fails when this object already holds a context; the new one then has no owner and is
    // deleted here.
    if (made && !Attach(made)) {
        ::DeleteDC(made);
        return FALSE;
    }
    return made != nullptr;
}

// The returned number identifies the saved state and is what RestoreDC expects back.
int CDC::SaveDC() {
    return ::SaveDC(m_hDC);
}
BOOL CDC::RestoreDC(int saved) {
    return ::RestoreDC(m_hDC, saved);
}
int CDC::GetDeviceCaps(int index) const {
    return ::GetDeviceCaps(m_hDC, index);
}
int CDC::GetClipBox(LPRECT rect) const {
    return ::GetClipBox(m_hDC, rect);
}

// Returns what was selected before, so that the caller can put it back. The result may be a
// temporary wrapper, good only until the temporary map is cleared. A null argument selects nothing
// and returns null; the typed overloads below follow the same pattern.
CGdiObject* CDC::SelectObject(CGdiObject* object) {
    return object ? CGdiObject::FromHandle(::SelectObject(m_hDC, object->m_hObject)) : nullptr;
}
CBitmap* CDC::SelectObject(CBitmap* bitmap) {
    return bitmap ? CBitmap::FromHandle(static_cast<HBITMAP>(::SelectObject(m_hDC, bitmap->m_hObject)))
                  : nullptr;
}
CBrush* CDC::SelectObject(CBrush* brush) {
    return brush ? CBrush::FromHandle(static_cast<HBRUSH>(::SelectObject(m_hDC, brush->m_hObject))) : nullptr;
}
CPen* CDC::SelectObject(CPen* pen) {
    return pen ? CPen::FromHandle(static_cast<HPEN>(::SelectObject(m_hDC, pen->m_hObject))) : nullptr;
}
CFont* CDC::SelectObject(CFont* font) {
    return font ? CFont::FromHandle(static_cast<HFONT>(::SelectObject(m_hDC, font->m_hObject))) : nullptr;
}
// Selecting a stock object is a way to release one's own pen, brush or font from the context
// before deleting it.
CGdiObject* CDC::SelectStockObject(int index) {
    return CGdiObject::FromHandle(::SelectObject(m_hDC, ::GetStockObject(index)));
}
CBitmap* CDC::GetCurrentBitmap() const {
    return CBitmap::FromHandle(static_cast<HBITMAP>(::GetCurrentObject(m_hDC, OBJ_BITMAP)));
}
CFont* CDC::GetCurrentFont() const {
    return CFont::FromHandle(static_cast<HFONT>(::GetCurrentObject(m_hDC, OBJ_FONT)));
}

// A null source passes a null handle, which suits raster operations that read no source.
BOOL CDC::BitBlt(int x, int y, int width, int height, CDC* source, int sourceX, int sourceY, DWORD rop) {
    return ::BitBlt(m_hDC, x, y, width, height, source ? source->m_hDC : nullptr, sourceX, sourceY, rop);
}
BOOL CDC::PatBlt(int x, int y, int width, int height, DWORD rop) {
    return ::PatBlt(m_hDC, x, y, width, height, rop);
}
void CDC::FillRect(LPCRECT rect, CBrush* brush) {
    ::FillRect(m_hDC, rect, brush ? static_cast<HBRUSH>(brush->m_hObject) : nullptr);
}
void CDC::FillSolidRect(LPCRECT rect, COLORREF color) {
    if (rect)
        fillSolid(m_hDC, *rect, color);
}
void CDC::FillSolidRect(int x, int y, int width, int height, COLORREF color) {
    // Turns the size into far edges. A negative width is put right by the swap in fillSolid: x 10
    // and width -4 fill from 6 to 10.
    fillSolid(m_hDC, RECT{x, y, x + width, y + height}, color);
}
void CDC::FrameRect(LPCRECT rect, CBrush* brush) {
    ::FrameRect(m_hDC, rect, brush ? static_cast<HBRUSH>(brush->m_hObject) : nullptr);
}
void CDC::InvertRect(LPCRECT rect) {
    ::InvertRect(m_hDC, rect);
}
void CDC::DrawFocusRect(LPCRECT rect) {
    ::DrawFocusRect(m_hDC, rect);
}
BOOL CDC::DrawEdge(LPRECT rect, UINT edge, UINT flags) {
    return ::DrawEdge(m_hDC, rect, edge, flags);
}
void CDC::Draw3dRect(LPCRECT rect, COLORREF topLeft, COLORREF bottomRight) {
    if (rect)
        Draw3dRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, topLeft,
                   bottomRight);
}
void CDC::Draw3dRect(int x, int y, int width, int height, COLORREF topLeft, COLORREF bottomRight) {
    // Top and left a pixel short of the far corners, which bottom and right take.
    FillSolidRect(x, y, width - 1, 1, topLeft);
    // For a 10 by 5 box at (0, 0), the top line covers columns 0 to 8 and the left line rows 0 to
    // 3. Column 9 and row 4 are then drawn in full, so corners (9, 0) and (0, 4) get the
    // bottomRight colour.
    FillSolidRect(x, y, 1, height - 1, topLeft);
    FillSolidRect(x + width - 1, y, 1, height, bottomRight);
    FillSolidRect(x, y + height - 1, width, 1, bottomRight);
}
BOOL CDC::Rectangle(int left, int top, int right, int bottom) {
    return ::Rectangle(m_hDC, left, top, right, bottom);
}
BOOL CDC::Rectangle(LPCRECT rect) {
    return rect ? ::Rectangle(m_hDC, rect->left, rect->top, rect->right, rect->bottom) : FALSE;
}
CPoint CDC::MoveTo(int x, int y) {
    // Starts at (0, 0) so the return value is defined even if the call fails to fill it in.
    POINT previous{0, 0};
    ::MoveToEx(m_hDC, x, y, &previous);
    return previous;
}
BOOL CDC::LineTo(int x, int y) {
    return ::LineTo(m_hDC, x, y);
}
COLORREF CDC::GetPixel(int x, int y) const {
    return ::GetPixel(m_hDC, x, y);
}
COLORREF CDC::SetPixel(int x, int y, COLORREF color) {
    return ::SetPixel(m_hDC, x, y, color);
}
BOOL CDC::DrawIcon(int x, int y, HICON icon) {
    return ::DrawIcon(m_hDC, x, y, icon);
}

// A count of -1 means the text is null-terminated. With DT_CALCRECT the call measures and writes
// the size into rect instead of drawing.
int CDC::DrawText(LPCSTR text, int count, LPRECT rect, UINT format) {
    return ::DrawText(m_hDC, text, count, rect, format);
}
int CDC::DrawText(const CString& text, LPRECT rect, UINT format) {
    return ::DrawText(m_hDC, text, text.GetLength(), rect, format);
}
BOOL CDC::TextOut(int x, int y, LPCSTR text, int count) {
    return ::TextOut(m_hDC, x, y, text, count);
}
BOOL CDC::TextOut(int x, int y, const CString& text) {
    return ::TextOut(m_hDC, x, y, text, text.GetLength());
}
CSize CDC::GetTextExtent(LPCSTR text, int count) const {
    // Zeroed first, so a failed measurement yields an empty size.
    SIZE size{0, 0};
    ::GetTextExtentPoint32(m_hDC, text, count, &size);
    return size;
}
CSize CDC::GetTextExtent(const CString& text) const {
    return GetTextExtent(text, text.GetLength());
}
BOOL CDC::GetTextMetrics(LPTEXTMETRICA metrics) const {
    return ::GetTextMetrics(m_hDC, metrics);
}
// Returns the previous colour, which a caller can pass back to restore it; SetBkColor and
// SetBkMode work alike.
COLORREF CDC::SetTextColor(COLORREF color) {
    return ::SetTextColor(m_hDC, color);
}
COLORREF CDC::GetTextColor() const {
    return ::GetTextColor(m_hDC);
}
COLORREF CDC::SetBkColor(COLORREF color) {
    return ::SetBkColor(m_hDC, color);
}
COLORREF CDC::GetBkColor() const {
    return ::GetBkColor(m_hDC);
}
int CDC::SetBkMode(int mode) {
    return ::SetBkMode(m_hDC, mode);
}
int CDC::GetBkMode() const {
    return ::GetBkMode(m_hDC);
}
