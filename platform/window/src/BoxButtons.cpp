// The one table of message-box buttons.
#include "window/BoxButtons.h"

#include "window/Dialog.h"
#include "window/MessageBox.h"

#include <algorithm>
#include <cctype>

namespace platform {

namespace {

// Turns the type bits of a message box into its row of buttons and its default button. boxButtons
// masks out the type, gets a span over one of these constant arrays, which last as long as the
// program, and reads the default's index from the same word. Each button carries two texts: a
// label with its '&' mnemonic, for display, and a plain name that look-ups compare without regard
// to case.
constexpr BoxButton kOk{IDOK, "OK", "OK"};
constexpr BoxButton kCancel{IDCANCEL, "Annuler", "CANCEL"};
constexpr BoxButton kAbort{IDABORT, "&Abandonner", "ABORT"};
constexpr BoxButton kRetry{IDRETRY, "&Réessayer", "RETRY"};
constexpr BoxButton kIgnore{IDIGNORE, "&Ignorer", "IGNORE"};
constexpr BoxButton kYes{IDYES, "&Oui", "YES"};
constexpr BoxButton kNo{IDNO, "&Non", "NO"};

constexpr BoxButton kOkOnly[] = {kOk};
constexpr BoxButton kOkCancel[] = {kOk, kCancel};
constexpr BoxButton kAbortRetryIgnore[] = {kAbort, kRetry, kIgnore};
constexpr BoxButton kYesNoCancel[] = {kYes, kNo, kCancel};
constexpr BoxButton kYesNo[] = {kYes, kNo};
constexpr BoxButton kRetryCancel[] = {kRetry, kCancel};

std::span<const BoxButton> buttonsOfType(UINT type) {
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return kOkCancel;
    case MB_ABORTRETRYIGNORE:
        return kAbortRetryIgnore;
    case MB_YESNOCANCEL:
        return kYesNoCancel;
    case MB_YESNO:
        return kYesNo;
    case MB_RETRYCANCEL:
        return kRetryCancel;
    default:
        return kOkOnly;
    }
}

// Texts of different length are unequal. The characters pass as unsigned char because toupper must
// not be given a negative value.
bool sameName(std::string_view a, std::string_view b) {
    return std::ranges::equal(
        a, b, [](unsigned char x, unsigned char y) { return std::toupper(x) == std::toupper(y); });
}

} // namespace

std::string BoxButton::text() const {
    std::string out;
    for (const char* c = label; *c; ++c) {
        // "&Oui" gives "Oui" and "&&" gives "&"; a lone '&' at the end stays.
        if (*c == '&' && c[1] != '\0')
            ++c;
        out += *c;
    }
    return out;
}

const BoxButton* BoxButtons::withId(int id) const {
    for (const auto& button : buttons)
        if (button.id == id)
            return &button;
    return nullptr;
}

const BoxButton* BoxButtons::named(std::string_view name) const {
    for (const auto& button : buttons)
        if (sameName(button.automationName, name))
            return &button;
    return nullptr;
}

BoxButtons boxButtons(UINT type) {
    BoxButtons result{buttonsOfType(type), (type & MB_DEFMASK) >> 8};
    // The default bits may name a button the box lacks: MB_OK with MB_DEFBUTTON2 gives index 1 in
    // a row of one, so the first button is taken.
    if (result.defaultIndex >= result.buttons.size())
        result.defaultIndex = 0;
    return result;
}

} // namespace platform
