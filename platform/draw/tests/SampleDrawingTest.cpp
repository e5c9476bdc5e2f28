// A sample drawing saved as a PNG to look at: a whole strip, a masked frame on grey, the
// same frame through its mask on a pattern, and French text, plain, bold and wrapped.
#include "DrawTestSupport.h"

#include "draw/Png.h"

#include <fstream>

using drawtest::Canvas;

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255), kGrey = RGB(192, 192, 192);

void fill(HDC dc, RECT r, COLORREF color) {
    HBRUSH brush = CreateSolidBrush(color);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

// Six frames of 84 x 100 on white: a PC and a reader joined by a cable, a red dot moving
// along the cable from the second frame on, the PC's screen lit in the first.
void drawStrip(HDC dc) {
    for (int f = 0; f < 6; ++f) {
        int x = 84 * f;
        fill(dc, RECT{x, 0, x + 84, 100}, kWhite);
        fill(dc, RECT{x + 6, 20, x + 40, 48}, RGB(128, 128, 128));                       // monitor
        fill(dc, RECT{x + 9, 23, x + 37, 45}, f == 0 ? RGB(0, 255, 0) : RGB(0, 0, 128)); // screen
        fill(dc, RECT{x + 4, 52, x + 44, 60}, RGB(160, 160, 160));                       // case
        fill(dc, RECT{x + 56, 40, x + 78, 76}, RGB(64, 64, 64));                         // reader
        fill(dc, RECT{x + 59, 44, x + 75, 52}, RGB(0, 128, 0));                          // its display
        fill(dc, RECT{x + 44, 56, x + 66, 58}, RGB(255, 0, 0));                          // cable
        fill(dc, RECT{x + 64, 58, x + 66, 76}, RGB(255, 0, 0));
        if (f > 0)
            fill(dc, RECT{x + 42 + 4 * f, 54, x + 47 + 4 * f, 60}, RGB(200, 0, 0));
    }
}

TEST(SampleDrawing, StripMaskedFrameAndFrenchTextAsPng) {
    Canvas page(520, 300, GetSysColor(COLOR_BTNFACE));
    Canvas strip(504, 100, kWhite);
    drawStrip(strip.dc());
    BitBlt(page.dc(), 8, 8, 504, 100, strip.dc(), 0, 0, SRCCOPY);

    HIMAGELIST list = ImageList_Create(84, 100, ILC_MASK | ILC_COLOR16, 100, 2);
    ASSERT_EQ(ImageList_AddMasked(list, strip.bitmap(), kWhite), 0);
    ImageList_SetBkColor(list, kGrey);
    // On grey: the list's background fills the masked pixels.
    fill(page.dc(), RECT{8, 116, 100, 224}, RGB(128, 128, 128));
    ImageList_Draw(list, 3, page.dc(), 12, 120, ILD_NORMAL);
    // Through the mask on a checked pattern: the pattern shows around the picture.
    for (int y = 116; y < 224; y += 8)
        for (int x = 108; x < 200; x += 8)
            fill(page.dc(), RECT{x, y, x + 8, y + 8},
                 ((x + y) / 8) % 2 ? RGB(255, 255, 0) : RGB(0, 128, 128));
    ImageList_Draw(list, 3, page.dc(), 112, 120, ILD_TRANSPARENT);
    EXPECT_EQ(page.at(12 + 1, 120 + 1), kGrey);
    EXPECT_NE(page.at(112 + 1, 120 + 1), kWhite);
    EXPECT_EQ(page.at(12 + 20, 120 + 30), RGB(0, 0, 128));

    HFONT font = platform::draw::CreateDialogFont("MS Sans Serif", 8);
    HFONT bold = platform::draw::CreateDialogFont("MS Sans Serif", 8, true);
    HGDIOBJ oldFont = SelectObject(page.dc(), font);
    SetBkMode(page.dc(), TRANSPARENT);
    SetTextColor(page.dc(), RGB(0, 0, 0));
    RECT line{210, 120, 512, 140};
    DrawText(page.dc(), "Détection du lecteur, Préparation, Installation de la mise à jour", -1, &line,
             DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(page.dc(), bold);
    RECT boldLine{210, 140, 512, 160};
    DrawText(page.dc(), "Mise à jour 3.00 — Retour à la version 2.10", -1, &boldLine, DT_SINGLELINE);
    SelectObject(page.dc(), font);
    RECT pane{210, 164, 210 + 313, 164 + 107};
    fill(page.dc(), pane, kWhite);
    InflateRect(&pane, -3, -2);
    DrawText(page.dc(),
             "Cliquer sur \"Mise à jour 3.00\" pour commencer.\r\nRecherche du lecteur sur le port COM1 à "
             "115200 bauds... Préparation du lecteur (étape 1), élément téléchargé à 45 %.",
             -1, &pane, DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX);
    RECT button{8, 236, 200, 262};
    DrawEdge(page.dc(), &button, EDGE_RAISED, BF_RECT | BF_MIDDLE | BF_ADJUST);
    DrawText(page.dc(), "&Quitter", -1, &button, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SelectObject(page.dc(), oldFont);
    DeleteObject(font);
    DeleteObject(bold);
    ImageList_Destroy(list);

    std::string path = drawtest::outputPath("sample.png");
    ASSERT_TRUE(platform::draw::savePng(page.bitmap(), path));
    std::ifstream in(path, std::ios::binary);
    char signature[8] = {};
    in.read(signature, 8);
    EXPECT_EQ(std::string(signature + 1, 3), "PNG");
    EXPECT_FALSE(platform::draw::savePng(page.bitmap(), "/nonexistent-folder/sample.png"));
}

} // namespace
