// Resources compiled into the program: dialog templates, bitmaps, icons and raw data,
// added by the build step add_resources() and registered at start-up. Look-ups go by
// integer identifier (MAKEINTRESOURCE) or by name without regard to case; "#133" is the
// identifier 133. The module handle is not looked at: the program has one table.
#pragma once

#include "kernel/Types.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#define MAKEINTRESOURCEA(i) (reinterpret_cast<LPSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#define MAKEINTRESOURCE MAKEINTRESOURCEA
#define IS_INTRESOURCE(r) ((reinterpret_cast<ULONG_PTR>(r) >> 16) == 0)

#define RT_CURSOR MAKEINTRESOURCE(1)
#define RT_BITMAP MAKEINTRESOURCE(2)
#define RT_ICON MAKEINTRESOURCE(3)
#define RT_MENU MAKEINTRESOURCE(4)
#define RT_DIALOG MAKEINTRESOURCE(5)
#define RT_STRING MAKEINTRESOURCE(6)
#define RT_RCDATA MAKEINTRESOURCE(10)
#define RT_GROUP_ICON MAKEINTRESOURCE(14)

HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
#define FindResource FindResourceA
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
LPVOID LockResource(HGLOBAL data);
DWORD SizeofResource(HMODULE module, HRSRC resource);
BOOL FreeResource(HGLOBAL data);

// Bitmaps from the resources, decoded from BMP data of 1, 4, 8, 16, 24 or 32
// bits; null with ERROR_RESOURCE_NAME_NOT_FOUND when there is none.
HBITMAP LoadBitmapA(HINSTANCE instance, LPCSTR name);
#define LoadBitmap LoadBitmapA

namespace platform::draw {

// The kinds a resource list file names: BITMAP, ICON, DIALOG, or any other word, which is
// a type of its own looked up by that name.
using ResourceBytes = std::span<const std::byte>;

// Adds a resource to the table: `type` and `name` are MAKEINTRESOURCE values or strings.
// The bytes are not copied: they live for the whole program (compiled-in arrays).
void registerResource(LPCSTR type, LPCSTR name, ResourceBytes bytes);

// The bytes of a resource, or nothing when there is none.
std::optional<ResourceBytes> findResource(LPCSTR type, LPCSTR name);

// Drops every resource registered so far; tests use it to start from a clean table.
void clearResources();

// Registers the data at static-initialisation time; generated code uses it.
struct ResourceRegistrar {
    ResourceRegistrar(LPCSTR type, LPCSTR name, ResourceBytes bytes) { registerResource(type, name, bytes); }
};

} // namespace platform::draw
