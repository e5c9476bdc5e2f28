// The accessibility thread's view of the windows: the latest snapshot of each, and what
// changed with each batch of snapshots, as assistive technology is told it. It knows
// nothing of ATK: the bridge turns its changes into signals, the tests read them.
#pragma once

#include "accessibility/SnapshotStore.h"

#include <map>
#include <string>
#include <vector>

namespace platform::accessibility {

enum class ChangeKind {
    WindowCreated,   // a top-level window became shown: a child of the application
    WindowDestroyed, // ... stopped being shown, or went
    WindowActivated,
    WindowDeactivated,
    ChildAdded, // a control of a shown window appeared (index among the shown)
    ChildRemoved,
    NameChanged,
    DescriptionChanged,
    RoleChanged,
    StateChanged, // `state` turned `on` or off
    TextInserted, // `text` at character `offset`
    TextRemoved,
    CaretMoved, // to character `offset`
    BoundsChanged,
    FocusMoved, // the window now has the keyboard focus
};

struct Change {
    ChangeKind kind = ChangeKind::NameChanged;
    HWND hwnd = nullptr;
    HWND parent = nullptr; // ChildAdded, ChildRemoved; null for top-level windows
    int index = 0;         // ChildAdded, ChildRemoved, WindowCreated, WindowDestroyed
    State state{};
    bool on = false;
    int offset = 0;
    std::string text;
};

const char* changeName(ChangeKind kind);
// One line per change, for tests and logs: "text-inserted 0x12 @42 \"...\"".
std::string describe(const Change& change);

class AccessibleTree {
public:
    // Takes a batch in; appends to `changes` what it changed, in the batch's order.
    // Windows gone stay readable until the next apply, so that the bridge can still
    // name what it announces as gone.
    void apply(std::vector<Update> batch, std::vector<Change>& changes);

    const Node* find(HWND hwnd) const;
    // Shown top-level windows, oldest first.
    std::vector<HWND> topLevels() const;
    // Shown children of a window, in window order.
    std::vector<HWND> children(HWND hwnd) const;
    // Where a window stands among its parent's shown children (or the top-level
    // windows), -1 when it is not shown.
    int indexInParent(HWND hwnd) const;
    // Shown: in the tree, visible, and its parents too.
    bool exposed(HWND hwnd) const;

private:
    std::map<HWND, Node> m_nodes;
    std::map<HWND, Node> m_retired;
    // Top-level windows in the order they first came.
    std::vector<HWND> m_order;
};

// Character offsets of UTF-8 text.
int characterCount(const std::string& utf8);
std::size_t byteOffsetOf(const std::string& utf8, int characters);

} // namespace platform::accessibility
