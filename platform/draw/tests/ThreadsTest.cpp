// The handle table, the stock objects and the font engine are shared by every thread:
// contexts made and drawn on several threads at once stay apart.
#include "DrawTestSupport.h"

#include <thread>
#include <vector>

using drawtest::Canvas;

namespace {

TEST(Threads, ContextsOnSeveralThreadsDrawIndependently) {
    std::vector<std::thread> threads;
    // One slot per thread, so the counts need no lock. It is declared outside the threads because
    // the lambda holds a reference to it until the joins below.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &failures] {
            for (int round = 0; round < 20; ++round) {
                // Differs for each thread and round, so a pixel from another thread's canvas would
                // show up. It is never white, the mask colour used below: thread 3 in round 19
                // paints RGB(180, 19, 7).
                COLORREF color = RGB(t * 60, round, 7);
                Canvas canvas(60, 20, color);
                HFONT font = platform::draw::CreateDialogFont("MS Sans Serif", 8, round % 2 == 1);
                SelectObject(canvas.dc(), font);
                SetBkMode(canvas.dc(), TRANSPARENT);
                RECT r{0, 0, 60, 20};
                DrawText(canvas.dc(), "Détection", -1, &r, DT_SINGLELINE);
                HIMAGELIST list = ImageList_Create(10, 10, ILC_MASK | ILC_COLOR16, 0, 2);
                ImageList_AddMasked(list, canvas.bitmap(), RGB(255, 255, 255));
                // The 60-pixel canvas cut into 10-pixel frames gives 6 images. Pixel (59, 19) is
                // the bottom right corner, away from the text drawn at the top, so it must still
                // have this round's colour.
                if (ImageList_GetImageCount(list) != 6 || canvas.at(59, 19) != color)
                    ++failures[static_cast<std::size_t>(t)];
                ImageList_Destroy(list);
                // The font must leave the context before it is deleted, since the canvas outlives
                // it in this round.
                SelectObject(canvas.dc(), GetStockObject(SYSTEM_FONT));
                DeleteObject(font);
            }
        });
    for (auto& th : threads)
        th.join();
    for (int f : failures)
        EXPECT_EQ(f, 0);
}

} // namespace
