// The rectangle helpers of the platform, and MulDiv.
#include "Objects.h"

#include <cmath>

using namespace platform::draw;

// Plain arithmetic on caller-owned rectangles, with no shared state. Right and bottom edges lie
// outside a rectangle, and one whose edges meet or cross counts as empty. The functions that write
// a rectangle return FALSE on a null pointer and leave the destination alone. Coordinates are
// stored as given, never sorted.
BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom) {
    if (!rect)
        return FALSE;
    *rect = RECT{left, top, right, bottom};
    return TRUE;
}

BOOL SetRectEmpty(LPRECT rect) {
    return SetRect(rect, 0, 0, 0, 0);
}

BOOL CopyRect(LPRECT dest, const RECT* source) {
    if (!dest || !source)
        return FALSE;
    *dest = *source;
    return TRUE;
}

BOOL IsRectEmpty(const RECT* rect) {
    return !rect || rect->right <= rect->left || rect->bottom <= rect->top;
}

// Negative amounts shrink, and may cross the edges: 0 to 3 shrunk by 2 becomes 2 to 1, which
// IsRectEmpty reports as empty.
BOOL InflateRect(LPRECT rect, int dx, int dy) {
    if (!rect)
        return FALSE;
    rect->left -= dx;
    rect->top -= dy;
    rect->right += dx;
    rect->bottom += dy;
    return TRUE;
}

BOOL OffsetRect(LPRECT rect, int dx, int dy) {
    if (!rect)
        return FALSE;
    rect->left += dx;
    rect->right += dx;
    rect->top += dy;
    rect->bottom += dy;
    return TRUE;
}

BOOL IntersectRect(LPRECT dest, const RECT* a, const RECT* b) {
    if (!dest || !a || !b)
        return FALSE;
    RECT out;
    bool meet = intersect(*a, *b, out);
    *dest = out;
    // FALSE here also means the destination was overwritten with zeros, unlike the FALSE for a
    // null pointer.
    return meet ? TRUE : FALSE;
}

BOOL UnionRect(LPRECT dest, const RECT* a, const RECT* b) {
    if (!dest || !a || !b)
        return FALSE;
    bool emptyA = IsRectEmpty(a), emptyB = IsRectEmpty(b);
    if (emptyA && emptyB) {
        *dest = RECT{0, 0, 0, 0};
        return FALSE;
    }
    // An empty rectangle must not stretch the union: {0,0,0,0} with {10,10,20,20} gives the second
    // one, not {0,0,20,20}.
    if (emptyA) {
        *dest = *b;
        return TRUE;
    }
    if (emptyB) {
        *dest = *a;
        return TRUE;
    }
    *dest = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                 std::max(a->bottom, b->bottom)};
    return TRUE;
}

// The half-open test gives a point on the border between two adjoining rectangles to just one of
// them.
BOOL PtInRect(const RECT* rect, POINT p) {
    return rect && p.x >= rect->left && p.x < rect->right && p.y >= rect->top && p.y < rect->bottom;
}

BOOL EqualRect(const RECT* a, const RECT* b) {
    return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

int MulDiv(int number, int numerator, int denominator) {
    if (denominator == 0)
        return -1;
    // Rounded half away from zero, as the platform does.
    long long product = static_cast<long long>(number) * numerator;
    // Adding half the divisor before dividing rounds to nearest: 7 * 1 / 2 gives (7 + 1) / 2 = 4,
    // and -7 gives -4. The sign is put back afterwards because integer division truncates towards
    // zero.
    long long half = std::llabs(static_cast<long long>(denominator)) / 2;
    bool negative = (product < 0) != (denominator < 0);
    long long q = (std::llabs(product) + half) / std::llabs(static_cast<long long>(denominator));
    long long result = negative ? -q : q;
    if (result > INT32_MAX || result < INT32_MIN)
        return -1;
    return static_cast<int>(result);
}
