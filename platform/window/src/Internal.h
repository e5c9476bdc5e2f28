// Operations shared by the window system's own sources.
#pragma once

#include "window/src/ThreadQueue.h"
#include "window/src/WindowObject.h"

namespace platform::win {

// Calls the window procedure on the owning thread.
LRESULT callProc(WindowObject& window, UINT msg, WPARAM wParam, LPARAM lParam);
// Adds `rect` (client coordinates; null = all) to the update region of the window and
// of the children it covers.
void invalidateWindow(WindowObject& window, const RECT* rect, bool erase);
// The first window of the thread, parents before children, that needs painting.
HWND findWindowToPaint(ThreadQueue& queue, HWND filter);
// Turns raw input into the message it gives now (hit-testing, focus, capture).
bool inputToMessage(const InputEvent& event, MSG& msg);
// Dialog keys of a box that runs without a loop of its own.
bool dialogKeysFromDispatch(const MSG& msg);
// Handles of the children, in order, as a copy (procedures may change the tree).
std::vector<HWND> childrenOf(const WindowObject& window);
// Tells the backend about a top-level window.
void backendCreated(WindowObject& window);
void backendStateChanged(WindowObject& window);
// Owner thread of the box hand-over: the first thread that made a top-level window.
std::shared_ptr<ThreadQueue> windowThreadQueue();
void noteWindowThread(const std::shared_ptr<ThreadQueue>& queue);

} // namespace platform::win
