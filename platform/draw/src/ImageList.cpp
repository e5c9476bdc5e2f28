// Image lists: frames of one size with an optional mask each, added from wide bitmaps or
// from icons, drawn opaque on the list's background colour or through the mask.
#include "draw/ImageList.h"

#include "Objects.h"
#include "draw/Icons.h"
#include "kernel/LastError.h"

#include <algorithm>

namespace platform::draw {
namespace {

// A row's opaque pixels from `begin` to `end`, exclusive.
struct Run {
    std::int32_t begin;
    std::int32_t end;
};

struct Image {
    Surface color;
    std::vector<std::uint8_t> mask; // 1 where transparent; empty in lists without ILC_MASK
    // The opaque runs of each row, row y's from runs[rowRuns[y]] to runs[rowRuns[y + 1]]:
    // a masked draw copies them whole instead of testing each pixel.
    std::vector<Run> runs;
    std::vector<std::uint32_t> rowRuns;
};

// Finds the opaque runs of a masked image, once, when it joins the list.
void findRuns(Image& image, int width, int height) {
    image.runs.clear();
    image.rowRuns.assign(1, 0);
    if (image.mask.empty())
        return;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* mask = image.mask.data() + static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width;) {
            while (x < width && mask[x])
                ++x;
            const int begin = x;
            while (x < width && !mask[x])
                ++x;
            if (x > begin)
                image.runs.push_back(Run{begin, x});
        }
        image.rowRuns.push_back(static_cast<std::uint32_t>(image.runs.size()));
    }
}

struct ImageListObject : Object {
    ImageListObject() : Object(Kind::ImageList) {}
    int width = 0;
    int height = 0;
    UINT flags = 0;
    int grow = 0;
    COLORREF background = CLR_NONE;
    std::vector<Image> images;
    bool masked() const { return flags & ILC_MASK; }
};

ImageListObject* listOf(HIMAGELIST list) {
    return find<ImageListObject>(list, Kind::ImageList);
}

// Cuts the bitmap from the left into frames of the list's size; `isMasked` tells, for a
// pixel of the bitmap, whether it is transparent. Returns the index of the first frame.
template <class IsMasked> int addFrames(ImageListObject& list, const Surface& source, IsMasked isMasked) {
    int count = source.width() / list.width;
    if (count <= 0 || list.height <= 0)
        return -1;
    int first = static_cast<int>(list.images.size());
    int rows = std::min(list.height, source.height());
    for (int n = 0; n < count; ++n) {
        Image image;
        image.color.resize(list.width, list.height, 0);
        if (list.masked())
            image.mask.assign(static_cast<std::size_t>(list.width) * list.height, 0);
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < list.width; ++x) {
                int sx = n * list.width + x;
                bool transparent = isMasked(sx, y);
                // Transparent pixels are kept black, as the platform keeps them.
                image.color.set(x, y, transparent && list.masked() ? 0 : source.at(sx, y));
                if (list.masked())
                    image.mask[static_cast<std::size_t>(y) * list.width + x] = transparent ? 1 : 0;
            }
        findRuns(image, list.width, list.height);
        list.images.push_back(std::move(image));
    }
    return first;
}

Image imageFromIcon(const ImageListObject& list, const IconObject& icon) {
    Image image;
    image.color.resize(list.width, list.height, 0);
    if (list.masked())
        image.mask.assign(static_cast<std::size_t>(list.width) * list.height, 0);
    int iw = icon.color.width(), ih = icon.color.height();
    for (int y = 0; y < list.height; ++y)
        for (int x = 0; x < list.width; ++x) {
            int ix = x * iw / list.width, iy = y * ih / list.height;
            Pixel c = icon.color.at(ix, iy);
            bool transparent =
                icon.alpha ? (c >> 24) < 128 : icon.mask[static_cast<std::size_t>(iy) * iw + ix] != 0;
            image.color.set(x, y, transparent && list.masked() ? 0 : (c & 0xFFFFFFu));
            if (list.masked())
                image.mask[static_cast<std::size_t>(y) * list.width + x] = transparent ? 1 : 0;
        }
    findRuns(image, list.width, list.height);
    return image;
}

} // namespace

UINT imageListFlags(HIMAGELIST list) {
    auto l = listOf(list);
    return l ? l->flags : 0;
}

} // namespace platform::draw

using namespace platform::draw;

HIMAGELIST ImageList_Create(int width, int height, UINT flags, int initial, int grow) {
    if (width <= 0 || height <= 0 || initial < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto list = std::make_shared<ImageListObject>();
    list->width = width;
    list->height = height;
    list->flags = flags;
    list->grow = grow;
    // Room for the images asked for up front; the pixels come when images do.
    list->images.reserve(static_cast<std::size_t>(std::min(initial, 1024)));
    return static_cast<HIMAGELIST>(addObject(std::move(list)));
}

BOOL ImageList_Destroy(HIMAGELIST list) {
    std::lock_guard lock(lifeMutex());
    if (!listOf(list))
        return platform::failWith(ERROR_INVALID_HANDLE);
    removeObject(list);
    return TRUE;
}

int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask) {
    auto l = listOf(list);
    auto b = findBitmap(image);
    if (!l || !b)
        return -1;
    auto m = mask ? findBitmap(mask) : nullptr;
    if (mask && !m)
        return -1;
    return addFrames(*l, b->pixels, [&](int x, int y) {
        // White pixels of the mask are the transparent ones; no mask, no transparency.
        return m && m->pixels.contains(x, y) && (m->pixels.at(x, y) & 0xFFFFFFu) == 0xFFFFFFu;
    });
}

int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF mask) {
    auto l = listOf(list);
    auto b = findBitmap(image);
    if (!l || !b)
        return -1;
    Pixel key = pixelFromColor(mask);
    return addFrames(*l, b->pixels, [&](int x, int y) { return (b->pixels.at(x, y) & 0xFFFFFFu) == key; });
}

int ImageList_ReplaceIcon(HIMAGELIST list, int index, HICON icon) {
    auto l = listOf(list);
    auto i = findIcon(icon);
    if (!l || !i || i->color.empty())
        return -1;
    if (index == -1) {
        l->images.push_back(imageFromIcon(*l, *i));
        return static_cast<int>(l->images.size()) - 1;
    }
    if (index < 0 || index >= static_cast<int>(l->images.size()))
        return -1;
    l->images[static_cast<std::size_t>(index)] = imageFromIcon(*l, *i);
    return index;
}

BOOL ImageList_Remove(HIMAGELIST list, int index) {
    auto l = listOf(list);
    if (!l)
        return FALSE;
    if (index == -1) {
        l->images.clear();
        return TRUE;
    }
    if (index < 0 || index >= static_cast<int>(l->images.size()))
        return FALSE;
    l->images.erase(l->images.begin() + index);
    return TRUE;
}

BOOL ImageList_Draw(HIMAGELIST list, int index, HDC hdc, int x, int y, UINT style) {
    auto l = listOf(list);
    auto dc = findDC(hdc);
    if (!l || !dc || index < 0 || index >= static_cast<int>(l->images.size()))
        return FALSE;
    const Image& image = l->images[static_cast<std::size_t>(index)];
    Target t = targetOf(*dc);
    RECT box{x + t.ox, y + t.oy, x + t.ox + l->width, y + t.oy + l->height}, c;
    if (!t.surface || !intersect(box, t.clip, c))
        return TRUE;
    bool masked = l->masked() && !image.mask.empty();
    // Masked pixels: the background colour under ILD_NORMAL when the list has one;
    // otherwise (CLR_NONE, or ILD_TRANSPARENT) what is already there.
    bool fillMasked = masked && !(style & ILD_TRANSPARENT) && l->background != CLR_NONE;
    Pixel background = pixelFromColor(l->background);
    bool maskOnly = style & ILD_MASK;
    for (int sy = c.top; sy < c.bottom; ++sy) {
        int iy = sy - box.top;
        const Pixel* src = image.color.row(iy) - box.left;
        Pixel* out = t.surface->row(sy);
        if (maskOnly) {
            const std::uint8_t* mask =
                masked ? image.mask.data() + static_cast<std::size_t>(iy) * l->width - box.left : nullptr;
            for (int sx = c.left; sx < c.right; ++sx)
                out[sx] = mask && mask[sx] ? 0xFFFFFFu : 0;
            continue;
        }
        if (!masked) {
            std::copy(src + c.left, src + c.right, out + c.left);
            continue;
        }
        // The row's opaque runs copied whole, cut to the clip; between them the
        // background colour, or what is already there.
        const Run* run = image.runs.data() + image.rowRuns[static_cast<std::size_t>(iy)];
        const Run* last = image.runs.data() + image.rowRuns[static_cast<std::size_t>(iy) + 1];
        long done = c.left;
        for (; run != last && done < c.right; ++run) {
            const long begin = std::min<long>(c.right, std::max<long>(done, box.left + run->begin));
            const long end = std::min<long>(c.right, box.left + run->end);
            if (fillMasked)
                std::fill(out + done, out + begin, background);
            if (begin < end)
                std::copy(src + begin, src + end, out + begin);
            done = std::max(begin, end);
        }
        if (fillMasked)
            std::fill(out + done, out + c.right, background);
    }
    return TRUE;
}

COLORREF ImageList_SetBkColor(HIMAGELIST list, COLORREF color) {
    auto l = listOf(list);
    if (!l)
        return CLR_NONE;
    COLORREF old = l->background;
    l->background = color == CLR_NONE ? CLR_NONE : (color & 0xFFFFFFu);
    return old;
}

COLORREF ImageList_GetBkColor(HIMAGELIST list) {
    auto l = listOf(list);
    return l ? l->background : CLR_NONE;
}

int ImageList_GetImageCount(HIMAGELIST list) {
    auto l = listOf(list);
    return l ? static_cast<int>(l->images.size()) : 0;
}

BOOL ImageList_GetIconSize(HIMAGELIST list, int* width, int* height) {
    auto l = listOf(list);
    if (!l || !width || !height)
        return FALSE;
    *width = l->width;
    *height = l->height;
    return TRUE;
}
