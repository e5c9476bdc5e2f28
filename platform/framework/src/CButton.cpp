// CButton's owner drawing and the bitmap button's faces.
#include "framework/CButton.h"

#include "framework/CWinApp.h"

#include <string>

// Paints buttons that draw themselves. OnChildNotify picks out WM_DRAWITEM and hands its structure
// to DrawItem, which does nothing for a plain CButton and copies a picture for CBitmapButton. The
// pictures come from LoadBitmaps, called directly or through AutoLoad, and must be loaded before
// anything shows.
void CButton::DrawItem(LPDRAWITEMSTRUCT) {}

BOOL CButton::OnChildNotify(UINT message, WPARAM, LPARAM lParam, LRESULT* pResult) {
    if (message != WM_DRAWITEM)
        return FALSE;
    DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    *pResult = TRUE;
    return TRUE;
}

BOOL CBitmapButton::LoadBitmaps(LPCSTR normal, LPCSTR selected, LPCSTR focused, LPCSTR disabled) {
    // All faces are dropped first, so one omitted from this call does not keep its earlier
    // picture.
    m_bitmap.DeleteObject();
    m_bitmapSel.DeleteObject();
    m_bitmapFocus.DeleteObject();
    m_bitmapDisabled.DeleteObject();
    // Only the normal face decides the result; the others are optional and their failures go
    // unreported.
    BOOL loaded = normal ? m_bitmap.LoadBitmap(normal) : FALSE;
    if (selected)
        m_bitmapSel.LoadBitmap(selected);
    if (focused)
        m_bitmapFocus.LoadBitmap(focused);
    if (disabled)
        m_bitmapDisabled.LoadBitmap(disabled);
    return loaded;
}

BOOL CBitmapButton::LoadBitmaps(UINT normal, UINT selected, UINT focused, UINT disabled) {
    auto name = [](UINT id) { return id ? MAKEINTRESOURCE(id) : nullptr; };
    return LoadBitmaps(name(normal), name(selected), name(focused), name(disabled));
}

BOOL CBitmapButton::AutoLoad(UINT nID, CWnd* pParent) {
    if (!SubclassDlgItem(nID, pParent))
        return FALSE;
    CString caption;
    GetWindowText(caption);
    std::string base = static_cast<LPCSTR>(caption);
    if (base.empty())
        return FALSE;
    // The caption is the stem of the resource names: "OK" looks for "OKU", "OKD", "OKF" and "OKX".
    BOOL loaded =
        LoadBitmaps((base + "U").c_str(), (base + "D").c_str(), (base + "F").c_str(), (base + "X").c_str());
    if (loaded)
        SizeToContent();
    return loaded;
}

void CBitmapButton::SizeToContent() {
    BITMAP info{};
    if (!m_bitmap.m_hObject || !m_bitmap.GetBitmap(&info))
        return;
    SetWindowPos(nullptr, 0, 0, info.bmWidth, info.bmHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CBitmapButton::DrawItem(LPDRAWITEMSTRUCT item) {
    CBitmap* face = &m_bitmap;
    // Pressed wins over focused, and focused over disabled. A state whose picture is absent falls
    // through to the next test and at last to the normal face.
    if ((item->itemState & ODS_SELECTED) && m_bitmapSel.m_hObject)
        face = &m_bitmapSel;
    else if ((item->itemState & ODS_FOCUS) && m_bitmapFocus.m_hObject)
        face = &m_bitmapFocus;
    else if ((item->itemState & ODS_DISABLED) && m_bitmapDisabled.m_hObject)
        face = &m_bitmapDisabled;
    if (!face->m_hObject)
        return;
    CDC* dc = CDC::FromHandle(item->hDC);
    CDC memory;
    memory.CreateCompatibleDC(dc);
    CBitmap* old = memory.SelectObject(face);
    const RECT& r = item->rcItem;
    dc->BitBlt(r.left, r.top, r.right - r.left, r.bottom - r.top, &memory, 0, 0, SRCCOPY);
    // Takes the face out of the memory context before that context is destroyed, leaving the
    // bitmap free to be selected or deleted later.
    memory.SelectObject(old);
}
