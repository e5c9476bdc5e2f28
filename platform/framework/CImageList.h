// CImageList: owns an image list handle and forwards to the ImageList_ functions.
#pragma once

#include "draw/ImageList.h"
#include "framework/CDC.h"
#include "framework/GdiObjects.h"

class CImageList {
public:
    CImageList() = default;
    CImageList(const CImageList&) = delete;
    CImageList& operator=(const CImageList&) = delete;
    virtual ~CImageList();

    HIMAGELIST m_hImageList = nullptr;

    operator HIMAGELIST() const { return m_hImageList; }
    HIMAGELIST GetSafeHandle() const { return m_hImageList; }
    BOOL Attach(HIMAGELIST list);
    HIMAGELIST Detach();
    BOOL DeleteImageList();

    BOOL Create(int width, int height, UINT flags, int initial, int grow);
    // A masked list holding the bitmap resource cut into frames of `width`.
    BOOL Create(UINT bitmapId, int width, int grow, COLORREF mask);
    BOOL Create(LPCSTR bitmapName, int width, int grow, COLORREF mask);

    int GetImageCount() const;
    int Add(CBitmap* image, CBitmap* mask);
    int Add(CBitmap* image, COLORREF mask);
    int Add(HICON icon);
    int Replace(int index, HICON icon);
    BOOL Remove(int index);
    BOOL Draw(CDC* dc, int index, POINT p, UINT style);
    COLORREF SetBkColor(COLORREF color);
    COLORREF GetBkColor() const;
};
