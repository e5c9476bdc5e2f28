// What assistive technology is shown of one window: a value read on the window's
// thread, so that another thread can answer questions about it without touching the
// window.
#pragma once

#include "kernel/Types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform::accessibility {

enum class Role { Unknown, Frame, Dialog, Alert, PushButton, Label, Text, Image, Icon, Animation, Separator };

enum State : std::uint32_t {
    kEnabled = 1u << 0,
    kVisible = 1u << 1, // its own visible style
    kShowing = 1u << 2, // it and every window above it visible
    kFocusable = 1u << 3,
    kFocused = 1u << 4,
    kActive = 1u << 5, // the active top-level window
    kModal = 1u << 6,
    kReadOnly = 1u << 7,
    kMultiLine = 1u << 8,
    kEditable = 1u << 9,
    kDefault = 1u << 10, // the default button of its dialog
};

struct Node {
    HWND hwnd = nullptr;
    HWND parent = nullptr; // null for a top-level window
    std::vector<HWND> children;
    Role role = Role::Unknown;
    std::string name;
    std::string description;
    std::string text; // labels and edits
    std::uint32_t states = 0;
    RECT rect{};            // on the screen
    int caret = -1;         // byte offset in `text`, -1 where there is none
    std::string keyBinding; // "<Alt>o" for a button labelled "&Oui"
};

// Reads a window of the calling thread. Its class and style give the role; what the
// program set (SetHwndPropStr) names it.
Node readNode(HWND hwnd);

const char* roleName(Role role);
// "enabled showing focused ...", in the order of State.
std::string stateNames(std::uint32_t states);

} // namespace platform::accessibility
