// The framework's drawing classes: CString, the geometry classes, and the ownership rules
// of CGdiObject and CDC.
#include "DrawTestSupport.h"

#include "framework/CDC.h"
#include "framework/CImageList.h"
#include "framework/CString.h"
#include "framework/Geometry.h"

namespace {

TEST(CStringTest, FormatsConcatenatesComparesAndCuts) {
    CString s;
    // The result takes 35 bytes: 33 characters, plus one extra byte each for "à" and "é".
    s.Format("Port COM%d à %ld bauds: %s\r\n", 1, 115200L, "échec");
    EXPECT_STREQ(s, "Port COM1 à 115200 bauds: échec\r\n");
    EXPECT_EQ(s.GetLength(), 35) << "a length in bytes: each accent takes two";

    CString long1;
    long1.Format("%s", std::string(1000, 'x').c_str());
    EXPECT_EQ(long1.GetLength(), 1000) << "no fixed buffer";

    CString a("Mise à jour"), b = a + " 3.00";
    EXPECT_TRUE(b == "Mise à jour 3.00");
    EXPECT_TRUE("Mise à jour 3.00" == b);
    EXPECT_TRUE(a != b);
    // The shorter string sorts first here because it is a prefix of the longer one.
    EXPECT_TRUE(a < b);
    b += '!';
    b += CString(" ok");
    EXPECT_EQ(b, CString("Mise à jour 3.00! ok"));
    EXPECT_EQ(CString("QUITTER").CompareNoCase("quitter"), 0);
    EXPECT_LT(CString("a").Compare("b"), 0);

    CString path("C:\\WINDOWS\\galss.ini");
    int slash = path.ReverseFind('\\');
    // The last backslash is at index 10, so Left(10) stops before it and Mid(11) starts just after
    // it.
    EXPECT_EQ(path.Left(slash), "C:\\WINDOWS");
    EXPECT_EQ(path.Mid(slash + 1), "galss.ini");
    EXPECT_EQ(path.Right(3), "ini");
    EXPECT_EQ(path.Mid(50), "") << "out of range is clamped, not a crash";
    EXPECT_EQ(path.Left(-2), "");
    EXPECT_EQ(path.Find("galss"), 11);
    EXPECT_EQ(path.Find('z'), -1);
    // Replace edits the string in place and returns how many replacements it made, here one for
    // each backslash.
    EXPECT_EQ(path.Replace("\\", "/"), 2);
    EXPECT_EQ(path, "C:/WINDOWS/galss.ini");

    CString buffer;
    std::snprintf(buffer.GetBuffer(64), 64, "%s", "texte");
    // Writing through the raw pointer bypasses the string's own length. ReleaseBuffer without an
    // argument measures up to the terminator, so it has to come before GetLength.
    buffer.ReleaseBuffer();
    EXPECT_EQ(buffer.GetLength(), 5);
    EXPECT_EQ(CString("  x ").Trim(), "x");
    EXPECT_EQ(CString(static_cast<LPCSTR>(nullptr)), "");
}

TEST(Geometry, RectanglesPointsAndSizes) {
    CRect r(10, 20, 110, 70);
    EXPECT_EQ(r.Width(), 100);
    EXPECT_EQ(r.Height(), 50);
    EXPECT_EQ(r.CenterPoint(), CPoint(60, 45));
    EXPECT_TRUE(r.PtInRect(CPoint(10, 20)));
    EXPECT_FALSE(r.PtInRect(CPoint(110, 20))) << "right and bottom are outside";
    CRect moved = r + CPoint(5, -5);
    EXPECT_EQ(moved, CRect(15, 15, 115, 65));
    CRect both;
    EXPECT_TRUE(both.IntersectRect(&r, &moved));
    // Intersection takes the larger left and top and the smaller right and bottom: (10,20,110,70)
    // with (15,15,115,65) gives (15,20,110,65).
    EXPECT_EQ(both, CRect(15, 20, 110, 65));
    EXPECT_FALSE(both.IntersectRect(&r, CRect(200, 200, 300, 300)));
    // A failed intersection zeroes the destination, so the previous result does not linger in it.
    EXPECT_TRUE(both.IsRectNull());
    r.DeflateRect(2, 3);
    // Each side moves inwards, so the width shrinks by twice the argument: 100 becomes 96, and the
    // height goes from 50 to 44.
    EXPECT_EQ(r, CRect(12, 23, 108, 67));
    EXPECT_EQ(CRect(CPoint(1, 2), CSize(3, 4)), CRect(1, 2, 4, 6));
    // The low half holds -3 as 0xFFFD; read without its sign it would come out as 65533.
    EXPECT_EQ(CPoint(static_cast<LPARAM>(MAKELPARAM(-3, 7))), CPoint(-3, 7)) << "signed halves";
    // Checks that the conversion to a plain RECT pointer compiles. The temporary dies with this
    // statement, so the pointer is never read.
    RECT* plain = CRect(1, 2, 3, 4);
    (void)plain;
}

TEST(GdiClasses, OwnersDeleteTheirHandlesAndFromHandleFindsThem) {
    HBITMAP handle = nullptr;
    {
        CBitmap bitmap;
        ASSERT_TRUE(bitmap.LoadBitmap(131));
        EXPECT_EQ(bitmap.GetSize(), CSize(4, 3));
        // Copies the handle value out without giving up ownership, so it can be queried after the
        // destructor has run.
        handle = bitmap;
        EXPECT_EQ(CBitmap::FromHandle(handle), &bitmap);
        EXPECT_FALSE(bitmap.LoadBitmap("miseAjourU")) << "a loaded bitmap is not silently replaced";
    }
    EXPECT_EQ(GetObjectType(handle), 0u) << "deleted with its owner";

    CBitmap missing;
    EXPECT_FALSE(missing.LoadBitmap("nothing"));
    EXPECT_EQ(missing.m_hObject, nullptr);

    // A wrapper for a handle owned elsewhere never deletes it.
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    CBrush* temporary = CBrush::FromHandle(brush);
    EXPECT_EQ(CBrush::FromHandle(brush), temporary);
    // Destroys the temporary wrapper, so the pointer above must not be used afterwards; the brush
    // survives and is still ours to delete.
    CGdiObject::DeleteTempMap();
    EXPECT_EQ(GetObjectType(brush), static_cast<DWORD>(OBJ_BRUSH));
    DeleteObject(brush);

    CDC screen;
    ASSERT_TRUE(screen.CreateCompatibleDC(nullptr));
    CBitmap canvas;
    ASSERT_TRUE(canvas.CreateCompatibleBitmap(&screen, 20, 10));
    CBitmap* original = screen.SelectObject(&canvas);
    ASSERT_NE(original, nullptr);
    screen.FillSolidRect(0, 0, 20, 10, RGB(0, 0, 255));
    screen.Draw3dRect(0, 0, 20, 10, RGB(255, 255, 255), RGB(0, 0, 0));
    EXPECT_EQ(screen.GetPixel(0, 0), RGB(255, 255, 255));
    EXPECT_EQ(screen.GetPixel(19, 0), RGB(0, 0, 0)) << "the far corners belong to bottom-right";
    EXPECT_EQ(screen.GetPixel(5, 5), RGB(0, 0, 255));
    EXPECT_EQ(CDC::FromHandle(screen.m_hDC), &screen);
    // The original bitmap goes back before the destructors run, since canvas is destroyed before
    // screen and must not still be selected then.
    EXPECT_EQ(screen.SelectObject(original), &canvas);

    CFont font;
    ASSERT_TRUE(font.CreatePointFont(80, "MS Sans Serif"));
    LOGFONT lf{};
    font.GetLogFont(&lf);
    // 80 is in tenths of a point: 8 points at 96 dots per inch is 8 * 96 / 72 = 10.67, rounded to
    // 11. The minus sign means character height, not cell height.
    EXPECT_EQ(lf.lfHeight, -11);
    CFont* before = screen.SelectObject(&font);
    // The line is taller than the 11 asked for because the extent measures the whole cell.
    EXPECT_EQ(screen.GetTextExtent(CString("Quitter")).cy, 13);
    screen.SelectObject(before);
}

TEST(GdiClasses, ImageListFromABitmapResource) {
    CImageList list;
    ASSERT_TRUE(list.Create(MAKEINTRESOURCE(200), 5, 2, RGB(255, 255, 255)));
    EXPECT_EQ(list.GetImageCount(), 4) << "20 pixels cut by 5";
    CImageList none;
    EXPECT_FALSE(none.Create(MAKEINTRESOURCE(999), 5, 2, RGB(255, 255, 255)));
    EXPECT_EQ(none.GetSafeHandle(), nullptr);
}

} // namespace
