// BmpWriter: turns canvases into palette images and encodes them as uncompressed
// BMP files and as .ico files whose entries are uncompressed BMP images with an AND mask.
#pragma once

#include "Canvas.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace imagegen {

struct IndexedImage {
    int width = 0;
    int height = 0;
    int bits = 0;                      // 4 or 8
    std::vector<Rgb> palette;          // exactly 2^bits entries
    std::vector<std::uint8_t> indices; // row by row, top row first
};

// Maps every pixel to its entry in a fixed palette. A colour outside the palette is a
// drawing mistake and throws, so a mask colour can never be hit by accident.
IndexedImage toIndexed(const Canvas& canvas, const std::vector<Rgb>& palette, int bits);

// Builds the palette from the colours the canvas uses. When they do not fit, the most
// used ones are kept and every other colour takes its nearest entry.
IndexedImage toIndexedAdaptive(const Canvas& canvas, int bits);

std::vector<std::uint8_t> encodeBmp(const IndexedImage& image);

struct IconImage {
    IndexedImage image;
    std::vector<bool> transparent; // the AND mask, row by row, top row first
};

std::vector<std::uint8_t> encodeIco(const std::vector<IconImage>& images);

void writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

} // namespace imagegen
