// CStatic and CEdit: thin wrappers over the static and edit controls' messages.
#pragma once

#include "framework/CWnd.h"

class CStatic : public CWnd {
public:
    // Returns the bitmap shown before, or null. The swap does not delete it, so whoever owns that
    // handle still has to.
    HBITMAP SetBitmap(HBITMAP hBitmap) {
        return reinterpret_cast<HBITMAP>(
            SendMessage(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(hBitmap)));
    }
    HBITMAP GetBitmap() const { return reinterpret_cast<HBITMAP>(SendMessage(STM_GETIMAGE, IMAGE_BITMAP)); }
    HICON SetIcon(HICON hIcon) {
        return reinterpret_cast<HICON>(
            SendMessage(STM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(hIcon)));
    }
};

class CEdit : public CWnd {
public:
    // Positions go from the first selected character to just past the last. 0 and -1 select
    // everything, and the cast keeps a start of -1 intact, which clears the selection.
    void SetSel(int nStartChar, int nEndChar, BOOL bNoScroll = FALSE) {
        SendMessage(EM_SETSEL, static_cast<WPARAM>(nStartChar), nEndChar);
        // Setting the selection does not scroll by itself; this second message brings the caret
        // into view.
        if (!bNoScroll)
            SendMessage(EM_SCROLLCARET);
    }
    void GetSel(int& nStartChar, int& nEndChar) const {
        DWORD start = 0, end = 0;
        // The control writes both positions through these pointers. They must be DWORDs, hence the
        // locals rather than the caller's ints.
        SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        nStartChar = static_cast<int>(start);
        nEndChar = static_cast<int>(end);
    }
    void ReplaceSel(LPCSTR lpszNewText) {
        // The 0 makes the replacement one that cannot be undone. With nothing selected, the text
        // is inserted at the caret.
        SendMessage(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(lpszNewText));
    }
    int GetLineCount() const { return static_cast<int>(SendMessage(EM_GETLINECOUNT)); }
    int GetFirstVisibleLine() const { return static_cast<int>(SendMessage(EM_GETFIRSTVISIBLELINE)); }
    BOOL LineScroll(int nLines, int nChars = 0) {
        // The message takes characters first and lines second, the reverse of this method's
        // parameters.
        return static_cast<BOOL>(SendMessage(EM_LINESCROLL, nChars, nLines));
    }
    BOOL SetReadOnly(BOOL bReadOnly = TRUE) {
        return static_cast<BOOL>(SendMessage(EM_SETREADONLY, bReadOnly));
    }
    void Copy() { SendMessage(WM_COPY); }
};
