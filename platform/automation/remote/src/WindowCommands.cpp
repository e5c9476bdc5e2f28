// Requests turned into the in-process automation's steps, on the window thread.
#include "automation/remote/src/WindowCommands.h"

#include "automation/Automation.h"
#include "controls/ControlStyles.h"
#include "draw/Gdi.h"
#include "draw/Resources.h"
#include "draw/Surface.h"
#include "window/BoxButtons.h"
#include "window/Dialog.h"
#include "window/Input.h"
#include "window/MessageBox.h"
#include "window/Window.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <unistd.h>

namespace platform::remote {

namespace {

// A null handle becomes "-", so a window without an owner is listed as owner=- and not as a zero
// address. Others are written in hex: a handle of value 26 gives 0x1a.
std::string handleText(HWND hwnd) {
    if (!hwnd)
        return "-";
    char text[32];
    std::snprintf(text, sizeof text, "0x%llx",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(hwnd)));
    return text;
}

std::string yesNo(bool value) {
    return value ? "yes" : "no";
}

// Makes one "key=value" row. Only the value goes through escapeValue; keys are written as they
// stand, so callers pass fixed words.
std::string line(const std::string& key, const std::string& value) {
    return key + "=" + escapeValue(value) + "\n";
}

// The style itself is dropped; only whether messageBoxStyle accepts the window counts.
bool isBox(HWND hwnd) {
    UINT type = 0;
    return messageBoxStyle(hwnd, type);
}

// The program's own window: the oldest shown top-level window that no other window
// owns and that is not a message box.
HWND mainWindow() {
    // The first match wins, so the result depends on the order in which windows() lists them.
    // Skipping boxes matters for a message box opened without an owner, which would otherwise pass
    // the owner test.
    for (HWND w : automation::windows())
        if (!GetWindow(w, GW_OWNER) && !isBox(w))
            return w;
    return nullptr;
}

// The buffer starts zeroed, so a failed GetClassName gives an empty string, which matches none of
// the class names compared here.
std::string className(HWND hwnd) {
    char name[64] = {};
    GetClassName(hwnd, name, sizeof name);
    return name;
}

// Which bitmap resource a control shows, told by its pixels: the platform keeps no
// link from a bitmap back to its resource.
std::string imageResource(HBITMAP bitmap) {
    // "none" means there is no bitmap at all; "unknown" means there is one, but its pixels can't
    // be had or match no resource.
    if (!bitmap)
        return "none";
    const draw::Surface* shown = draw::bitmapSurface(bitmap);
    if (!shown)
        return "unknown";
    // Filled on the first call and kept for the life of the program. There is no lock, so this
    // must stay on the window thread like the rest of these functions.
    static std::map<int, draw::Surface> resources;
    static bool loaded = false;
    if (!loaded) {
        loaded = true;
        for (int id = 1; id < 0x8000; ++id) {
            if (!draw::findResource(RT_BITMAP, MAKEINTRESOURCE(id)))
                continue;
            if (HBITMAP copy = LoadBitmap(nullptr, MAKEINTRESOURCE(id))) {
                // The map stores its own copy of the surface, because the bitmap it comes from is
                // deleted right after.
                if (const draw::Surface* s = draw::bitmapSurface(copy))
                    resources.emplace(id, *s);
                DeleteObject(copy);
            }
        }
    }
    // The sizes are compared first because std::equal is given no end for the second range, and
    // because equal pixel counts prove nothing: 2x8 and 4x4 both have 16. The map runs in
    // ascending id order, so of two identical resources the lower id is reported.
    for (const auto& [id, surface] : resources)
        if (surface.width() == shown->width() && surface.height() == shown->height() &&
            std::equal(surface.pixels().begin(), surface.pixels().end(), shown->pixels().begin()))
            return std::to_string(id);
    return "unknown";
}

// The mask strips the button and default-button bits, so MB_YESNO | MB_ICONWARNING still gives
// "warning".
std::string iconName(UINT type) {
    switch (type & MB_ICONMASK) {
    case MB_ICONERROR:
        return "error";
    case MB_ICONQUESTION:
        return "question";
    case MB_ICONWARNING:
        return "warning";
    case MB_ICONINFORMATION:
        return "information";
    default:
        return "none";
    }
}

Reply noMainWindow() {
    return Reply::failure("the program shows no main window");
}

// The main window and its control `id`, or the reply that says which one is missing.
std::optional<Reply> findControl(int id, HWND& main, HWND& control) {
    // An empty result means both handles are set. When only the control is missing, `main` is
    // already filled in and `control` is null.
    main = mainWindow();
    if (!main)
        return noMainWindow();
    control = automation::control(main, id);
    if (!control)
        return Reply::failure("the main window has no control " + std::to_string(id));
    return std::nullopt;
}

} // namespace

Reply listWindows() {
    std::string body;
    for (HWND w : automation::windows()) {
        HWND owner = GetWindow(w, GW_OWNER);
        // A window is modal if it takes input while its owner is disabled. With a dialog over the
        // main window, the dialog says yes and the main window, itself disabled, says no. A box
        // has no need of a disabled owner, but must be enabled too.
        bool modal = IsWindowEnabled(w) && ((owner && !IsWindowEnabled(owner)) || isBox(w));
        body += "window=" + handleText(w) + "\ttitle=" + escapeValue(automation::text(w)) +
                "\towner=" + handleText(owner) + "\tmodal=" + yesNo(modal) +
                "\tenabled=" + yesNo(automation::isEnabled(w)) + "\n";
    }
    return Reply::success(body);
}

Reply describeControl(int id) {
    HWND main = nullptr, control = nullptr;
    if (auto refused = findControl(id, main, control))
        return *refused;
    std::string kind = className(control);
    std::string body = line("id", std::to_string(id)) + line("class", kind) +
                       line("text", automation::text(control)) +
                       line("enabled", yesNo(automation::isEnabled(control))) +
                       line("visible", yesNo(automation::isVisible(control)));
    // Where it lies in the main window's client area, for tools that click through the display.
    RECT rect{};
    // The rectangle comes in screen coordinates, so both corners are moved to the main window's
    // client area. With the client origin at 100,200 on the screen, a control spanning 110,220 to
    // 190,245 is reported as 10,20,90,45.
    GetWindowRect(control, &rect);
    POINT topLeft{rect.left, rect.top}, bottomRight{rect.right, rect.bottom};
    ScreenToClient(main, &topLeft);
    ScreenToClient(main, &bottomRight);
    body += line("rect", std::to_string(topLeft.x) + "," + std::to_string(topLeft.y) + "," +
                             std::to_string(bottomRight.x) + "," + std::to_string(bottomRight.y));
    // Only a Static gets an image row; readers of the reply must treat it as optional.
    if (kind == "Static")
        body += line("image", imageResource(automation::image(control)));
    return Reply::success(body);
}

std::optional<Reply> describeBox() {
    auto box = automation::openBox();
    if (!box)
        return std::nullopt;
    // The button names come from the box's type, through the same table answerOpenBox searches;
    // the labels come from the box itself.
    const BoxButtons table = boxButtons(box->type);
    std::string buttons;
    for (const auto& button : table.buttons)
        buttons += (buttons.empty() ? "" : ",") + std::string(button.automationName);
    std::string labels;
    for (const auto& label : box->buttons)
        labels += (labels.empty() ? "" : ",") + label;
    const std::string defaultButton = table.defaultButton().automationName;
    return Reply::success(line("title", box->title) + line("text", box->text) +
                          line("icon", iconName(box->type)) + line("buttons", buttons) +
                          line("default", defaultButton) + line("labels", labels) +
                          line("owner", handleText(GetWindow(box->box, GW_OWNER))));
}

Reply clickControl(int id) {
    HWND main = nullptr, control = nullptr;
    if (auto refused = findControl(id, main, control))
        return *refused;
    // A disabled main window is checked before the control, so that the reply names the real
    // obstacle even when the control itself is enabled.
    if (!automation::isEnabled(main))
        return Reply::failure("the main window takes no clicks now (a message box is open?)");
    if (!automation::isEnabled(control) || !automation::isVisible(control))
        return Reply::failure("control " + std::to_string(id) +
                              " is disabled or hidden; a click would do nothing");
    automation::click(control);
    return Reply::success();
}

Reply pressNamedKey(const std::string& name) {
    const std::pair<const char*, UINT> keys[] = {
        {"enter", VK_RETURN}, {"esc", VK_ESCAPE}, {"tab", VK_TAB}, {"space", VK_SPACE}};
    std::string lower;
    // The cast keeps bytes above 127 from reaching tolower as negative values, which is undefined.
    // "ESC" and "Esc" both become "esc".
    for (char c : name)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (auto [word, vk] : keys) {
        if (lower != word)
            continue;
        // Tested only once the name has matched, so a misspelt key is reported as unknown even
        // when no window is active.
        if (!GetActiveWindow())
            return Reply::failure("no window has the keyboard");
        automation::pressKey(vk);
        return Reply::success();
    }
    return Reply::failure("unknown key '" + name + "'");
}

Reply answerOpenBox(const std::string& answer) {
    auto box = automation::openBox();
    if (!box)
        return Reply::failure("no message box is open");
    const BoxButton* button = boxButtons(box->type).named(answer);
    // Two cases share this reply: the box's type has no button of that name, or answerBox did not
    // accept the id. The upper-case copy serves only the message.
    if (!button || !automation::answerBox(button->id)) {
        std::string upper;
        for (char c : answer)
            upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return Reply::failure("the open box has no " + upper + " button");
    }
    return Reply::success();
}

Reply mainLog() {
    // Only direct children are searched, in sibling order, and the first multi-line edit wins;
    // single-line edits are passed over.
    HWND main = mainWindow();
    if (!main)
        return noMainWindow();
    // The log is the main window's multi-line edit.
    for (HWND child = GetWindow(main, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (className(child) == "Edit" && (GetWindowLong(child, GWL_STYLE) & ES_MULTILINE))
            return Reply::success(automation::text(child));
    return Reply::failure("the main window has no log pane");
}

Reply picture(bool ofBox) {
    HWND target = nullptr;
    if (ofBox) {
        auto box = automation::openBox();
        if (!box)
            return Reply::failure("no message box is open");
        target = box->box;
    } else if (!(target = mainWindow())) {
        return noMainWindow();
    }
    // An empty TMPDIR counts as unset; otherwise the file would land in the root directory.
    const char* tmp = std::getenv("TMPDIR");
    std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/uiauto-shot-XXXXXX";
    // mkstemp creates the file and writes the chosen name over the X's in `path`, so the later
    // steps use the real name. The descriptor isn't needed, as savePng works by path.
    int fd = ::mkstemp(path.data());
    if (fd < 0)
        return Reply::failure("cannot make a file for the picture");
    ::close(fd);
    bool saved = automation::savePng(target, path);
    std::ifstream in(path, std::ios::binary);
    // The whole picture is read into memory before the file is removed. Success is judged only
    // afterwards, so a failed picture leaves no file behind either.
    std::string png{std::istreambuf_iterator<char>(in), {}};
    ::unlink(path.c_str());
    if (!saved || png.empty())
        return Reply::failure("the picture could not be taken");
    return Reply::success(png);
}

} // namespace platform::remote
