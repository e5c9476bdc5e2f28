// Fonts and text: the dialog font (8-point "MS Sans Serif") and the other faces the tool
// names are drawn with a free sans-serif found through fontconfig (Liberation Sans) and
// rasterised by FreeType at 96 dpi. Strings are UTF-8, the platform's ANSI code page; a
// byte that is not valid UTF-8 is taken as Latin-1, so no character is lost.
#pragma once

#include "kernel/Types.h"

#include <cstddef>
#include <string_view>
#include <vector>

#define LF_FACESIZE 32

#define FW_DONTCARE 0
#define FW_NORMAL 400
#define FW_BOLD 700

#define DEFAULT_CHARSET 1
#define ANSI_CHARSET 0
#define OUT_DEFAULT_PRECIS 0
#define CLIP_DEFAULT_PRECIS 0
#define DEFAULT_QUALITY 0
#define NONANTIALIASED_QUALITY 3
#define ANTIALIASED_QUALITY 4
#define DEFAULT_PITCH 0
#define VARIABLE_PITCH 2
#define FF_DONTCARE 0x00
#define FF_SWISS 0x20

struct LOGFONTA {
    LONG lfHeight; // < 0: character (em) height in pixels; > 0: cell height; 0: default
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    CHAR lfFaceName[LF_FACESIZE];
};
using LOGFONT = LOGFONTA;
using LPLOGFONTA = LOGFONTA*;

struct TEXTMETRICA {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    BYTE tmFirstChar;
    BYTE tmLastChar;
    BYTE tmDefaultChar;
    BYTE tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
};
using TEXTMETRIC = TEXTMETRICA;
using LPTEXTMETRICA = TEXTMETRICA*;

// DrawText formats.
#define DT_TOP 0x00000000u
#define DT_LEFT 0x00000000u
#define DT_CENTER 0x00000001u
#define DT_RIGHT 0x00000002u
#define DT_VCENTER 0x00000004u
#define DT_BOTTOM 0x00000008u
#define DT_WORDBREAK 0x00000010u
#define DT_SINGLELINE 0x00000020u
#define DT_EXPANDTABS 0x00000040u
#define DT_NOCLIP 0x00000100u
#define DT_CALCRECT 0x00000400u
#define DT_NOPREFIX 0x00000800u
#define DT_EDITCONTROL 0x00002000u
#define DT_HIDEPREFIX 0x00100000u

HFONT CreateFontIndirectA(const LOGFONTA* font);
HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                  DWORD quality, DWORD pitchAndFamily, LPCSTR faceName);
#define CreateFontIndirect CreateFontIndirectA
#define CreateFont CreateFontA

// Lays the text out in `rect` and draws it with the selected font, text colour and (when
// the background mode is OPAQUE) background colour. "&x" underlines x and "&&" is one "&"
// unless DT_NOPREFIX. DT_VCENTER and DT_BOTTOM apply to a single line. DT_WORDBREAK breaks
// lines at spaces; a word wider than the rectangle stays whole, unless DT_EDITCONTROL,
// which breaks it between characters. With DT_CALCRECT nothing is drawn: the rectangle's
// right and bottom are set to fit the text. Returns the height of the text, 0 on failure.
int DrawTextA(HDC hdc, LPCSTR text, int count, LPRECT rect, UINT format);
#define DrawText DrawTextA
BOOL TextOutA(HDC hdc, int x, int y, LPCSTR text, int count);
#define TextOut TextOutA
BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR text, int count, LPSIZE size);
#define GetTextExtentPoint32 GetTextExtentPoint32A
BOOL GetTextMetricsA(HDC hdc, LPTEXTMETRICA metrics);
#define GetTextMetrics GetTextMetricsA

namespace platform::draw {

// The font a dialog template names, made at 96 dpi: CreateDialogFont("MS Sans Serif", 8).
HFONT CreateDialogFont(std::string_view faceName, int pointSize, bool bold = false);

// The dialog base units of a font, as the dialog manager computes them: cx is the average
// width of the letters A-Z and a-z, rounded; cy is the font's cell height. One horizontal
// dialog unit is cx / 4 pixels, one vertical unit cy / 8 pixels.
SIZE dialogBaseUnits(HFONT font);

// One laid-out line of text: the byte range it shows (without the line end or the spaces
// a word break swallowed) and its width in pixels.
struct TextLine {
    std::size_t begin = 0;
    std::size_t end = 0;
    int width = 0;
};

// Splits text into lines as DrawText does for the given width and DT_ flags (DT_SINGLELINE,
// DT_WORDBREAK, DT_EDITCONTROL, DT_EXPANDTABS, DT_NOPREFIX); the multiline edit control
// uses it to place its caret and scroll. Line height is the font's tmHeight.
std::vector<TextLine> layoutText(HFONT font, std::string_view text, int width, UINT format);

// The width in pixels of a piece of text in a font, with no prefix processing.
int textWidth(HFONT font, std::string_view text);

} // namespace platform::draw
