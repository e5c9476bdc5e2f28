// Image lists: frames of one size, each with an optional mask, drawn opaque on the list's
// background colour or through the mask. Masked pixels take the background colour under
// ILD_NORMAL when the list has one, and keep what was under them when it has none
// (CLR_NONE, the default) or under ILD_TRANSPARENT.
#pragma once

#include "kernel/Types.h"

#define ILC_MASK 0x0001u
#define ILC_COLOR 0x0000u
#define ILC_COLORDDB 0x00FEu
#define ILC_COLOR4 0x0004u
#define ILC_COLOR8 0x0008u
#define ILC_COLOR16 0x0010u
#define ILC_COLOR24 0x0018u
#define ILC_COLOR32 0x0020u

#define ILD_NORMAL 0x0000u
#define ILD_TRANSPARENT 0x0001u
#define ILD_MASK 0x0010u

#define CLR_NONE 0xFFFFFFFFu
#define CLR_DEFAULT 0xFF000000u

HIMAGELIST ImageList_Create(int width, int height, UINT flags, int initial, int grow);
BOOL ImageList_Destroy(HIMAGELIST list);
// Adds the bitmap cut from the left into frames of the list's width; with a mask bitmap
// (ILC_MASK lists), its white pixels are the transparent ones. Returns the index of the
// first frame added, or -1.
int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask);
// As ImageList_Add, the pixels of colour `mask` becoming the transparent part.
int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF mask);
// Replaces image `index` with the icon, or appends it when `index` is -1.
int ImageList_ReplaceIcon(HIMAGELIST list, int index, HICON icon);
#define ImageList_AddIcon(list, icon) ImageList_ReplaceIcon(list, -1, icon)
BOOL ImageList_Remove(HIMAGELIST list, int index);
BOOL ImageList_Draw(HIMAGELIST list, int index, HDC hdc, int x, int y, UINT style);
COLORREF ImageList_SetBkColor(HIMAGELIST list, COLORREF color);
COLORREF ImageList_GetBkColor(HIMAGELIST list);
int ImageList_GetImageCount(HIMAGELIST list);
BOOL ImageList_GetIconSize(HIMAGELIST list, int* width, int* height);

namespace platform::draw {

// The flags a list was created with (ILC_MASK and its colour flag), for tests.
UINT imageListFlags(HIMAGELIST list);

} // namespace platform::draw
