// CRect's operations that take more than a line.
#include "framework/Geometry.h"

#include <algorithm>
#include <utility>

// Compares, orders and combines rectangles by their four edges. Intersection and union read both
// inputs before they write the result into this object, so either input may be the object itself.
bool CRect::EqualRect(const RECT* r) const {
    return r && left == r->left && top == r->top && right == r->right && bottom == r->bottom;
}

void CRect::NormalizeRect() {
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
}

bool CRect::IntersectRect(const RECT* a, const RECT* b) {
    RECT out{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
             std::min(a->bottom, b->bottom)};
    // Rectangles that only touch share no area: spans 0 to 10 and 10 to 20 give left 10 and right
    // 10, so the result is empty.
    if (out.left >= out.right || out.top >= out.bottom) {
        SetRectEmpty();
        return false;
    }
    *static_cast<RECT*>(this) = out;
    return true;
}

bool CRect::UnionRect(const RECT* a, const RECT* b) {
    CRect ra(*a), rb(*b);
    if (ra.IsRectEmpty() && rb.IsRectEmpty()) {
        SetRectEmpty();
        return false;
    }
    // An empty side is ignored, so its coordinates can't stretch the result.
    if (ra.IsRectEmpty()) {
        *this = rb;
        return true;
    }
    if (rb.IsRectEmpty()) {
        *this = ra;
        return true;
    }
    SetRect(std::min(ra.left, rb.left), std::min(ra.top, rb.top), std::max(ra.right, rb.right),
            std::max(ra.bottom, rb.bottom));
    return true;
}
