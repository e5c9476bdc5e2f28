// Driving windows from inside the process, as a person would: find windows and
// controls, read their texts and states, click, press keys, answer the open message
// box, take a picture. Everything here runs on the window thread; to act while a
// modal loop runs, hand the steps to runInLoop().
#pragma once

#include "kernel/Types.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform::automation {

// Top-level windows of the calling thread that are shown, oldest first.
std::vector<HWND> windows();
// The shown top-level window with this title, or null.
HWND findWindow(const std::string& title);
// A control of a window by its identifier, or null.
HWND control(HWND window, int id);

std::string text(HWND window);
bool isEnabled(HWND window);
bool isVisible(HWND window);
// The image a static control shows, or null.
HBITMAP image(HWND control);

struct BoxInfo {
    HWND box = nullptr;
    std::string title;
    std::string text;
    UINT type = 0; // MB_ style: buttons, icon, default button
    std::vector<std::string> buttons;
};
// The message box most recently opened on this thread, if one is open.
std::optional<BoxInfo> openBox();
// Clicks the box's button with this identifier (IDOK, IDYES, IDNO, ...).
bool answerBox(int id);

// A left click at the centre of a window, through the input queue.
void click(HWND window);
// A key pressed and released on the window that has the keyboard (the active one,
// or `target`'s top-level window), with kMod* modifiers held.
void pressKey(UINT virtualKey, UINT modifiers = 0, HWND target = nullptr);
// Mouse input at a point of a top-level window's client area.
void mouseDown(HWND topLevel, POINT client);
void mouseMove(HWND topLevel, POINT client);
void mouseUp(HWND topLevel, POINT client);
void wheel(HWND topLevel, POINT client, int delta);

// Handles everything waiting in the queue, the way a modal loop would (dialog keys
// for dialogs), without blocking.
void pump();
// Runs `step` inside whatever message loop this thread runs next.
void runInLoop(std::function<void()> step);

// Saves a picture of a top-level window, frame and caption included.
bool savePng(HWND topLevel, const std::string& path, bool withFrame = true);

} // namespace platform::automation
