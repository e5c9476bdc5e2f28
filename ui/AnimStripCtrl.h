// An animation of equal frames cut from one wide bitmap, played by a timer of its own
// in a window it is attached to by subclassing: forward or backward, wrapping or
// bouncing at the ends, endlessly or for a number of loops, placed by one of nine
// alignments and drawn opaque on a background colour or through its mask.
#pragma once

#include "framework/Afx.h"

class CAnimStripCtrl : public CWnd {
public:
    CAnimStripCtrl();
    virtual ~CAnimStripCtrl();

    // Building the image list.
    BOOL CreateForBitmap(CBitmap* bitmap);
    void LoadStrip(UINT bitmapId, int frameWidth, COLORREF mask);
    void LoadStrip(LPCSTR bitmapName, int frameWidth, COLORREF mask);
    int AddBitmap(CBitmap* image, CBitmap* mask);
    int AddMaskedBitmap(CBitmap* image, COLORREF mask);
    int AddIcon(HICON icon);

    // Playing.
    BOOL Play();
    BOOL Stop();
    int SetFrame(int frame, BOOL redraw);
    int FrameCount();
    BOOL SizeToFrame();
    void Redraw();

    // Settings.
    void SetInterval(UINT milliseconds);
    UINT GetInterval() const { return m_nInterval; }
    void SetFirstFrame(int frame) { m_nFirstFrame = frame; }
    int GetFirstFrame() const { return m_nFirstFrame; }
    void SetLastFrame(int frame) { m_nLastFrame = frame; }
    int GetLastFrame() const { return m_nLastFrame; }
    void SetLoopLimit(int loops) { m_nLoopLimit = loops; }
    int GetLoopLimit() const { return m_nLoopLimit; }
    void SetReverse(BOOL reverse) { m_bReverse = reverse; }
    BOOL GetReverse() const { return m_bReverse; }
    void SetBounce(BOOL bounce) { m_bBounce = bounce; }
    BOOL GetBounce() const { return m_bBounce; }
    void SetAlignment(int alignment);
    int GetAlignment() const { return m_nAlignment; }
    void SetBkColour(COLORREF colour);
    COLORREF GetBkColour() const { return m_crBkColour; }
    BOOL SetTransparent(BOOL transparent);
    BOOL IsTransparent() const { return m_bTransparent; }

    // For tests and the dialog: the frame the next draw shows, and the loops counted.
    int GetCurrentFrame() const { return m_nCurrentFrame; }
    int GetLoopCount() const { return m_nLoopCount; }
    BOOL IsPlaying() const { return m_bPlaying; }

    static constexpr UINT_PTR FRAME_TIMER = 123;

protected:
    void DrawCurrentFrame(CDC* dc);
    void DrawFrameAt(CDC* dc, const CRect& rect);
    void FillBackground(CDC* dc);
    void AdvanceFrame();
    // Creates the list for a strip loaded from the resources; false leaves it without one.
    void LoadStripBitmap(CBitmap& bitmap, int frameWidth, COLORREF mask, bool giveColour);
    // The off-screen canvas of the frame's size, made at the first draw and kept.
    BOOL PrepareCanvas(CDC* dc, CSize size);
    void ReleaseCanvas();

    afx_msg void OnPaint();
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()

    CImageList m_ImageList;
    UINT m_nInterval;
    int m_nFirstFrame;
    int m_nLastFrame;
    int m_nLoopLimit;
    int m_nLoopCount;
    BOOL m_bReverse;
    int m_nCurrentFrame;
    int m_nPlayStartFrame;
    BOOL m_bPlaying;
    int m_nAlignment;
    int m_nFrameWidth;
    int m_nFrameHeight;
    BOOL m_bBounce;
    COLORREF m_crBkColour;
    BOOL m_bTransparent;

    // Frames are composed here; kept from tick to tick so that a tick allocates nothing.
    CDC m_dcCanvas;
    CBitmap m_bmpCanvas;
    HGDIOBJ m_hOldCanvasBitmap; // the canvas context's own bitmap, put back before it goes
    CSize m_sizeCanvas;
};
