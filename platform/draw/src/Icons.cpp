// Icons: .ico resources decoded (uncompressed entries with their AND mask), the stock
// icons of message boxes drawn here, and drawing through the mask.
#include "draw/Icons.h"

#include "Objects.h"
#include "draw/Bmp.h"
#include "draw/Resources.h"
#include "kernel/LastError.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

using namespace platform::draw;

namespace {

// One directory record. The offset and size are as the file gives them, so decodeEntry checks them
// against the data before using either.
struct Entry {
    int width;
    int height;
    int bits;
    std::size_t offset;
    std::size_t size;
};

// Built byte by byte, so it needs no alignment and does not depend on the host's byte order. The
// caller makes sure two bytes can be read.
std::uint32_t le16(const std::byte* p) {
    return std::to_integer<std::uint32_t>(p[0]) | std::to_integer<std::uint32_t>(p[1]) << 8;
}
std::uint32_t le32(const std::byte* p) {
    return le16(p) | le16(p + 2) << 16;
}

// The entry closest to the size asked: the same size first (deepest colours), then the
// nearest larger, then the nearest smaller.
const Entry* choose(const std::vector<Entry>& entries, int cx, int cy) {
    // Stays null when there are no entries.
    const Entry* best = nullptr;
    // The lowest score wins. Doubling the distance frees the last bit to settle ties against a
    // narrower entry: asked for 32x32, 48x48 scores 64 and 16x16 scores 65. Distance still comes
    // first, so 24x24 scores 33 and beats 48x48.
    auto score = [&](const Entry& e) {
        int d = std::abs(e.width - cx) + std::abs(e.height - cy);
        return d * 2 + (e.width < cx ? 1 : 0);
    };
    for (const auto& e : entries)
        if (!best || score(e) < score(*best) || (score(e) == score(*best) && e.bits > best->bits))
            best = &e;
    return best;
}

// Decodes one entry: a DIB of twice the icon's height, colours first, then the mask.
std::shared_ptr<IconObject> decodeEntry(std::span<const std::byte> data, const Entry& e) {
    // The offset is tested first so that the subtraction cannot wrap. Forty bytes cover all the
    // header fields read below.
    if (e.offset > data.size() || e.size > data.size() - e.offset || e.size < 40)
        return nullptr;
    auto dib = data.subspan(e.offset, e.size);
    if (std::to_integer<int>(dib[0]) == 0x89)
        return nullptr; // compressed (PNG) entries are not taken
    std::uint32_t headerSize = le32(dib.data());
    if (headerSize < 40 || headerSize > dib.size())
        return nullptr;
    int width = static_cast<std::int32_t>(le32(dib.data() + 4));
    int doubled = static_cast<std::int32_t>(le32(dib.data() + 8));
    int bits = static_cast<int>(le16(dib.data() + 14));
    std::uint32_t colorsUsed = le32(dib.data() + 32);
    // The stored height counts colour and mask rows together, so it must be even. The limit of 256
    // also keeps the size arithmetic below small.
    if (width <= 0 || width > 256 || doubled <= 0 || doubled % 2 != 0 || doubled / 2 > 256)
        return nullptr;
    int height = doubled / 2;

    // The colour part decodes as an ordinary bitmap of the icon's height.
    std::vector<std::byte> colorDib(dib.begin(), dib.end());
    std::uint32_t half = static_cast<std::uint32_t>(height);
    // Writes the halved height, low byte first, over the one in the copied header: a 32-pixel icon
    // stores 64 and decodeBmp sees 32.
    for (int k = 0; k < 4; ++k)
        colorDib[8 + static_cast<std::size_t>(k)] = static_cast<std::byte>((half >> (8 * k)) & 0xFF);
    auto image = decodeBmp(colorDib);
    if (!image)
        return nullptr;

    // A zero colour count means the full palette for the depth. For a 32x32 icon at 4 bits: 16
    // palette entries take 64 bytes, each colour row 16, so the mask starts at 40 + 64 + 512 = 616
    // and its 128 bytes end at 744.
    std::size_t paletteCount = bits <= 8 ? (colorsUsed ? colorsUsed : (std::size_t{1} << bits)) : 0;
    std::size_t colorStride = ((static_cast<std::size_t>(width) * bits + 31) / 32) * 4;
    std::size_t maskOffset = headerSize + paletteCount * 4 + colorStride * static_cast<std::size_t>(height);
    std::size_t maskStride = ((static_cast<std::size_t>(width) + 31) / 32) * 4;
    // An entry too short for its mask still loads. Its mask stays all zero, which means opaque.
    bool haveMask = maskOffset + maskStride * static_cast<std::size_t>(height) <= dib.size();

    auto icon = std::make_shared<IconObject>();
    icon->bitsPixel = bits;
    icon->color = std::move(image->pixels);
    icon->mask.assign(static_cast<std::size_t>(width) * height, 0);
    if (haveMask)
        for (int y = 0; y < height; ++y) {
            // Rows are stored bottom up, so the top row of the icon is the last one in the data.
            const std::byte* row =
                dib.data() + maskOffset + maskStride * static_cast<std::size_t>(height - 1 - y);
            // The leftmost pixel is the highest bit of its byte: x = 10 reads byte 1 shifted right
            // by 5.
            for (int x = 0; x < width; ++x)
                icon->mask[static_cast<std::size_t>(y) * width + x] =
                    (std::to_integer<int>(row[x / 8]) >> (7 - x % 8)) & 1;
        }
    if (bits == 32) {
        // Colours with alpha: the alpha decides, when the icon carries any.
        std::size_t pixels = colorStride * static_cast<std::size_t>(height);
        bool anyAlpha = false;
        // Looks at the fourth byte of each pixel. If all are zero the icon is not marked as alpha
        // and the mask alone decides; otherwise it would be drawn fully invisible.
        for (std::size_t k = 3; k < pixels && headerSize + k < dib.size(); k += 4)
            anyAlpha = anyAlpha || std::to_integer<int>(dib[headerSize + k]) != 0;
        if (anyAlpha) {
            icon->alpha = true;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    std::size_t at = headerSize + colorStride * static_cast<std::size_t>(height - 1 - y) +
                                     static_cast<std::size_t>(x) * 4 + 3;
                    Pixel a = std::to_integer<Pixel>(dib[at]);
                    // The alpha goes into the pixel's top byte, where drawIcon and the image lists
                    // read it.
                    icon->color.set(x, y, icon->color.at(x, y) | (a << 24));
                }
        }
    }
    return icon;
}

std::shared_ptr<IconObject> decodeIco(std::span<const std::byte> data, int cx, int cy) {
    // The file header is a zero word, the type 1 for icons, and the number of 16-byte records that
    // follow.
    if (data.size() < 6 || le16(data.data()) != 0 || le16(data.data() + 2) != 1)
        return nullptr;
    std::size_t count = le16(data.data() + 4);
    if (data.size() < 6 + 16 * count)
        return nullptr;
    std::vector<Entry> entries;
    for (std::size_t i = 0; i < count; ++i) {
        const std::byte* e = data.data() + 6 + 16 * i;
        int w = std::to_integer<int>(e[0]), h = std::to_integer<int>(e[1]);
        // A size byte of 0 stands for 256. The record stores the size at 8 and the offset at 12,
        // the reverse of the order in Entry.
        entries.push_back(
            Entry{w ? w : 256, h ? h : 256, static_cast<int>(le16(e + 6)), le32(e + 12), le32(e + 8)});
    }
    // Try the best entry first, then any other that decodes.
    const Entry* best = choose(entries, cx, cy);
    if (!best)
        return nullptr;
    if (auto icon = decodeEntry(data, *best))
        return icon;
    // The fallback goes in directory order, not by score, so a file whose best entry is compressed
    // can still give an icon of another size.
    for (const auto& e : entries)
        if (auto icon = decodeEntry(data, e))
            return icon;
    return nullptr;
}

// The stock icons message boxes show, drawn once: a shape and a sign in the middle.
std::shared_ptr<IconObject> drawStockIcon(int id) {
    constexpr int size = 32;
    auto icon = std::make_shared<IconObject>();
    icon->color.resize(size, size, 0);
    // Everything starts transparent and black, which leaves the target unchanged when drawn. Each
    // pixel of the shape then clears its own mask entry.
    icon->mask.assign(size * size, 1);
    icon->bitsPixel = 4;
    Pixel shape = 0xFFFFFF, sign = 0;
    bool triangle = false;
    switch (id) {
    case 32513: // hand: a red disc with a white cross
        shape = 0xFF0000, sign = 0xFFFFFF;
        break;
    case 32514: // question
    case 32516: // information
        shape = 0x0000FF, sign = 0xFFFFFF;
        break;
    case 32515: // exclamation: a yellow triangle
        shape = 0xFFFF00, sign = 0x000000, triangle = true;
        break;
    // Takes 32512 and any id not listed above. It returns at once because the window has no sign
    // to add.
    default: // application: a window with a blue caption
        for (int y = 4; y < 28; ++y)
            for (int x = 2; x < 30; ++x) {
                bool edge = x == 2 || x == 29 || y == 4 || y == 27;
                icon->color.set(x, y, edge ? 0 : (y < 9 ? 0x000080 : 0xFFFFFF));
                icon->mask[static_cast<std::size_t>(y) * size + x] = 0;
            }
        return icon;
    }
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            bool inside;
            bool outline;
            if (triangle) {
                // Half the width at this row, growing from 0 at row 2 to about 14.5 at row 29: the
                // tip is columns 15 and 16, the base columns 1 to 30.
                double half = (y - 2) * 15.0 / 28.0;
                inside = y >= 2 && y < 30 && std::abs(x - 15.5) <= half + 0.5;
                outline = inside && (y == 29 || std::abs(x - 15.5) > half - 1.0);
            } else {
                // The centre lies between pixels 15 and 16, since an even size has no middle
                // pixel. On row 15 the disc runs from column 2, at distance 13.51 and so outline,
                // to column 29.
                double d = std::hypot(x - 15.5, y - 15.5);
                inside = d <= 14.5;
                outline = inside && d > 13.5;
            }
            if (!inside)
                continue;
            icon->color.set(x, y, outline ? 0 : shape);
            icon->mask[static_cast<std::size_t>(y) * size + x] = 0;
        }
    // Fills a rectangle whose right and bottom edges are excluded. It leaves the mask alone, so a
    // sign must stay on pixels the shape has already made opaque.
    auto put = [&](int x0, int y0, int x1, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                icon->color.set(x, y, sign);
    };
    switch (id) {
    case 32513:
        // Two diagonals three pixels wide, mirrored about column 15.5. Row 8 gets columns 7 to 9
        // and 22 to 24.
        for (int k = -7; k <= 7; ++k)
            for (int t = -1; t <= 1; ++t) {
                icon->color.set(15 + k + t, 15 + k, sign);
                icon->color.set(16 - k + t, 15 + k, sign);
            }
        break;
    case 32514: // a question mark of blocks
        put(11, 7, 21, 10), put(18, 10, 21, 15), put(14, 14, 19, 17), put(14, 17, 17, 20),
            put(14, 22, 17, 25);
        break;
    case 32515:
        put(14, 10, 18, 22), put(14, 24, 18, 27);
        break;
    case 32516: // a letter i
        put(14, 7, 18, 11), put(14, 13, 18, 25), put(12, 13, 14, 15), put(12, 23, 20, 25);
        break;
    }
    return icon;
}

HICON stockIcon(int id) {
    static std::mutex mutex;
    static std::map<int, HICON> made;
    // Held through the drawing too, so two threads asking for the same id get one handle.
    std::lock_guard lock(mutex);
    if (auto it = made.find(id); it != made.end())
        return it->second;
    auto icon = drawStockIcon(id);
    // Set before the object gets a handle, so DestroyIcon can never find a stock icon without the
    // mark.
    icon->stock = true;
    auto handle = static_cast<HICON>(addObject(std::move(icon)));
    made.emplace(id, handle);
    return handle;
}

HICON loadIcon(LPCSTR name, int cx, int cy) {
    // A resource of the program wins over a stock icon with the same id. If it is found but does
    // not decode, the call fails and does not fall back to the stock one.
    if (auto bytes = findResource(RT_GROUP_ICON, name)) {
        if (auto icon = decodeIco(*bytes, cx, cy))
            return static_cast<HICON>(addObject(std::move(icon)));
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto id = reinterpret_cast<ULONG_PTR>(name);
    // The name must be a number and not a string pointer before its value can be taken as an id.
    if (IS_INTRESOURCE(name) && id >= 32512 && id <= 32516)
        return stockIcon(static_cast<int>(id));
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
}

// Copies the icon into the target at (x, y), scaled to w x h (nearest pixel): the mask
// ANDs, the colours XOR, as the platform draws icons; alpha icons blend instead.
void drawIcon(const Target& t, const IconObject& icon, int x, int y, int w, int h, UINT flags) {
    if (!t.surface || icon.color.empty() || w <= 0 || h <= 0)
        return;
    // The box is in surface coordinates, and c is the part inside the clip. Source pixels are
    // worked out from the box, so clipping does not shift or rescale the icon.
    RECT box{x + t.ox, y + t.oy, x + t.ox + w, y + t.oy + h}, c;
    if (!intersect(box, t.clip, c))
        return;
    int iw = icon.color.width(), ih = icon.color.height();
    for (int sy = c.top; sy < c.bottom; ++sy) {
        // A 32-pixel icon drawn 16 high takes row 10 for the target's row 5. The wide type keeps
        // the product from overflowing.
        int iy = static_cast<int>(static_cast<long long>(sy - box.top) * ih / h);
        Pixel* row = t.surface->row(sy);
        for (int sx = c.left; sx < c.right; ++sx) {
            int ix = static_cast<int>(static_cast<long long>(sx - box.left) * iw / w);
            Pixel color = icon.color.at(ix, iy);
            bool masked = icon.mask[static_cast<std::size_t>(iy) * iw + ix] != 0;
            Pixel& d = row[sx];
            // Blending needs both the mask and image flags. With only one of them, an alpha icon
            // goes through the mask path below.
            if (icon.alpha && (flags & DI_NORMAL) == DI_NORMAL) {
                Pixel a = color >> 24, inv = 255 - a;
                // Blends one channel in place; the 127 rounds to nearest. Colour 200 over 100 with
                // alpha 128 gives 38427 / 255 = 150.
                auto mix = [&](int shift) {
                    return ((((color >> shift) & 0xFF) * a + ((d >> shift) & 0xFF) * inv + 127) / 255)
                           << shift;
                };
                d = mix(16) | mix(8) | mix(0);
                continue;
            }
            // The AND must come before the XOR. An opaque pixel is cleared and then takes the
            // colour; a transparent one is kept, so black leaves it alone and white inverts it.
            if (flags & DI_MASK)
                d = masked ? d : 0;
            if (flags & DI_IMAGE)
                d = (flags & DI_MASK) ? (d ^ (color & 0xFFFFFF)) : (color & 0xFFFFFF);
        }
    }
}

} // namespace

HICON LoadIconA(HINSTANCE, LPCSTR name) {
    return loadIcon(name, GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON));
}

HANDLE LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int width, int height, UINT) {
    // Bitmaps load at their own size: the width and height asked for are not passed on.
    if (type == IMAGE_BITMAP)
        return LoadBitmapA(instance, name);
    if (type != IMAGE_ICON) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (width == 0)
        width = GetSystemMetrics(SM_CXICON);
    if (height == 0)
        height = GetSystemMetrics(SM_CYICON);
    return loadIcon(name, width, height);
}

BOOL DestroyIcon(HICON icon) {
    // Held over both the lookup and the removal, so two threads cannot both find the icon and
    // remove it.
    std::lock_guard lock(lifeMutex());
    auto i = findIcon(icon);
    if (!i)
        return platform::failWith(ERROR_INVALID_HANDLE);
    // Stock icons are shared by everyone who loads them, so they stay, and the call still
    // succeeds.
    if (!i->stock)
        removeObject(icon);
    return TRUE;
}

HICON CopyIcon(HICON icon) {
    auto i = findIcon(icon);
    if (!i) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // The stock mark is not copied, so the copy of a stock icon can be destroyed like any other.
    auto copy = std::make_shared<IconObject>();
    copy->color = i->color;
    copy->mask = i->mask;
    copy->alpha = i->alpha;
    copy->bitsPixel = i->bitsPixel;
    return static_cast<HICON>(addObject(std::move(copy)));
}

BOOL GetIconInfo(HICON icon, PICONINFO info) {
    auto i = findIcon(icon);
    if (!i || !info)
        return platform::failWith(ERROR_INVALID_HANDLE);
    DecodedImage color{i->color, 32};
    // Clears the alpha byte in the copy; the icon keeps its own.
    for (auto& p : color.pixels.pixels())
        p &= 0xFFFFFFu;
    // White marks the transparent pixels, the same meaning ImageList_Add gives a mask bitmap.
    DecodedImage mask{Surface(i->color.width(), i->color.height()), 1};
    for (int y = 0; y < mask.pixels.height(); ++y)
        for (int x = 0; x < mask.pixels.width(); ++x)
            mask.pixels.set(x, y,
                            i->mask[static_cast<std::size_t>(y) * mask.pixels.width() + x] ? 0xFFFFFFu : 0);
    info->fIcon = TRUE;
    info->xHotspot = static_cast<DWORD>(i->color.width() / 2);
    info->yHotspot = static_cast<DWORD>(i->color.height() / 2);
    // Both bitmaps are new on every call and belong to the caller, who has to delete them.
    info->hbmColor = createBitmapFrom(std::move(color));
    info->hbmMask = createBitmapFrom(std::move(mask));
    return TRUE;
}

BOOL DrawIconEx(HDC hdc, int x, int y, HICON icon, int width, int height, UINT, HBRUSH, UINT flags) {
    auto dc = findDC(hdc);
    auto i = findIcon(icon);
    if (!dc || !i)
        return platform::failWith(ERROR_INVALID_HANDLE);
    // A zero width or height means the icon's own, whatever the flags say.
    if (width == 0)
        width = i->color.width();
    if (height == 0)
        height = i->color.height();
    drawIcon(targetOf(*dc), *i, x, y, width, height, flags ? flags : DI_NORMAL);
    return TRUE;
}

BOOL DrawIcon(HDC hdc, int x, int y, HICON icon) {
    // Stretches to the system icon size, even when the icon itself is larger or smaller.
    return DrawIconEx(hdc, x, y, icon, GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0, nullptr,
                      DI_NORMAL);
}
