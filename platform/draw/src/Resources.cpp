// The program's resource table, filled at start-up by the generated registrars, and the
// platform's look-ups over it.
#include "draw/Resources.h"

#include "draw/Bmp.h"
#include "kernel/LastError.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform::draw {
namespace {

// A resource type or name: an integer identifier or an upper-cased name.
struct Key {
    int id = -1;
    std::string name;
    bool operator==(const Key&) const = default;
};

Key keyOf(LPCSTR value) {
    if (IS_INTRESOURCE(value))
        return Key{static_cast<int>(reinterpret_cast<ULONG_PTR>(value)), {}};
    std::string text(value);
    // "#133" names the identifier 133.
    if (text.size() > 1 && text[0] == '#' &&
        std::all_of(text.begin() + 1, text.end(), [](unsigned char c) { return std::isdigit(c); }) &&
        text.size() <= 6)
        return Key{std::atoi(text.c_str() + 1), {}};
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return Key{-1, std::move(text)};
}

struct Entry {
    Key type;
    Key name;
    ResourceBytes bytes;
};

// A bitmap resource decoded once: later loads share these pixels.
struct DecodedBitmap {
    const std::byte* data;
    std::size_t size;
    int width;
    int height;
    int bitsPerPixel;
    std::shared_ptr<const std::vector<Pixel>> pixels;
};

struct Table {
    std::mutex mutex;
    std::vector<Entry> entries;
    std::vector<DecodedBitmap> decoded; // emptied whenever the table changes
};

Table& table() {
    static Table* instance = new Table; // registrars run before and after any static user
    return *instance;
}

const Entry* lookUp(Table& t, const Key& type, const Key& name) {
    for (const auto& e : t.entries)
        if (e.type == type && e.name == name)
            return &e;
    return nullptr;
}

} // namespace

void registerResource(LPCSTR type, LPCSTR name, ResourceBytes bytes) {
    auto& t = table();
    std::lock_guard lock(t.mutex);
    Key typeKey = keyOf(type), nameKey = keyOf(name);
    // A later registration of the same resource replaces the earlier one.
    std::erase_if(t.entries, [&](const Entry& e) { return e.type == typeKey && e.name == nameKey; });
    t.entries.push_back(Entry{std::move(typeKey), std::move(nameKey), bytes});
    t.decoded.clear();
}

std::optional<ResourceBytes> findResource(LPCSTR type, LPCSTR name) {
    if (!type || !name)
        return std::nullopt;
    auto& t = table();
    std::lock_guard lock(t.mutex);
    if (const Entry* e = lookUp(t, keyOf(type), keyOf(name)))
        return e->bytes;
    return std::nullopt;
}

void clearResources() {
    auto& t = table();
    std::lock_guard lock(t.mutex);
    t.entries.clear();
    t.decoded.clear();
}

static std::optional<DecodedImage> decodedBitmap(ResourceBytes bytes) {
    auto& t = table();
    {
        std::lock_guard lock(t.mutex);
        for (const auto& d : t.decoded)
            if (d.data == bytes.data() && d.size == bytes.size())
                return DecodedImage{Surface::sharing(d.width, d.height, d.pixels), d.bitsPerPixel};
    }
    // Decoded outside the lock: two first loads at once both decode, and one is kept.
    auto image = decodeBmp(bytes);
    if (!image)
        return std::nullopt;
    const Surface& pixels = image->pixels;
    auto shared = std::make_shared<const std::vector<Pixel>>(pixels.pixels().begin(), pixels.pixels().end());
    DecodedBitmap entry{bytes.data(),    bytes.size(),        pixels.width(),
                        pixels.height(), image->bitsPerPixel, shared};
    {
        std::lock_guard lock(t.mutex);
        // Kept only while the resource is still registered as it was decoded.
        bool current = false;
        for (const auto& e : t.entries)
            current = current || (e.bytes.data() == bytes.data() && e.bytes.size() == bytes.size());
        if (current)
            t.decoded.push_back(entry);
    }
    return DecodedImage{Surface::sharing(entry.width, entry.height, std::move(shared)), entry.bitsPerPixel};
}

} // namespace platform::draw

using namespace platform::draw;

namespace {

// A found resource is handed out as its place in a list of spans that only grows, so
// the handle stays valid whatever is registered later.
struct Found {
    std::mutex mutex;
    std::vector<ResourceBytes> spans;
};

Found& found() {
    static Found* instance = new Found;
    return *instance;
}

} // namespace

HRSRC FindResourceA(HMODULE, LPCSTR name, LPCSTR type) {
    auto bytes = findResource(type, name);
    if (!bytes) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    auto& f = found();
    std::lock_guard lock(f.mutex);
    for (std::size_t i = 0; i < f.spans.size(); ++i)
        if (f.spans[i].data() == bytes->data() && f.spans[i].size() == bytes->size())
            return reinterpret_cast<HRSRC>(i + 1);
    f.spans.push_back(*bytes);
    return reinterpret_cast<HRSRC>(f.spans.size());
}

namespace {

std::optional<ResourceBytes> spanOf(HRSRC resource) {
    auto& f = found();
    std::lock_guard lock(f.mutex);
    auto index = reinterpret_cast<std::uintptr_t>(resource);
    if (index == 0 || index > f.spans.size())
        return std::nullopt;
    return f.spans[index - 1];
}

} // namespace

HGLOBAL LoadResource(HMODULE, HRSRC resource) {
    auto bytes = spanOf(resource);
    if (!bytes) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Compiled-in data needs no loading: the handle is the data itself.
    return reinterpret_cast<HGLOBAL>(const_cast<std::byte*>(bytes->data()));
}

LPVOID LockResource(HGLOBAL data) {
    return reinterpret_cast<LPVOID>(data);
}

DWORD SizeofResource(HMODULE, HRSRC resource) {
    auto bytes = spanOf(resource);
    return bytes ? static_cast<DWORD>(bytes->size()) : 0;
}

BOOL FreeResource(HGLOBAL) {
    return FALSE;
}

HBITMAP LoadBitmapA(HINSTANCE, LPCSTR name) {
    auto bytes = findResource(RT_BITMAP, name);
    if (!bytes) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    // Decoded once per resource; every bitmap loaded from it shares the pixels until
    // something draws on it.
    auto image = decodedBitmap(*bytes);
    if (!image) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return createBitmapFrom(std::move(*image));
}
