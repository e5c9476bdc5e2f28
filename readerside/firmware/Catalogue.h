// The three images the tool ships, and what the builder puts in them.
//
// Sizes follow the times the operator is told: at 9600 baud the line carries about 940
// payload bytes a second with our framing, so
//   preparation: 360 KiB in about 6.5 min, plus a 20 s reboot  -> about 7 minutes;
//   3.00:        880 KiB in about 16 min, plus reboot and 40 s installation -> about 17 minutes.
#pragma once

#include "firmware/Image.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace readerside::firmware {

// The image family the reader service library and the reader accept: an identifier of the
// reader model, passed by the tool as its code string.
inline constexpr std::string_view kFamilyCode = "3517";

struct CatalogueEntry {
    std::string_view fileName;
    ImageKind kind;
    ImageVersion version;
    std::uint32_t payloadLength;
};

inline constexpr std::array<CatalogueEntry, 3> kCatalogue{{
    {"KOTA0298.TRS", ImageKind::Preparation, {2, 98}, 360u * 1024},
    {"KOTA0211.TRS", ImageKind::Application, {2, 10}, 800u * 1024},
    {"KOTA0301.TRS", ImageKind::Application, {3, 0}, 880u * 1024},
}};

// The payload of a catalogue image: a readable label, then bytes from a generator seeded by
// the version, so every build makes the same files.
std::vector<std::uint8_t> cataloguePayload(const CatalogueEntry& entry);
std::vector<std::uint8_t> buildCatalogueImage(const CatalogueEntry& entry);

} // namespace readerside::firmware
