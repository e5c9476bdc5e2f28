// Drawing figures: one masked 84 x 100 frame composed off-screen and blitted to a window
// surface, and a 4 KB log laid out and drawn in the log pane (209 x 66 dialog units).
#include "draw/Draw.h"
#include "draw/Surface.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

// A strip of six 84 x 100 frames with white (the mask colour) around a coloured body.
HIMAGELIST makeFrames() {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP strip = CreateCompatibleBitmap(dc, 504, 100);
    HGDIOBJ old = SelectObject(dc, strip);
    RECT all{0, 0, 504, 100};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    for (int f = 0; f < 6; ++f) {
        RECT body{84 * f + 10, 20, 84 * f + 74, 80};
        HBRUSH brush = CreateSolidBrush(RGB(40 * f, 0, 128));
        FillRect(dc, &body, brush);
        DeleteObject(brush);
    }
    SelectObject(dc, old);
    DeleteDC(dc);
    HIMAGELIST list = ImageList_Create(84, 100, ILC_MASK | ILC_COLOR16, 100, 2);
    ImageList_AddMasked(list, strip, RGB(255, 255, 255));
    ImageList_SetBkColor(list, RGB(192, 192, 192));
    DeleteObject(strip);
    return list;
}

// The picture control's frame: copy the screen under it into a memory bitmap, draw the
// frame there through its mask, copy it back in one blit.
void BM_MaskedFrameToWindow(benchmark::State& state) {
    auto surface = std::make_shared<platform::draw::Surface>(640, 480, 0xC0C0C0);
    HDC window = platform::draw::CreateSurfaceDC(surface, POINT{150, 20}, RECT{150, 20, 250, 120});
    HIMAGELIST list = makeFrames();
    int frame = 0;
    for (auto _ : state) {
        HDC memory = CreateCompatibleDC(window);
        HBITMAP bitmap = CreateCompatibleBitmap(window, 84, 100);
        HGDIOBJ old = SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, 84, 100, window, 8, 0, SRCCOPY);
        ImageList_Draw(list, frame, memory, 0, 0, ILD_NORMAL);
        BitBlt(window, 8, 0, 84, 100, memory, 0, 0, SRCCOPY);
        SelectObject(memory, old);
        DeleteObject(bitmap);
        DeleteDC(memory);
        frame = (frame + 1) % 6;
    }
    benchmark::DoNotOptimize(surface->at(160, 50));
    ImageList_Destroy(list);
    DeleteDC(window);
}
BENCHMARK(BM_MaskedFrameToWindow)->Unit(benchmark::kMicrosecond);

// The same frame as the picture control draws it now, on a canvas it keeps, with the
// caches and address translations emptied between two frames, as 75 ms of the rest of
// the machine leave them: what a frame of the wait costs.
void BM_MaskedFrameToWindowCold(benchmark::State& state) {
    auto surface = std::make_shared<platform::draw::Surface>(640, 480, 0xC0C0C0);
    HDC window = platform::draw::CreateSurfaceDC(surface, POINT{150, 20}, RECT{150, 20, 250, 120});
    HIMAGELIST list = makeFrames();
    HDC canvas = CreateCompatibleDC(window);
    HBITMAP bitmap = CreateCompatibleBitmap(window, 84, 100);
    HGDIOBJ old = SelectObject(canvas, bitmap);
    // Larger than the last-level cache share a process gets, touched a page at a time.
    std::vector<std::uint8_t> elsewhere(std::size_t{64} << 20, 1);
    int frame = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (std::size_t i = 0; i < elsewhere.size(); i += 64)
            elsewhere[i] = static_cast<std::uint8_t>(elsewhere[i] + 1);
        state.ResumeTiming();
        BitBlt(canvas, 0, 0, 84, 100, window, 8, 0, SRCCOPY);
        ImageList_Draw(list, frame, canvas, 0, 0, ILD_NORMAL);
        BitBlt(window, 8, 0, 84, 100, canvas, 0, 0, SRCCOPY);
        frame = (frame + 1) % 6;
    }
    benchmark::DoNotOptimize(elsewhere.data());
    benchmark::DoNotOptimize(surface->at(160, 50));
    SelectObject(canvas, old);
    DeleteObject(bitmap);
    DeleteDC(canvas);
    ImageList_Destroy(list);
    DeleteDC(window);
}
BENCHMARK(BM_MaskedFrameToWindowCold)->Unit(benchmark::kMicrosecond)->Iterations(300);

std::string fourKilobytesOfLog() {
    const std::string lines[] = {
        "Cliquer sur \"Mise à jour 3.00\" pour commencer.\r\n",
        "Recherche du lecteur sur le port COM1 à 115200 bauds...\r\n",
        "Préparation du lecteur (étape 1) : envoi du logiciel, veuillez patienter.\r\n",
        "Le lecteur ne répond pas, nouvel essai sur le port suivant.\r\n",
    };
    std::string text;
    for (int i = 0; text.size() < 4096; ++i)
        text += lines[i % 4];
    text.resize(4096);
    return text;
}

void BM_LogPaneText(benchmark::State& state) {
    HFONT font = platform::draw::CreateDialogFont("MS Sans Serif", 8);
    SIZE units = platform::draw::dialogBaseUnits(font);
    int width = 209 * units.cx / 4, height = 66 * units.cy / 8;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, width, height);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    HGDIOBJ oldFont = SelectObject(dc, font);
    std::string text = fourKilobytesOfLog();
    RECT all{0, 0, width, height};
    for (auto _ : state) {
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        RECT pane = all;
        benchmark::DoNotOptimize(DrawText(dc, text.c_str(), static_cast<int>(text.size()), &pane,
                                          DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX));
    }
    state.counters["width_px"] = width;
    state.counters["height_px"] = height;
    SelectObject(dc, oldFont);
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
    DeleteObject(font);
}
BENCHMARK(BM_LogPaneText)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
