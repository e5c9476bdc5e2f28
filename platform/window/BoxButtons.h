// The buttons of each type of message box, in one table: the boxes make them from it, the
// automation reads and answers boxes by it, and a caller that answers a box without
// showing it (an unattended run) takes the default button from it.
#pragma once

#include "kernel/Types.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace platform {

struct BoxButton {
    int id;                     // what the box returns when this button is pressed (IDOK, IDYES, ...)
    const char* label;          // its text, the mnemonic marked with '&' ("&Oui")
    const char* automationName; // its name in the automation's requests and replies ("YES")

    // The label as a person reads it, without the mark ("Oui").
    std::string text() const;
};

struct BoxButtons {
    std::span<const BoxButton> buttons; // left to right
    std::size_t defaultIndex = 0;       // the one Enter presses

    const BoxButton& defaultButton() const { return buttons[defaultIndex]; }
    // The button with this id or this name (case-insensitive), or nullptr.
    const BoxButton* withId(int id) const;
    const BoxButton* named(std::string_view name) const;
};

// The buttons of a box of this type (MB_OK, MB_YESNO, ... with MB_DEFBUTTONn); a default
// button past the last one is the first. An unknown type has the single OK button.
BoxButtons boxButtons(UINT type);

} // namespace platform
