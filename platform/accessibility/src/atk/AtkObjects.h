// The ATK objects of the accessibility thread: one per shown window, of a type chosen by
// its role, each answering from the AccessibleTree; and the application at their root.
#pragma once

#include "accessibility/AccessibleTree.h"

#include <atk/atk.h>

#include <map>

namespace platform::accessibility::atk {

// Everything the objects read, owned by the accessibility thread.
struct BridgeState {
    AccessibleTree tree;
    std::map<HWND, AtkObject*> objects; // a reference each
    std::map<HWND, int> kinds;          // objectKind of each
    AtkObject* root = nullptr;
};
BridgeState& bridgeState();

// The object of a window known to the tree, made on first use; null for any other.
AtkObject* objectFor(HWND hwnd);
// Drops the object of a window (gone, or changed to a role of another kind).
void forget(HWND hwnd);

AtkObject* makeApplication();
AtkObject* makeObject(HWND hwnd, Role role);
// The kind of object a role takes: a window whose role moves to another kind gets a
// new object.
int objectKind(Role role);

} // namespace platform::accessibility::atk
