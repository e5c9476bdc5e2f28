// imagegen: writes the icon and bitmaps of the operator window into a folder.
// Usage: imagegen <folder>   (normally ui/res)
#include "BmpWriter.h"
#include "Pictures.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

using namespace imagegen;

namespace {

// Draws each picture, reduces it to palette indices, encodes it and writes it to the folder given
// on the command line. writeAll runs through small tables that pair a picture with its file name,
// and main turns an exception from any stage into a message and an exit code.
void writeBitmap(const std::filesystem::path& dir, const std::string& name, const IndexedImage& image) {
    writeFile(dir / name, encodeBmp(image));
}

void writeAll(const std::filesystem::path& dir) {
    // Comes before the first write; a folder that already exists is no error.
    std::filesystem::create_directories(dir);

    writeFile(dir / "app.ico", encodeIco(drawAppIcon()));

    const struct {
        Strip strip;
        const char* file;
    } strips[] = {{Strip::Detecting, "anim_detecting.bmp"},
                  {Strip::Connected, "anim_connected.bmp"},
                  {Strip::Idle, "anim_idle.bmp"},
                  {Strip::Sending, "anim_sending.bmp"},
                  {Strip::Waiting, "anim_waiting.bmp"}};
    // stripPalette has sixteen entries, the most that 4-bit indices can address, so a new strip
    // colour has to take the place of an old one.
    for (const auto& s : strips)
        writeBitmap(dir, s.file, toIndexed(drawStrip(s.strip), stripPalette(), 4));

    const struct {
        StepImage image;
        const char* file;
    } steps[] = {{StepImage::Pending, "step_pending.bmp"},
                 {StepImage::Done, "step_done.bmp"},
                 {StepImage::Active, "step_active.bmp"}};
    for (const auto& s : steps)
        writeBitmap(dir, s.file, toIndexed(drawStepImage(s.image), stepPalette(), 4));

    writeBitmap(dir, "logo.bmp", toIndexedAdaptive(drawLogo(), 8));

    const struct {
        StartFace face;
        const char* file;
    } faces[] = {{StartFace::Raised, "miseAjourU.bmp"},  {StartFace::RaisedPlain, "miseAjourU1.bmp"},
                 {StartFace::Focused, "miseAjourF.bmp"}, {StartFace::FocusedPlain, "miseAjourF1.bmp"},
                 {StartFace::Pressed, "miseAjourD.bmp"}, {StartFace::Unavailable, "miseAjourX.bmp"}};
    // Blending the label's edges makes shades that no fixed palette here lists, so these go
    // through the adaptive conversion at 8 bits.
    for (const auto& f : faces)
        writeBitmap(dir, f.file, toIndexedAdaptive(drawStartFace(f.face), 8));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    try {
        // Files are written one by one and nothing here removes them again, so a failure midway
        // leaves the earlier ones in the folder.
        writeAll(argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "imagegen: %s\n", e.what());
        return 1;
    }
    return 0;
}
