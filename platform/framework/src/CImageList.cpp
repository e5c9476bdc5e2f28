// CImageList over the ImageList_ functions.
#include "framework/CImageList.h"

#include "draw/Resources.h"

// Holds one image list handle, m_hImageList, and forwards to the ImageList_ functions with it.
// Attach and Detach are where the handle comes in and goes out: both ways of creating a list end
// in Attach, and deletion goes through Detach, so an object owns at most one list and the
// destructor destroys what is left. A list has to be created or attached before images are added,
// drawn or removed.
CImageList::~CImageList() {
    DeleteImageList();
}

BOOL CImageList::Attach(HIMAGELIST list) {
    if (!list || m_hImageList)
        return FALSE;
    m_hImageList = list;
    return TRUE;
}

HIMAGELIST CImageList::Detach() {
    HIMAGELIST list = m_hImageList;
    m_hImageList = nullptr;
    return list;
}

BOOL CImageList::DeleteImageList() {
    if (!m_hImageList)
        return FALSE;
    // Detach empties the member before the destroy, so a later call, such as the destructor's,
    // finds no handle and returns FALSE.
    return ImageList_Destroy(Detach());
}

BOOL CImageList::Create(int width, int height, UINT flags, int initial, int grow) {
    HIMAGELIST made = ImageList_Create(width, height, flags, initial, grow);
    // Attach refuses when this object already holds a list. The new list then has no owner and is
    // destroyed here, while the old one stays in place.
    if (made && !Attach(made)) {
        ImageList_Destroy(made);
        return FALSE;
    }
    return made != nullptr;
}

BOOL CImageList::Create(UINT bitmapId, int width, int grow, COLORREF mask) {
    return Create(MAKEINTRESOURCE(bitmapId), width, grow, mask);
}

BOOL CImageList::Create(LPCSTR bitmapName, int width, int grow, COLORREF mask) {
    CBitmap bitmap;
    if (!bitmap.LoadBitmap(bitmapName))
        return FALSE;
    BITMAP info{};
    bitmap.GetBitmap(&info);
    UINT flags = ILC_COLORDDB | (mask != CLR_NONE ? ILC_MASK : 0);
    // Only the width is given; the height is the bitmap's own. A 64 by 16 bitmap with width 16 is
    // thus added as four images.
    if (!Create(width, info.bmHeight, flags, 1, grow))
        return FALSE;
    // Add gives the index of the first new image, or -1 on failure. The list was made just above,
    // so it is dropped to leave the object empty.
    if ((mask != CLR_NONE ? Add(&bitmap, mask) : Add(&bitmap, static_cast<CBitmap*>(nullptr))) < 0) {
        DeleteImageList();
        return FALSE;
    }
    return TRUE;
}

int CImageList::GetImageCount() const {
    return ImageList_GetImageCount(m_hImageList);
}

int CImageList::Add(CBitmap* image, CBitmap* mask) {
    return ImageList_Add(m_hImageList, image ? static_cast<HBITMAP>(*image) : nullptr,
                         mask ? static_cast<HBITMAP>(*mask) : nullptr);
}

int CImageList::Add(CBitmap* image, COLORREF mask) {
    return ImageList_AddMasked(m_hImageList, image ? static_cast<HBITMAP>(*image) : nullptr, mask);
}

int CImageList::Add(HICON icon) {
    // Index -1 appends the icon instead of replacing an image.
    return ImageList_ReplaceIcon(m_hImageList, -1, icon);
}

int CImageList::Replace(int index, HICON icon) {
    return ImageList_ReplaceIcon(m_hImageList, index, icon);
}

BOOL CImageList::Remove(int index) {
    return ImageList_Remove(m_hImageList, index);
}

BOOL CImageList::Draw(CDC* dc, int index, POINT p, UINT style) {
    return ImageList_Draw(m_hImageList, index, dc ? dc->m_hDC : nullptr, p.x, p.y, style);
}

COLORREF CImageList::SetBkColor(COLORREF color) {
    return ImageList_SetBkColor(m_hImageList, color);
}

COLORREF CImageList::GetBkColor() const {
    return ImageList_GetBkColor(m_hImageList);
}
