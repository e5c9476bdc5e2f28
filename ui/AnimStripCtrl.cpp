// The animated image-strip control.
#include "ui/AnimStripCtrl.h"

#include <cmath>
#include <cstdlib>

namespace {

// ILC_MASK with a colour flag of 16 to the power of the bitmap's planes.
UINT MaskedListFlags(const BITMAP& description) {
    // With one plane the power is 16, the value of ILC_COLOR16. The mask flag is needed for lists
    // that are filled with a mask or a mask colour.
    return ILC_MASK | static_cast<UINT>(std::pow(16.0, description.bmPlanes));
}

} // namespace

BEGIN_MESSAGE_MAP(CAnimStripCtrl, CWnd)
ON_WM_PAINT()
ON_WM_TIMER()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CAnimStripCtrl::CAnimStripCtrl()
    : m_nInterval(500), m_nFirstFrame(0), m_nLastFrame(-1), m_nLoopLimit(-1), m_nLoopCount(0),
      m_bReverse(FALSE), m_nCurrentFrame(0), m_nPlayStartFrame(0), m_bPlaying(FALSE), m_nAlignment(4),
      m_nFrameWidth(0), m_nFrameHeight(0), m_bBounce(FALSE), m_crBkColour(GetSysColor(COLOR_BTNFACE)),
      m_bTransparent(FALSE), m_hOldCanvasBitmap(nullptr), m_sizeCanvas(0, 0) {}

// The canvas goes first, so that its bitmap is out of the device context before the members are
// destroyed.
CAnimStripCtrl::~CAnimStripCtrl() {
    ReleaseCanvas();
    m_ImageList.DeleteImageList();
}

// Makes an empty list whose frames have the size of the whole bitmap. The bitmap only serves as a
// measure; frames have to be added afterwards with the Add methods.
BOOL CAnimStripCtrl::CreateForBitmap(CBitmap* bitmap) {
    BITMAP description;
    if (!bitmap || !bitmap->GetSafeHandle() || !bitmap->GetObject(sizeof description, &description))
        return FALSE;
    m_nFrameWidth = description.bmWidth;
    m_nFrameHeight = description.bmHeight;
    m_ImageList.DeleteImageList();
    BOOL created = m_ImageList.Create(m_nFrameWidth, m_nFrameHeight, MaskedListFlags(description), 0, 2);
    m_ImageList.SetBkColor(m_crBkColour);
    return created;
}

// Replaces the list with the frames of one strip. The image list cuts the bitmap by the frame
// width: 504 pixels at 84 each give 6 frames. The old list is dropped first, so after a failed
// load the control has no frames and draws none. The bitmap is deleted in every case, which is
// fine for the list because it keeps its own copy of the pixels.
void CAnimStripCtrl::LoadStripBitmap(CBitmap& bitmap, int frameWidth, COLORREF mask, bool giveColour) {
    m_ImageList.DeleteImageList();
    BITMAP description;
    if (bitmap.GetSafeHandle() && bitmap.GetObject(sizeof description, &description)) {
        m_nFrameWidth = frameWidth;
        m_nFrameHeight = description.bmHeight;
        if (m_ImageList.Create(m_nFrameWidth, m_nFrameHeight, MaskedListFlags(description), 100, 2)) {
            m_ImageList.Add(&bitmap, mask);
            if (giveColour)
                m_ImageList.SetBkColor(m_crBkColour);
        }
    }
    bitmap.DeleteObject();
}

void CAnimStripCtrl::LoadStrip(UINT bitmapId, int frameWidth, COLORREF mask) {
    CBitmap bitmap;
    bitmap.LoadBitmap(MAKEINTRESOURCE(LOWORD(bitmapId)));
    LoadStripBitmap(bitmap, frameWidth, mask, true);
}

// Unlike the overload by number, this one doesn't give the list the control's background colour. A
// new list has none, so masked pixels let the background show through until SetBkColour is called.
void CAnimStripCtrl::LoadStrip(LPCSTR bitmapName, int frameWidth, COLORREF mask) {
    CBitmap bitmap;
    bitmap.LoadBitmap(bitmapName);
    LoadStripBitmap(bitmap, frameWidth, mask, false);
}

int CAnimStripCtrl::AddBitmap(CBitmap* image, CBitmap* mask) {
    return m_ImageList.Add(image, mask);
}

int CAnimStripCtrl::AddMaskedBitmap(CBitmap* image, COLORREF mask) {
    return m_ImageList.Add(image, mask);
}

int CAnimStripCtrl::AddIcon(HICON icon) {
    return m_ImageList.Add(icon);
}

// Plays on from the current frame, without rewinding, and remembers it as the mark for counting
// loops. The loop count restarts at zero, also when a setter calls this to restart a running
// animation.
BOOL CAnimStripCtrl::Play() {
    m_nLoopCount = 0;
    m_nPlayStartFrame = m_nCurrentFrame;
    if (m_bPlaying)
        Stop();
    UINT_PTR result = SetTimer(FRAME_TIMER, m_nInterval, nullptr);
    m_bPlaying = TRUE;
    return result != 0;
}

BOOL CAnimStripCtrl::Stop() {
    BOOL result = KillTimer(FRAME_TIMER);
    m_bPlaying = FALSE;
    return result;
}

// The frame number is stored unchecked; the caller keeps it in range. A redraw paints only the
// frame's own rectangle and leaves the background around it alone.
int CAnimStripCtrl::SetFrame(int frame, BOOL redraw) {
    int previous = m_nCurrentFrame;
    m_nCurrentFrame = frame;
    if (redraw && GetSafeHwnd()) {
        CClientDC dc(this);
        DrawCurrentFrame(&dc);
    }
    return previous;
}

int CAnimStripCtrl::FrameCount() {
    return m_ImageList.GetSafeHandle() ? m_ImageList.GetImageCount() : 0;
}

BOOL CAnimStripCtrl::SizeToFrame() {
    // SWP_NOMOVE makes the two zeros for the position irrelevant; only the size changes.
    return SetWindowPos(nullptr, 0, 0, m_nFrameWidth, m_nFrameHeight, SWP_NOMOVE | SWP_NOZORDER);
}

void CAnimStripCtrl::Redraw() {
    if (!GetSafeHwnd())
        return;
    CClientDC dc(this);
    FillBackground(&dc);
    DrawCurrentFrame(&dc);
}

void CAnimStripCtrl::SetInterval(UINT milliseconds) {
    m_nInterval = milliseconds;
    if (m_bPlaying) {
        Stop();
        Play();
    }
}

// The timer repaints only the frame's rectangle, so the background must be filled here or the
// frame would stay visible at its old place.
void CAnimStripCtrl::SetAlignment(int alignment) {
    m_nAlignment = alignment;
    if (m_bPlaying) {
        Stop();
        if (GetSafeHwnd()) {
            CClientDC dc(this);
            FillBackground(&dc);
        }
        Play();
    } else {
        Redraw();
    }
}

void CAnimStripCtrl::SetBkColour(COLORREF colour) {
    m_crBkColour = colour;
    m_ImageList.SetBkColor(colour);
    Redraw();
}

// The result tells whether a running animation was restarted. When nothing is playing it is FALSE,
// but the new setting is stored all the same.
BOOL CAnimStripCtrl::SetTransparent(BOOL transparent) {
    m_bTransparent = transparent;
    if (!m_bPlaying)
        return FALSE;
    Stop();
    return Play();
}

// Steps one frame and handles the ends of the range. A last frame of -1, or one past the list,
// means the final image when going forward. Without bounce the number jumps to the other end. With
// bounce it stays on the end frame and turns round, so end frames are shown twice: frames 0 to 2
// play as 0, 1, 2, 2, 1, 0, 0, 1.
void CAnimStripCtrl::AdvanceFrame() {
    const int count = FrameCount();
    if (!m_bReverse) {
        ++m_nCurrentFrame;
        const int end = (m_nLastFrame == -1 || m_nLastFrame > count - 1) ? count - 1 : m_nLastFrame;
        if (m_nCurrentFrame <= end)
            return;
        if (m_bBounce) {
            m_nCurrentFrame = end;
            m_bReverse = TRUE;
        } else {
            m_nCurrentFrame = m_nFirstFrame > 0 ? m_nFirstFrame : 0;
        }
    } else {
        --m_nCurrentFrame;
        if (m_nCurrentFrame >= m_nFirstFrame)
            return;
        if (m_bBounce) {
            m_nCurrentFrame = m_nFirstFrame;
            m_bReverse = FALSE;
        } else {
            m_nCurrentFrame = m_nLastFrame == -1 ? count - 1 : std::abs(m_nLastFrame);
        }
    }
}

void CAnimStripCtrl::OnTimer(UINT_PTR id) {
    if (id == FRAME_TIMER) {
        CClientDC dc(this);
        // Drawing comes before stepping, so m_nCurrentFrame is the next frame to show. With 6
        // frames, a start at 0 and a limit of 1, the sixth tick draws frame 5, steps to 0, counts
        // one loop and stops, leaving frame 5 on screen. A negative limit never stops it.
        DrawCurrentFrame(&dc);
        AdvanceFrame();
        if (m_nCurrentFrame == m_nPlayStartFrame)
            ++m_nLoopCount;
    }
    Default();
    if (m_nLoopLimit >= 0 && m_nLoopCount >= m_nLoopLimit)
        Stop();
}

void CAnimStripCtrl::DrawCurrentFrame(CDC* dc) {
    if (!dc)
        return;
    CRect client;
    GetClientRect(&client);
    const int cx = client.left + (client.right - client.left) / 2;
    const int cy = client.top + (client.bottom - client.top) / 2;
    const int w = m_nFrameWidth;
    const int h = m_nFrameHeight;
    int x = 0;
    int y = 0;
    // The values 0 to 8 run through a 3 x 3 grid, row by row from the top left; others fall back
    // to the top left. In a 100 x 60 client area an 84 x 40 frame goes to (8, 10) with alignment 4
    // and to (16, 20) with 8.
    switch (m_nAlignment) {
    case 1:
        x = cx - w / 2;
        y = 0;
        break;
    case 2:
        x = client.right - w;
        y = 0;
        break;
    case 3:
        x = 0;
        y = cy - h / 2;
        break;
    case 4:
        x = cx - w / 2;
        y = cy - h / 2;
        break;
    case 5:
        x = client.right - w;
        y = cy - h / 2;
        break;
    case 6:
        x = 0;
        y = client.bottom - h;
        break;
    case 7:
        x = cx - w / 2;
        y = client.bottom - h;
        break;
    case 8:
        x = client.right - w;
        y = client.bottom - h;
        break;
    default:
        break;
    }
    if (FrameCount() == 0)
        return;
    DrawFrameAt(dc, CRect(x, y, x + w, y + h));
}

void CAnimStripCtrl::DrawFrameAt(CDC* dc, const CRect& rect) {
    // Composed off screen over what the control shows, then put back in one blit.
    if (!PrepareCanvas(dc, rect.Size()))
        return;
    // The canvas is reused from frame to frame, so it must first take over what is on screen;
    // otherwise the masked pixels would show remains of the last drawing.
    m_dcCanvas.BitBlt(0, 0, rect.Width(), rect.Height(), dc, rect.left, rect.top, SRCCOPY);
    m_ImageList.Draw(&m_dcCanvas, m_nCurrentFrame, CPoint(0, 0),
                     m_bTransparent ? ILD_TRANSPARENT : ILD_NORMAL);
    dc->BitBlt(rect.left, rect.top, rect.Width(), rect.Height(), &m_dcCanvas, 0, 0, SRCCOPY);
}

BOOL CAnimStripCtrl::PrepareCanvas(CDC* dc, CSize size) {
    if (size.cx <= 0 || size.cy <= 0)
        return FALSE;
    // Frames of the same size reuse the canvas, so a running animation doesn't create GDI objects
    // at each tick.
    if (m_dcCanvas.GetSafeHdc() && size == m_sizeCanvas)
        return TRUE;
    ReleaseCanvas();
    if (!m_dcCanvas.CreateCompatibleDC(dc) || !m_bmpCanvas.CreateCompatibleBitmap(dc, size.cx, size.cy)) {
        ReleaseCanvas();
        return FALSE;
    }
    // The bitmap that came with the device context is kept, because it has to be selected back
    // before ours can be deleted.
    m_hOldCanvasBitmap = ::SelectObject(m_dcCanvas.GetSafeHdc(), m_bmpCanvas.GetSafeHandle());
    m_sizeCanvas = size;
    return TRUE;
}

// The order matters: GDI won't delete a bitmap that is still selected into a device context. It
// also copes with a half-built canvas, which is how PrepareCanvas cleans up after a failure.
void CAnimStripCtrl::ReleaseCanvas() {
    if (m_dcCanvas.GetSafeHdc() && m_hOldCanvasBitmap)
        ::SelectObject(m_dcCanvas.GetSafeHdc(), m_hOldCanvasBitmap);
    m_hOldCanvasBitmap = nullptr;
    m_bmpCanvas.DeleteObject();
    m_dcCanvas.DeleteDC();
    m_sizeCanvas = CSize(0, 0);
}

// Does nothing in transparent mode, where whatever lies under the control is to stay visible.
void CAnimStripCtrl::FillBackground(CDC* dc) {
    if (!dc || m_bTransparent)
        return;
    CBrush brush(m_crBkColour);
    CBrush* previous = dc->SelectObject(&brush);
    CRect client;
    GetClientRect(&client);
    dc->FillRect(&client, &brush);
    // The brush has to leave the device context before it is deleted.
    dc->SelectObject(previous);
    brush.DeleteObject();
}

void CAnimStripCtrl::OnPaint() {
    CPaintDC dc(this);
    FillBackground(&dc);
    DrawCurrentFrame(&dc);
}

BOOL CAnimStripCtrl::OnEraseBkgnd(CDC*) {
    // Tells Windows that the background is done. OnPaint fills it instead, which spares a separate
    // erase that would flicker.
    return TRUE;
}
