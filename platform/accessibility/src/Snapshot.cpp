// Reading a window into a Node, through the same public calls the automation reads.
#include "accessibility/Snapshot.h"

#include "automation/Automation.h"
#include "controls/ControlStyles.h"
#include "window/Dialog.h"
#include "window/MessageBox.h"
#include "window/WinEvents.h"
#include "window/Window.h"

#include <cctype>

namespace platform::accessibility {

namespace {

// The buffer holds 63 characters and a terminator. It starts zeroed, so if GetClassName writes
// nothing the name comes back empty, and a child window with an empty class ends as Role::Unknown.
std::string classOf(HWND hwnd) {
    char name[64] = {};
    GetClassName(hwnd, name, sizeof name);
    return name;
}

// Judges a window by what it is made of, for windows whose properties give no usable role. The
// style word means different things per class, so the class name has to be known before the low
// bits are read.
Role roleFromClass(HWND hwnd, const std::string& cls, DWORD style) {
    UINT boxType = 0;
    // Top-level windows are settled here, before any class comparison: one that messageBoxStyle
    // recognises is an alert, another of the message box class is a dialog, and the rest are
    // frames.
    if (!(style & WS_CHILD)) {
        if (messageBoxStyle(hwnd, boxType))
            return Role::Alert;
        return cls == kMessageBoxClass ? Role::Dialog : Role::Frame;
    }
    if (cls == "Button") {
        // The button type is a number in the low bits, not a set of flags, so it is masked out and
        // compared whole. Check boxes, radio buttons and group boxes come out as Unknown.
        DWORD type = style & BS_TYPEMASK;
        if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_OWNERDRAW)
            return Role::PushButton;
        return Role::Unknown;
    }
    if (cls == "Edit")
        return Role::Text;
    if (cls == "Static") {
        // Static types are numbers too. Lines, filled rectangles and frames all serve as
        // separators; the types not listed here, the left, centred and right texts among them, are
        // labels.
        switch (style & SS_TYPEMASK) {
        case SS_BITMAP:
            return Role::Image;
        case SS_ICON:
            return Role::Icon;
        case SS_BLACKRECT:
        case SS_GRAYRECT:
        case SS_WHITERECT:
        case SS_BLACKFRAME:
        case SS_GRAYFRAME:
        case SS_WHITEFRAME:
        case SS_ETCHEDFRAME:
            return Role::Separator;
        default:
            return Role::Label;
        }
    }
    return Role::Unknown;
}

// Maps the role set on a window by its properties. A value outside this list gives Unknown, which
// readNode takes as a reason to fall back on the class.
Role roleFromProp(LONG role) {
    switch (role) {
    case ROLE_SYSTEM_ALERT:
        return Role::Alert;
    case ROLE_SYSTEM_WINDOW:
        return Role::Frame;
    case ROLE_SYSTEM_DIALOG:
        return Role::Dialog;
    case ROLE_SYSTEM_SEPARATOR:
        return Role::Separator;
    case ROLE_SYSTEM_GRAPHIC:
        return Role::Image;
    case ROLE_SYSTEM_STATICTEXT:
        return Role::Label;
    case ROLE_SYSTEM_TEXT:
        return Role::Text;
    case ROLE_SYSTEM_PUSHBUTTON:
        return Role::PushButton;
    case ROLE_SYSTEM_ANIMATION:
        return Role::Animation;
    default:
        return Role::Unknown;
    }
}

// A label's words on one line: the step names are laid out with line ends and spaces.
std::string collapsed(const std::string& text) {
    std::string out;
    bool space = false;
    for (char c : text) {
        if (c == ' ' || c == '\r' || c == '\n' || c == '\t') {
            // A run of blanks is only remembered here and written as one space before the next
            // word, so leading and trailing blanks vanish: "  Step 1\r\n  done " becomes "Step 1
            // done".
            space = !out.empty();
            continue;
        }
        if (space)
            out += ' ';
        space = false;
        out += c;
    }
    return out;
}

// "&Oui" is said "Oui" and pressed with Alt+O.
std::string withoutMnemonic(const std::string& text, char& mnemonic) {
    std::string out;
    mnemonic = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An ampersand is dropped and the character after it kept, so "A && B" gives "A & B" with
        // no mnemonic. The first marked letter wins, and an ampersand at the very end stays as
        // text.
        if (text[i] == '&' && i + 1 < text.size()) {
            ++i;
            if (text[i] != '&' && !mnemonic)
                mnemonic = text[i];
        }
        out += text[i];
    }
    return out;
}

// While a modal dialog runs, its owner is disabled; a top-level window with a disabled owner is
// therefore taken as modal. One without an owner is not.
bool modalOwner(HWND top) {
    HWND owner = GetWindow(top, GW_OWNER);
    return owner && !IsWindowEnabled(owner);
}

} // namespace

// Reads everything about one window in one go, so the result can be handed to another thread
// without touching the window again. Call it on the window's own thread: GetFocus and
// GetActiveWindow answer for the calling thread. For a dead handle the node comes back with
// nothing but the handle filled in.
Node readNode(HWND hwnd) {
    Node node;
    node.hwnd = hwnd;
    if (!IsWindow(hwnd))
        return node;
    const auto style = static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE));
    const std::string cls = classOf(hwnd);
    const AccessibleProps props = accessibleProps(hwnd);
    // An owned top-level window gets no parent here: its owner is not its parent in the tree.
    node.parent = (style & WS_CHILD) ? GetAncestor(hwnd, GA_PARENT) : nullptr;
    // Direct children only, in the order the window system lists them; their own children are
    // found when they are read in turn.
    for (HWND child = GetWindow(hwnd, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        node.children.push_back(child);
    node.role = props.role ? roleFromProp(props.role) : roleFromClass(hwnd, cls, style);
    if (node.role == Role::Unknown && props.role)
        node.role = roleFromClass(hwnd, cls, style);
    node.description = props.description;
    GetWindowRect(hwnd, &node.rect);

    const std::string text = automation::text(hwnd);
    char mnemonic = 0;
    // The role decides what the window's text means. For a label it is both text and name, for a
    // button or top-level window the name, and for an edit the content, so an edit has no name
    // unless its properties give one.
    switch (node.role) {
    case Role::Label:
        node.text = (style & SS_NOPREFIX) ? text : withoutMnemonic(text, mnemonic);
        node.name = collapsed(node.text);
        break;
    case Role::Text: {
        node.text = text;
        DWORD from = 0, to = 0;
        SendMessage(hwnd, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
        // The end of the selection stands for the caret. It is an offset into the text's bytes,
        // not a count of characters.
        node.caret = static_cast<int>(to);
        break;
    }
    case Role::PushButton:
        node.name = withoutMnemonic(text, mnemonic);
        break;
    case Role::Frame:
    case Role::Dialog:
    case Role::Alert:
        node.name = text;
        break;
    default:
        break;
    }
    // Comes after the switch so that a name set on the window replaces the one drawn from its
    // text, even when the set name is empty.
    if (props.hasName)
        node.name = props.name;
    // A label's mnemonic is stripped from its text but not published as a key, since pressing is
    // for buttons. "&Oui" gives "<Alt>o"; the cast to unsigned char keeps tolower defined for
    // bytes above 127.
    if (mnemonic && node.role == Role::PushButton)
        node.keyBinding =
            std::string("<Alt>") + static_cast<char>(std::tolower(static_cast<unsigned char>(mnemonic)));

    if (automation::isEnabled(hwnd))
        node.states |= kEnabled;
    // Visible is the window's own style bit, while showing comes from the automation's test, so
    // the two can differ.
    if (style & WS_VISIBLE)
        node.states |= kVisible;
    if (automation::isVisible(hwnd))
        node.states |= kShowing;
    if (GetFocus() == hwnd)
        node.states |= kFocused;
    if (!(style & WS_CHILD)) {
        if (GetActiveWindow() == hwnd)
            node.states |= kActive;
        // An alert counts as modal whatever its owner; other top-level windows need a disabled
        // owner.
        if (node.role == Role::Alert || modalOwner(hwnd))
            node.states |= kModal;
    }
    if (node.role == Role::PushButton || node.role == Role::Text || (style & WS_TABSTOP))
        node.states |= kFocusable;
    if (node.role == Role::Text) {
        if (style & ES_READONLY)
            node.states |= kReadOnly;
        else
            node.states |= kEditable;
        if (style & ES_MULTILINE)
            node.states |= kMultiLine;
    }
    // The default button is told by its type, so the state moves when a dialog changes the styles
    // of its buttons.
    if (node.role == Role::PushButton && (style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
        node.states |= kDefault;
    return node;
}

const char* roleName(Role role) {
    switch (role) {
    case Role::Frame:
        return "frame";
    case Role::Dialog:
        return "dialog";
    case Role::Alert:
        return "alert";
    case Role::PushButton:
        return "push button";
    case Role::Label:
        return "label";
    case Role::Text:
        return "text";
    case Role::Image:
        return "image";
    case Role::Icon:
        return "icon";
    case Role::Animation:
        return "animation";
    case Role::Separator:
        return "separator";
    case Role::Unknown:
        break;
    }
    return "unknown";
}

std::string stateNames(std::uint32_t states) {
    // The position in this list is the bit number, so it must keep the order of the State values.
    // With bits 0 and 2 set (5) the result is "enabled showing"; bits past the last name are
    // ignored.
    static const char* const kNames[] = {"enabled",    "visible",  "showing", "focusable",
                                         "focused",    "active",   "modal",   "read-only",
                                         "multi-line", "editable", "default"};
    std::string out;
    for (std::size_t bit = 0; bit < std::size(kNames); ++bit)
        if (states & (1u << bit))
            out += (out.empty() ? "" : " ") + std::string(kNames[bit]);
    return out;
}

} // namespace platform::accessibility
