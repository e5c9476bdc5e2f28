// Checks the committed window images: sizes, colour depths, frame cuts, the mask colour
// of the strips, the resource list, and that the generator still makes the same files.
#include "DibReader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// Compares the image files in the resource folder with a fixed table, and with what the generator
// program writes afresh. The table drives the bitmap tests: each row gives the resource type and
// name, the file, and the size, depth and frame cut expected of it. Files are read through loadBmp
// or readIco, and pixels are compared as colours looked up in the palette, not as raw indices. The
// last tests work on files as a whole: the resource list must agree with the table, and a
// generator run into a temporary folder must give the same bytes.
const std::filesystem::path kResDir = RES_DIR;
constexpr std::uint32_t kWhite = 0xFFFFFF;

// One row of the table below. A still image has frameWidth 0 and frames 1, and the tests take
// frameWidth, not frames, as the sign of a strip.
struct Expected {
    const char* type;
    const char* name;
    const char* file;
    int width;
    int height;
    int bits;
    int frameWidth; // 0: not a strip
    int frames;
};

// For a strip the width must be frameWidth times frames: 504 = 84 * 6, 168 = 84 * 2, 1260 = 84 *
// 15. The last test also counts these rows, so a new generated bitmap needs a row here.
const Expected kBitmaps[] = {
    {"BITMAP", "131", "anim_detecting.bmp", 504, 100, 4, 84, 6},
    {"BITMAP", "132", "anim_connected.bmp", 168, 100, 4, 84, 2},
    {"BITMAP", "133", "anim_idle.bmp", 168, 100, 4, 84, 2},
    {"BITMAP", "134", "anim_sending.bmp", 504, 100, 4, 84, 6},
    {"BITMAP", "135", "anim_waiting.bmp", 1260, 100, 4, 84, 15},
    {"BITMAP", "138", "step_pending.bmp", 19, 20, 4, 0, 1},
    {"BITMAP", "139", "step_done.bmp", 19, 20, 4, 0, 1},
    {"BITMAP", "140", "step_active.bmp", 19, 20, 4, 0, 1},
    {"BITMAP", "152", "logo.bmp", 70, 84, 8, 0, 1},
    {"BITMAP", "miseAjourU", "miseAjourU.bmp", 312, 26, 8, 0, 1},
    {"BITMAP", "miseAjourU1", "miseAjourU1.bmp", 312, 26, 8, 0, 1},
    {"BITMAP", "miseAjourF", "miseAjourF.bmp", 312, 26, 8, 0, 1},
    {"BITMAP", "miseAjourF1", "miseAjourF1.bmp", 312, 26, 8, 0, 1},
    {"BITMAP", "miseAjourD", "miseAjourD.bmp", 312, 26, 8, 0, 1},
    {"BITMAP", "miseAjourX", "miseAjourX.bmp", 312, 26, 8, 0, 1},
};

// A failed read is recorded but doesn't stop the test, since a fatal gtest assertion can't be used
// in a function that returns a value. The caller then gets an empty Dib of width 0, which is why
// tests that go on to read pixels first assert the width.
Dib loadBmp(const std::string& file) {
    std::string error;
    auto dib = readBmp(readBytes(kResDir / file), error);
    EXPECT_TRUE(dib.has_value()) << file << ": " << error;
    return dib.value_or(Dib{});
}

// Pixels of one frame, as colours.
std::vector<std::uint32_t> frame(const Dib& dib, int index, int frameWidth) {
    // Frames lie side by side, so frame 2 of an 84-pixel strip starts at column 168. The result
    // runs row by row from the top left pixel. The strip must hold the frame: colourAt turns x and
    // y into one offset, so an x past the width would read from the next row.
    std::vector<std::uint32_t> out;
    for (int y = 0; y < dib.height; ++y)
        for (int x = 0; x < frameWidth; ++x)
            out.push_back(dib.colourAt(index * frameWidth + x, y));
    return out;
}

// Compares colours, so two files may order their palettes differently and still match. The loops
// use the size of `a`; `b` needs the same width for the same x and y to mean the same place.
bool sameColumns(const Dib& a, const Dib& b, int fromX) {
    for (int y = 0; y < a.height; ++y)
        for (int x = fromX; x < a.width; ++x)
            if (a.colourAt(x, y) != b.colourAt(x, y))
                return false;
    return true;
}

TEST(WindowImages, BitmapsHaveTheirSizeDepthAndFrameCut) {
    for (const Expected& e : kBitmaps) {
        SCOPED_TRACE(e.file);
        Dib dib = loadBmp(e.file);
        EXPECT_EQ(dib.width, e.width);
        EXPECT_EQ(dib.height, e.height); // positive: stored bottom-up
        EXPECT_EQ(dib.bits, e.bits);
        EXPECT_EQ(dib.compression, 0u);
        // The palette must be full: 16 entries at 4 bits, 256 at 8 bits.
        EXPECT_EQ(dib.palette.size(), std::size_t{1} << e.bits);
        if (e.frameWidth > 0) {
            EXPECT_EQ(dib.width % e.frameWidth, 0);
            EXPECT_EQ(dib.width / e.frameWidth, e.frames);
        }
    }
}

TEST(WindowImages, StripsAreCutOutWithWhiteAndEveryFrameMoves) {
    for (const Expected& e : kBitmaps) {
        if (e.frameWidth == 0)
            continue;
        SCOPED_TRACE(e.file);
        Dib dib = loadBmp(e.file);
        ASSERT_EQ(dib.width, e.width);
        // A multiset keeps duplicates, so a second white entry in the palette shows up as a count
        // of 2.
        std::multiset<std::uint32_t> palette(dib.palette.begin(), dib.palette.end());
        EXPECT_EQ(palette.count(kWhite), 1u) << "white must be the mask colour and only that";
        // Starting from the last frame makes the first round compare frame 0 with it, so the wrap
        // from the end of the strip to its start must show a change too.
        std::vector<std::uint32_t> previous = frame(dib, e.frames - 1, e.frameWidth);
        for (int i = 0; i < e.frames; ++i) {
            std::vector<std::uint32_t> pixels = frame(dib, i, e.frameWidth);
            std::size_t clear = 0;
            for (std::uint32_t p : pixels)
                clear += p == kWhite ? 1 : 0;
            EXPECT_EQ(pixels.front(), kWhite) << "frame " << i << " must be transparent at its corner";
            // White must cover more than a quarter and less than three quarters of the frame. An
            // 84 x 100 frame has 8400 pixels, so the count must lie strictly between 2100 and
            // 6300.
            EXPECT_GT(clear, pixels.size() / 4) << "frame " << i;
            EXPECT_LT(clear, pixels.size() * 3 / 4) << "frame " << i;
            EXPECT_TRUE(pixels != previous) << "frame " << i << " repeats the one before it";
            previous = std::move(pixels);
        }
    }
}

TEST(WindowImages, StepImagesStandOnWhiteAndPendingIsBlank) {
    for (const char* file : {"step_pending.bmp", "step_done.bmp", "step_active.bmp"}) {
        SCOPED_TRACE(file);
        Dib dib = loadBmp(file);
        ASSERT_EQ(dib.width, 19);
        std::set<std::uint32_t> colours;
        for (int y = 0; y < dib.height; ++y)
            for (int x = 0; x < dib.width; ++x)
                colours.insert(dib.colourAt(x, y));
        EXPECT_TRUE(colours.count(kWhite));
        // Compares two truth values, so it checks both ways: the pending image must have exactly
        // one colour and the other two more than one. With the check above, that one colour is
        // white.
        EXPECT_EQ(colours.size() == 1, std::string(file) == "step_pending.bmp");
    }
}

TEST(WindowImages, StartButtonBlinkOnlyShowsAndHidesThePictogram) {
    // The label must not move when the faces alternate; the pictogram sits left of x = 60.
    const std::pair<const char*, const char*> pairs[] = {{"miseAjourU.bmp", "miseAjourU1.bmp"},
                                                         {"miseAjourF.bmp", "miseAjourF1.bmp"}};
    for (const auto& [with, without] : pairs) {
        SCOPED_TRACE(with);
        Dib a = loadBmp(with);
        Dib b = loadBmp(without);
        ASSERT_EQ(a.width, b.width);
        EXPECT_TRUE(sameColumns(a, b, 60));
        // The columns from 60 on are equal by the check before, so a difference over the whole
        // width can only lie in columns 0 to 59.
        EXPECT_FALSE(sameColumns(a, b, 0));
    }
    // Holds whole file contents; two files with the same bytes would collapse into one element and
    // leave fewer than six.
    std::set<std::vector<std::uint8_t>> faces;
    for (const char* f : {"U", "U1", "F", "F1", "D", "X"})
        faces.insert(readBytes(kResDir / (std::string("miseAjour") + f + ".bmp")));
    EXPECT_EQ(faces.size(), 6u) << "every face looks different";
}

TEST(WindowImages, IconHoldsLargeAndSmallSixteenColourImagesWithMasks) {
    std::string error;
    auto entries = readIco(readBytes(kResDir / "app.ico"), error);
    ASSERT_TRUE(entries.has_value()) << error;
    ASSERT_EQ(entries->size(), 2u);
    // The order counts: the 32-pixel image must be the first entry and the 16-pixel one the
    // second.
    const int sizes[] = {32, 16};
    for (std::size_t i = 0; i < 2; ++i) {
        const IcoEntry& e = (*entries)[i];
        SCOPED_TRACE(sizes[i]);
        EXPECT_EQ(e.width, sizes[i]);
        EXPECT_EQ(e.height, sizes[i]);
        EXPECT_EQ(e.bits, 4);
        EXPECT_EQ(e.dib.width, sizes[i]);
        EXPECT_EQ(e.dib.height, 2 * sizes[i]); // colour rows and AND rows
        EXPECT_EQ(e.dib.bits, 4);
        EXPECT_EQ(e.dib.compression, 0u);
        // The mask has one bit per pixel, with rows padded to 4 bytes. Both sizes give a stride of
        // 4, so 4 * 32 = 128 bytes must follow the colour rows of the large image and 4 * 16 = 64
        // those of the small one.
        std::size_t maskStride = static_cast<std::size_t>(((sizes[i] + 31) / 32) * 4);
        EXPECT_EQ(e.dib.bytesAfterPixels, maskStride * static_cast<std::size_t>(sizes[i]));
    }
}

TEST(WindowImages, ResourceListNamesEveryFileOnce) {
    std::ifstream list(kResDir / "resources.list");
    ASSERT_TRUE(list.good());
    std::map<std::string, std::string> byFile; // file -> "TYPE NAME"
    std::string line;
    while (std::getline(list, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string type, name, file, extra;
        fields >> type >> name >> file;
        // Reading a fourth word must fail; if it succeeds, the line has too many fields.
        EXPECT_FALSE(file.empty() || (fields >> extra)) << "three fields expected: " << line;
        EXPECT_TRUE(std::filesystem::exists(kResDir / file)) << line;
        // emplace leaves an existing key alone and reports false, which is how a file listed twice
        // is caught.
        EXPECT_TRUE(byFile.emplace(file, type + " " + name).second) << "listed twice: " << file;
    }
    for (const Expected& e : kBitmaps)
        EXPECT_EQ(byFile[e.file], std::string(e.type) + " " + e.name);
    // Indexing a file that the list lacks yields an empty string, so a missing line shows up as a
    // mismatch here and in the loop above.
    EXPECT_EQ(byFile["app.ico"], "ICON 128");
}

TEST(WindowImages, GeneratorReproducesTheCommittedFiles) {
    // The process id keeps test runs that go on at the same time apart. A folder left by an
    // earlier process with the same id is removed first, as its files would be counted below.
    std::filesystem::path out =
        std::filesystem::temp_directory_path() / ("imagegen-test-" + std::to_string(getpid()));
    std::filesystem::remove_all(out);
    // The single quotes keep the shell from splitting paths that hold spaces.
    std::string command = std::string("'") + IMAGEGEN_PATH + "' '" + out.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(out)) {
        ++files;
        SCOPED_TRACE(entry.path().filename().string());
        EXPECT_EQ(readBytes(entry.path()), readBytes(kResDir / entry.path().filename()))
            << "committed file is stale: run imagegen ui/res";
    }
    // The loop only visits what the generator wrote, so a file it failed to write is noticed by
    // this count alone: 15 bitmaps and the icon make 16.
    EXPECT_EQ(files, std::size(kBitmaps) + 1);
    std::filesystem::remove_all(out);
}

} // namespace
