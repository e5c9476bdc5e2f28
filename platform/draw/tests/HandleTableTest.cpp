// The handle table: handles are refused once deleted, even when their slot serves a new
// object, and threads that make, use and delete objects at once never see another's.
#include "DrawTestSupport.h"

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

std::uintptr_t valueOf(HGDIOBJ h) {
    return reinterpret_cast<std::uintptr_t>(h);
}

COLORREF brushColour(HGDIOBJ brush) {
    LOGBRUSH info{};
    return GetObject(brush, sizeof info, &info) == static_cast<int>(sizeof info) ? info.lbColor : CLR_INVALID;
}

TEST(HandleTable, ADeletedHandleStaysDeadWhenItsSlotServesAgain) {
    HBRUSH gone = CreateSolidBrush(RGB(1, 2, 3));
    ASSERT_TRUE(DeleteObject(gone));
    // Make and delete brushes until one lands in the slot the deleted one had.
    HBRUSH successor = nullptr;
    for (int i = 0; i < 1'000'000 && !successor; ++i) {
        HBRUSH b = CreateSolidBrush(RGB(4, 5, 6));
        if ((valueOf(b) & 0xFFFFFFFFu) == (valueOf(gone) & 0xFFFFFFFFu))
            successor = b;
        else
            DeleteObject(b);
    }
    ASSERT_NE(successor, nullptr) << "the slot was never used again";
    EXPECT_NE(successor, gone);
    EXPECT_EQ(GetObjectType(gone), 0u);
    EXPECT_FALSE(DeleteObject(gone)) << "the old handle must not delete the new brush";
    EXPECT_EQ(brushColour(successor), RGB(4, 5, 6)) << "the new brush is untouched";

    HDC dc = CreateCompatibleDC(nullptr);
    EXPECT_EQ(SelectObject(dc, gone), nullptr);
    DeleteDC(dc);
    EXPECT_TRUE(DeleteObject(successor));
}

TEST(HandleTable, ForgedHandlesAreRefused) {
    HBRUSH real = CreateSolidBrush(RGB(9, 9, 9));
    const std::uintptr_t v = valueOf(real);
    const std::uintptr_t forged[] = {
        v + 1,                          // not four apart
        v + 2,                          //
        v ^ (std::uintptr_t{1} << 40),  // another generation of its slot
        0xFFFC,                         // below the first handle
        0x10000 + 4 * 0x2000000,        // past the end of the table
        (std::uintptr_t{0xFFFF} << 32), // nothing but a generation
        ~std::uintptr_t{3},             //
    };
    for (std::uintptr_t f : forged) {
        auto* h = reinterpret_cast<HGDIOBJ>(f);
        EXPECT_EQ(GetObjectType(h), 0u) << std::hex << f;
        EXPECT_FALSE(DeleteObject(h)) << std::hex << f;
    }
    EXPECT_EQ(brushColour(real), RGB(9, 9, 9));
    EXPECT_TRUE(DeleteObject(real));
}

// A saved state selects nothing, so what it names may be deleted before it comes back:
// the context then gets the stock object, never the freed one.
TEST(HandleTable, RestoringAStateWhoseObjectsWereDeletedGivesTheStockOnes) {
    drawtest::Canvas canvas(4, 4, RGB(0, 0, 0));
    HBRUSH brush = CreateSolidBrush(RGB(200, 0, 0));
    HGDIOBJ before = SelectObject(canvas.dc(), brush);
    const int saved = SaveDC(canvas.dc());
    SelectObject(canvas.dc(), before);
    ASSERT_TRUE(DeleteObject(brush));
    ASSERT_TRUE(RestoreDC(canvas.dc(), saved));
    EXPECT_EQ(GetCurrentObject(canvas.dc(), OBJ_BRUSH), GetStockObject(WHITE_BRUSH));
    EXPECT_TRUE(PatBlt(canvas.dc(), 0, 0, 4, 4, PATCOPY));
    EXPECT_EQ(canvas.at(1, 1), RGB(255, 255, 255));

    // A bitmap selected elsewhere meanwhile stays where it is.
    HBITMAP shared = CreateCompatibleBitmap(canvas.dc(), 2, 2);
    HDC memory = CreateCompatibleDC(nullptr);
    HGDIOBJ original = SelectObject(memory, shared);
    const int withShared = SaveDC(memory);
    SelectObject(memory, original);
    HDC other = CreateCompatibleDC(nullptr);
    HGDIOBJ otherOriginal = SelectObject(other, shared);
    ASSERT_EQ(otherOriginal, original);
    ASSERT_TRUE(RestoreDC(memory, withShared));
    EXPECT_NE(GetCurrentObject(memory, OBJ_BITMAP), shared);
    SelectObject(other, otherOriginal);
    EXPECT_TRUE(DeleteObject(shared));
    DeleteDC(other);
    DeleteDC(memory);
}

TEST(HandleTable, ThreadsMakingAndDeletingObjectsAtOnceSeeOnlyTheirOwn) {
    constexpr int kThreads = 4;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &wrong] {
            for (int round = 0; round < 2000; ++round) {
                const COLORREF colour = RGB(t, round % 256, round / 256);
                HBRUSH mine = CreateSolidBrush(colour);
                HDC dc = CreateCompatibleDC(nullptr);
                SelectObject(dc, mine);
                if (brushColour(GetCurrentObject(dc, OBJ_BRUSH)) != colour)
                    ++wrong;
                SelectObject(dc, GetStockObject(WHITE_BRUSH));
                DeleteDC(dc);
                if (!DeleteObject(mine) || GetObjectType(mine) != 0)
                    ++wrong;
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(wrong.load(), 0);

    // Two threads deleting one object: exactly one of them does.
    for (int round = 0; round < 200; ++round) {
        HBRUSH brush = CreateSolidBrush(RGB(1, 1, 1));
        std::atomic<int> deleted{0};
        std::thread a([&] { deleted += DeleteObject(brush) ? 1 : 0; });
        std::thread b([&] { deleted += DeleteObject(brush) ? 1 : 0; });
        a.join();
        b.join();
        ASSERT_EQ(deleted.load(), 1);
    }
}

} // namespace
