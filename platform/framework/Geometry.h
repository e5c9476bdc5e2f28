// CPoint, CSize and CRect: the platform's POINT, SIZE and RECT with the framework's helpers.
// They add no data, so a CRect* may be passed wherever a RECT* is expected.
#pragma once

#include "kernel/Types.h"

// Extends the plain point, size and rectangle structures with arithmetic, comparison and
// conversions through inheritance. Compound operators change the object in place, while the binary
// CRect operators apply the compound form to a copy. Rectangles are half-open: left and top belong
// to the area, right and bottom lie just past it. The constructors and offset methods take edges
// as given and do not reorder them.
class CSize;

class CPoint : public POINT {
public:
    CPoint() : POINT{0, 0} {}
    CPoint(int x, int y) : POINT{x, y} {}
    CPoint(POINT p) : POINT(p) {}
    // Explicit, so that a SIZE does not silently become a position in a call that expects a point.
    explicit CPoint(SIZE s) : POINT{s.cx, s.cy} {}
    // From the packed coordinates of a mouse message's lParam (signed 16-bit halves).
    explicit CPoint(LPARAM packed)
        : POINT{static_cast<SHORT>(LOWORD(packed)), static_cast<SHORT>(HIWORD(packed))} {}

    void Offset(int dx, int dy) { x += dx, y += dy; }
    void Offset(POINT p) { Offset(p.x, p.y); }
    bool operator==(POINT p) const { return x == p.x && y == p.y; }
    bool operator!=(POINT p) const { return !(*this == p); }
    CPoint& operator+=(POINT p) { return Offset(p), *this; }
    CPoint& operator-=(POINT p) { return Offset(-p.x, -p.y), *this; }
    CPoint operator+(POINT p) const { return {x + p.x, y + p.y}; }
    CPoint operator-(POINT p) const { return {x - p.x, y - p.y}; }
    CPoint operator-() const { return {-x, -y}; }
};

class CSize : public SIZE {
public:
    CSize() : SIZE{0, 0} {}
    CSize(int cx, int cy) : SIZE{cx, cy} {}
    CSize(SIZE s) : SIZE(s) {}
    explicit CSize(POINT p) : SIZE{p.x, p.y} {}

    bool operator==(SIZE s) const { return cx == s.cx && cy == s.cy; }
    bool operator!=(SIZE s) const { return !(*this == s); }
    CSize operator+(SIZE s) const { return {cx + s.cx, cy + s.cy}; }
    CSize operator-(SIZE s) const { return {cx - s.cx, cy - s.cy}; }
};

class CRect : public RECT {
public:
    CRect() : RECT{0, 0, 0, 0} {}
    CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
    CRect(const RECT& r) : RECT(r) {}
    // A null pointer gives the all-zero rectangle here, whereas CopyRect reads its pointer
    // unchecked and must be given a real one.
    CRect(const RECT* r) : RECT(r ? *r : RECT{0, 0, 0, 0}) {}
    // The size is added to the corner: (10, 20) with size 30 by 40 gives right 40 and bottom 60.
    CRect(POINT topLeft, SIZE size) : RECT{topLeft.x, topLeft.y, topLeft.x + size.cx, topLeft.y + size.cy} {}
    CRect(POINT topLeft, POINT bottomRight) : RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y} {}

    // Negative when right is less than left; the sign is kept, not corrected.
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    CSize Size() const { return {Width(), Height()}; }
    CPoint TopLeft() const { return {left, top}; }
    CPoint BottomRight() const { return {right, bottom}; }
    // Halving the distance rather than the sum keeps large coordinates from overflowing in left +
    // right. The division drops the fraction: edges 10 and 15 give 12.
    CPoint CenterPoint() const { return {left + (right - left) / 2, top + (bottom - top) / 2}; }

    // Tests for lack of area, not for zeros: (5, 5, 5, 9) is empty but IsRectNull is false for it.
    bool IsRectEmpty() const { return right <= left || bottom <= top; }
    bool IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    // With left 0 and right 10, x values 0 to 9 are inside and 10 is not, so adjoining rectangles
    // never both claim a point.
    bool PtInRect(POINT p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }

    void SetRect(int l, int t, int r, int b) { left = l, top = t, right = r, bottom = b; }
    void SetRectEmpty() { SetRect(0, 0, 0, 0); }
    void CopyRect(const RECT* r) { *static_cast<RECT*>(this) = *r; }
    bool EqualRect(const RECT* r) const;
    // Moves both opposite edges, so the width grows by twice dx: 10 to 20 with dx 3 becomes 7 to
    // 23, width 16.
    void InflateRect(int dx, int dy) { left -= dx, top -= dy, right += dx, bottom += dy; }
    void InflateRect(SIZE s) { InflateRect(s.cx, s.cy); }
    void DeflateRect(int dx, int dy) { InflateRect(-dx, -dy); }
    void DeflateRect(SIZE s) { InflateRect(-s.cx, -s.cy); }
    void OffsetRect(int dx, int dy) { left += dx, right += dx, top += dy, bottom += dy; }
    void OffsetRect(POINT p) { OffsetRect(p.x, p.y); }
    void OffsetRect(SIZE s) { OffsetRect(s.cx, s.cy); }
    void NormalizeRect();
    // Each returns whether the result is not empty; an empty result is all zeros.
    bool IntersectRect(const RECT* a, const RECT* b);
    bool UnionRect(const RECT* a, const RECT* b);

    // Exposes the object's own storage, so a callee writes straight into this rectangle and the
    // pointer lasts only as long as it does.
    operator LPRECT() { return this; }
    operator LPCRECT() const { return this; }
    bool operator==(const RECT& r) const { return EqualRect(&r); }
    bool operator!=(const RECT& r) const { return !EqualRect(&r); }
    CRect& operator+=(POINT p) { return OffsetRect(p), *this; }
    CRect& operator-=(POINT p) { return OffsetRect(-p.x, -p.y), *this; }
    CRect operator+(POINT p) const { return CRect(*this) += p; }
    CRect operator-(POINT p) const { return CRect(*this) -= p; }
    // This rectangle is both an operand and the destination, so IntersectRect must read its inputs
    // before it overwrites them; the same goes for UnionRect below.
    CRect& operator&=(const RECT& r) { return IntersectRect(this, &r), *this; }
    CRect& operator|=(const RECT& r) { return UnionRect(this, &r), *this; }
    CRect operator&(const RECT& r) const { return CRect(*this) &= r; }
    CRect operator|(const RECT& r) const { return CRect(*this) |= r; }
};
