/*
 * Keeps the last known state of the windows and turns a batch of snapshots into an ordered list of
 * changes. `apply` works in three steps: it notes how the batch's windows stand, puts the whole
 * batch in, then compares old with new. Whether a window is shown is worked out from the nodes on
 * demand, so the queries and the comparison share one rule. Offsets in reported changes count
 * characters, while nodes hold byte offsets, hence the UTF-8 helpers. There is no lock here: one
 * thread must own a tree.
 */
#include "accessibility/AccessibleTree.h"

#include <algorithm>
#include <cstdio>

namespace platform::accessibility {

namespace {

Change made(ChangeKind kind, HWND hwnd) {
    Change change;
    change.kind = kind;
    change.hwnd = hwnd;
    return change;
}

Change withText(ChangeKind kind, HWND hwnd, int offset, std::string text) {
    Change change = made(kind, hwnd);
    change.offset = offset;
    change.text = std::move(text);
    return change;
}

Change inParent(ChangeKind kind, HWND hwnd, HWND parent, int index) {
    Change change = made(kind, hwnd);
    change.parent = parent;
    change.index = index;
    return change;
}

// `bit` must be a single State bit, since the change carries one state and one direction.
Change stateChange(HWND hwnd, std::uint32_t bit, bool on) {
    Change change = made(ChangeKind::StateChanged, hwnd);
    change.state = static_cast<State>(bit);
    change.on = on;
    return change;
}

bool isWindowRole(Role role) {
    return role == Role::Frame || role == Role::Dialog || role == Role::Alert;
}

bool hasText(Role role) {
    return role == Role::Label || role == Role::Text;
}

// Offsets are in characters of the text as it stands when the change is applied. "ab" to "abcd"
// gives an insertion of "cd" at 2; the reverse gives a removal of "cd" at 2. An empty text is a
// prefix of anything, so filling or clearing a field also takes one of the two prefix branches, at
// offset 0.
void diffText(const Node& before, const Node& after, std::vector<Change>& changes) {
    const std::string& a = before.text;
    const std::string& b = after.text;
    if (a == b)
        return;
    // The log only grows: said as the part added.
    if (b.compare(0, a.size(), a) == 0) {
        changes.push_back(
            withText(ChangeKind::TextInserted, after.hwnd, characterCount(a), b.substr(a.size())));
        return;
    }
    if (a.compare(0, b.size(), b) == 0) {
        changes.push_back(
            withText(ChangeKind::TextRemoved, after.hwnd, characterCount(b), a.substr(b.size())));
        return;
    }
    // Neither text begins with the other: the old one is removed whole before the new one goes in,
    // so both offsets are 0.
    if (!a.empty())
        changes.push_back(withText(ChangeKind::TextRemoved, after.hwnd, 0, a));
    if (!b.empty())
        changes.push_back(withText(ChangeKind::TextInserted, after.hwnd, 0, b));
}

bool sameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Called only for a window shown both before and after the batch. Text comes before the caret, so
// that the caret's offset refers to text the listener has already been told of.
void diffNode(const Node& before, const Node& after, std::vector<Change>& changes) {
    HWND h = after.hwnd;
    if (before.role != after.role)
        changes.push_back(made(ChangeKind::RoleChanged, h));
    if (before.name != after.name)
        changes.push_back(withText(ChangeKind::NameChanged, h, 0, after.name));
    if (before.description != after.description)
        changes.push_back(withText(ChangeKind::DescriptionChanged, h, 0, after.description));
    if (hasText(after.role))
        diffText(before, after, changes);
    std::uint32_t flipped = before.states ^ after.states;
    // The loop ends at kDefault, the highest State bit; a state added above it would go unreported
    // until this limit moves.
    for (std::uint32_t bit = 1; bit && bit <= kDefault; bit <<= 1) {
        if (!(flipped & bit))
            continue;
        bool on = (after.states & bit) != 0;
        // Activation is a window event as well as a state, so a frame, dialog or alert reports
        // both; a control reports the state alone.
        if (bit == kActive && isWindowRole(after.role))
            changes.push_back(made(on ? ChangeKind::WindowActivated : ChangeKind::WindowDeactivated, h));
        changes.push_back(stateChange(h, bit, on));
        if (bit == kFocused && on)
            changes.push_back(made(ChangeKind::FocusMoved, h));
    }
    // The caret is a byte offset and is told in characters: byte 3 in "éa" is character 2, as "é"
    // takes two bytes. A caret that goes away (-1) is not reported.
    if (after.caret >= 0 && before.caret != after.caret)
        changes.push_back(
            withText(ChangeKind::CaretMoved, h,
                     characterCount(after.text.substr(0, static_cast<std::size_t>(after.caret))), {}));
    if (!sameRect(before.rect, after.rect))
        changes.push_back(made(ChangeKind::BoundsChanged, h));
}

} // namespace

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so "é", bytes C3 A9, counts
// once.
int characterCount(const std::string& utf8) {
    int n = 0;
    for (unsigned char c : utf8)
        if ((c & 0xC0) != 0x80)
            ++n;
    return n;
}

// The inverse of characterCount: for "éa", character 1 starts at byte 2. A count at or past the
// end gives the size of the text.
std::size_t byteOffsetOf(const std::string& utf8, int characters) {
    std::size_t i = 0;
    for (int n = 0; i < utf8.size(); ++i) {
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80) {
            if (n == characters)
                return i;
            ++n;
        }
    }
    return utf8.size();
}

// Live nodes come first, then those the last `apply` retired. The pointer is good until the next
// `apply` at most.
const Node* AccessibleTree::find(HWND hwnd) const {
    if (auto it = m_nodes.find(hwnd); it != m_nodes.end())
        return &it->second;
    if (auto it = m_retired.find(hwnd); it != m_retired.end())
        return &it->second;
    return nullptr;
}

// Walks up by each window's own kVisible bit, so hiding a parent hides its controls without new
// snapshots of them. A parent with no live node makes the window not shown. The depth limit ends
// the walk should parents ever form a loop.
bool AccessibleTree::exposed(HWND hwnd) const {
    for (int depth = 0; hwnd && depth < 64; ++depth) {
        auto it = m_nodes.find(hwnd);
        if (it == m_nodes.end() || !(it->second.states & kVisible))
            return false;
        if (!it->second.parent)
            return true;
        hwnd = it->second.parent;
    }
    return false;
}

std::vector<HWND> AccessibleTree::topLevels() const {
    std::vector<HWND> out;
    for (HWND top : m_order)
        if (exposed(top))
            out.push_back(top);
    return out;
}

// Order comes from the parent's snapshot. Listed children without a live node are skipped, and
// whether the parent itself is shown is not asked.
std::vector<HWND> AccessibleTree::children(HWND hwnd) const {
    std::vector<HWND> out;
    auto it = m_nodes.find(hwnd);
    if (it == m_nodes.end())
        return out;
    for (HWND child : it->second.children)
        if (auto c = m_nodes.find(child); c != m_nodes.end() && (c->second.states & kVisible))
            out.push_back(child);
    return out;
}

// A retired window is still found here but is in no list of live siblings, so it gives -1.
int AccessibleTree::indexInParent(HWND hwnd) const {
    const Node* node = find(hwnd);
    if (!node)
        return -1;
    auto siblings = node->parent ? children(node->parent) : topLevels();
    auto at = std::find(siblings.begin(), siblings.end(), hwnd);
    return at == siblings.end() ? -1 : static_cast<int>(at - siblings.begin());
}

// A window should come at most once in a batch: a second entry would be compared with the same old
// state and announced twice. `update.hwnd` and the node's own `hwnd` must agree, as the first is
// the key and the second is what diffNode reports.
void AccessibleTree::apply(std::vector<Update> batch, std::vector<Change>& changes) {
    m_retired.clear();
    struct Before {
        HWND hwnd;
        std::optional<Node> node;
        bool exposed;
        int index;
    };
    // All old states and positions are taken before anything is stored, because one update can
    // change whether another window is shown, or its index.
    std::vector<Before> before;
    before.reserve(batch.size());
    for (const Update& update : batch) {
        auto it = m_nodes.find(update.hwnd);
        before.push_back({update.hwnd, it == m_nodes.end() ? std::nullopt : std::optional<Node>(it->second),
                          exposed(update.hwnd), indexInParent(update.hwnd)});
    }
    for (Update& update : batch) {
        if (update.node) {
            // A top-level window already known keeps its place, so a new snapshot does not reorder
            // the list.
            if (!update.node->parent &&
                std::find(m_order.begin(), m_order.end(), update.hwnd) == m_order.end())
                m_order.push_back(update.hwnd);
            m_nodes[update.hwnd] = std::move(*update.node);
        } else if (auto it = m_nodes.find(update.hwnd); it != m_nodes.end()) {
            // Moves the map node itself, without copying, so the Node keeps its address. A window
            // never seen is ignored.
            m_retired.insert(m_nodes.extract(it));
            std::erase(m_order, update.hwnd);
        }
    }
    // Whether each parent was shown before the batch, so that the controls of a window
    // that appears are found by asking it, not announced one by one.
    auto wasExposed = [&](HWND hwnd) {
        for (const Before& b : before)
            if (b.hwnd == hwnd)
                return b.exposed;
        return exposed(hwnd);
    };
    // Indexes of appearing windows are those after the whole batch. Windows outside the batch are
    // not compared, even when an ancestor's change shows or hides them.
    for (const Before& b : before) {
        const Node* now = find(b.hwnd);
        bool isExposed = exposed(b.hwnd);
        if (!b.exposed && isExposed && now) {
            if (!now->parent) {
                changes.push_back(
                    inParent(ChangeKind::WindowCreated, b.hwnd, nullptr, indexInParent(b.hwnd)));
                if (now->states & kActive)
                    changes.push_back(made(ChangeKind::WindowActivated, b.hwnd));
            } else if (wasExposed(now->parent)) {
                // If a batch brings a new window and its button, only the window is announced; a
                // button added to a window already shown gets ChildAdded.
                changes.push_back(
                    inParent(ChangeKind::ChildAdded, b.hwnd, now->parent, indexInParent(b.hwnd)));
            }
            // diffNode does not run for a window that has just appeared, so focus it already holds
            // is told here, even for a control whose ChildAdded was left out.
            if (now->states & kFocused) {
                changes.push_back(stateChange(b.hwnd, kFocused, true));
                changes.push_back(made(ChangeKind::FocusMoved, b.hwnd));
            }
        } else if (b.exposed && !isExposed && b.node) {
            if (!b.node->parent) {
                if (b.node->states & kActive)
                    changes.push_back(made(ChangeKind::WindowDeactivated, b.hwnd));
                // The index is the one from before the batch, as the window no longer stands among
                // its siblings.
                changes.push_back(inParent(ChangeKind::WindowDestroyed, b.hwnd, nullptr, b.index));
            } else if (exposed(b.node->parent)) {
                changes.push_back(inParent(ChangeKind::ChildRemoved, b.hwnd, b.node->parent, b.index));
            }
        } else if (b.exposed && isExposed && b.node && now) {
            // A window hidden before and after reaches no branch: its changes are stored silently
            // and can be read once it appears.
            diffNode(*b.node, *now, changes);
        }
    }
}

const char* changeName(ChangeKind kind) {
    switch (kind) {
    case ChangeKind::WindowCreated:
        return "window-created";
    case ChangeKind::WindowDestroyed:
        return "window-destroyed";
    case ChangeKind::WindowActivated:
        return "window-activated";
    case ChangeKind::WindowDeactivated:
        return "window-deactivated";
    case ChangeKind::ChildAdded:
        return "child-added";
    case ChangeKind::ChildRemoved:
        return "child-removed";
    case ChangeKind::NameChanged:
        return "name-changed";
    case ChangeKind::DescriptionChanged:
        return "description-changed";
    case ChangeKind::RoleChanged:
        return "role-changed";
    case ChangeKind::StateChanged:
        return "state-changed";
    case ChangeKind::TextInserted:
        return "text-inserted";
    case ChangeKind::TextRemoved:
        return "text-removed";
    case ChangeKind::CaretMoved:
        return "caret-moved";
    case ChangeKind::BoundsChanged:
        return "bounds-changed";
    case ChangeKind::FocusMoved:
        return "focus";
    }
    // Reached only by a value outside the enumeration.
    return "?";
}

// Kinds without a case below, such as FocusMoved, give the bare name. Text is put between quotes
// as it is, unescaped, so a line break in it breaks the line.
std::string describe(const Change& change) {
    std::string out = changeName(change.kind);
    switch (change.kind) {
    case ChangeKind::StateChanged:
        out += " " + stateNames(change.state) + (change.on ? " on" : " off");
        break;
    case ChangeKind::TextInserted:
    case ChangeKind::TextRemoved:
        out += " @" + std::to_string(change.offset) + " \"" + change.text + "\"";
        break;
    case ChangeKind::CaretMoved:
        out += " @" + std::to_string(change.offset);
        break;
    case ChangeKind::NameChanged:
    case ChangeKind::DescriptionChanged:
        out += " \"" + change.text + "\"";
        break;
    case ChangeKind::ChildAdded:
    case ChangeKind::ChildRemoved:
    case ChangeKind::WindowCreated:
    case ChangeKind::WindowDestroyed:
        out += " #" + std::to_string(change.index);
        break;
    default:
        break;
    }
    return out;
}

} // namespace platform::accessibility
