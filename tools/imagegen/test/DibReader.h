// DibReader: just enough BMP and ICO parsing to check the committed images.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct Dib {
    int width = 0;
    int height = 0; // as stored in the header (twice the picture's height in an icon)
    int bits = 0;
    std::uint32_t compression = 0;
    std::vector<std::uint32_t> palette; // 0xRRGGBB
    std::vector<std::uint8_t> indices;  // width * picture height, top row first
    std::size_t bytesAfterPixels = 0;   // what follows the colour rows (an icon's AND mask)

    std::uint32_t colourAt(int x, int y) const {
        return palette.at(indices.at(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                     static_cast<std::size_t>(x)));
    }
};

std::vector<std::uint8_t> readBytes(const std::filesystem::path& path);

// A BMP file: "BM" header, then the DIB. An error text on failure.
std::optional<Dib> readBmp(const std::vector<std::uint8_t>& bytes, std::string& error);

struct IcoEntry {
    int width = 0;
    int height = 0;
    int bits = 0;
    Dib dib;
};

std::optional<std::vector<IcoEntry>> readIco(const std::vector<std::uint8_t>& bytes, std::string& error);
