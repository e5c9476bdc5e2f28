// ATK's global hooks answered for our objects, the changes of the tree turned into ATK
// signals, and the loop of the accessibility thread.
#include "accessibility/src/atk/AtkBridge.h"

#include "accessibility/src/atk/AtkObjects.h"
#include "window/Window.h"

#include <atk-bridge.h>
#include <atspi/atspi.h>
#include <glib-unix.h>

#include <atomic>
#include <cstring>
#include <map>
#include <string>

namespace platform::accessibility::atk {

namespace {

// GLib needs both the signal and the hook number to take an emission hook away, so both are kept
// under the id given to the caller.
struct Listener {
    guint signal;
    gulong hook;
};
std::map<guint, Listener>& listeners() {
    // Never deleted, so listeners can still be removed while the process is ending.
    static auto* map = new std::map<guint, Listener>;
    return *map;
}
// Starts at 1 because addGlobalListener answers 0 when it could not listen.
guint g_nextListener = 1;

// Set only while run() has a loop. stop() reads it from any thread, hence the atomic; the plain
// variables below belong to the accessibility thread.
std::atomic<GMainLoop*> g_loop{nullptr};
std::atomic<bool> g_stopping{false};
// Until the registry lists this application, what the bridge says reaches nobody;
// activations and focus said meanwhile are said again once it does. Only on the
// accessibility thread.
bool g_listed = false;
bool g_saidUnheard = false;
// Asked every 50 ms, for 10 s at most.
int g_listedAsks = 0;
constexpr int kListedAsks = 200;
// The question under way and the pause before the next one, kept so that run() can cancel them
// when it ends. They are null and 0 when nothing is pending.
DBusPendingCall* g_listedQuestion = nullptr;
guint g_listedTimer = 0;

AtkObject* utilRoot() {
    return bridgeState().root;
}
const gchar* toolkitName() {
    return "platform";
}
const gchar* toolkitVersion() {
    return "1.0";
}

// "Gtk:AtkText:text-insert": an emission hook on that signal of that type. Only names of
// three parts are ours; window events come from the AtkWindow interface.
guint addGlobalListener(GSignalEmissionHook hook, const gchar* name) {
    // "Gtk:AtkText:text-insert" splits into an unused first part, the type AtkText and the signal
    // text-insert. "window:activate" has two parts and yields 0. The parts are tested in order
    // because the array ends at the first null.
    gchar** parts = g_strsplit(name, ":", 3);
    guint id = 0;
    if (parts[0] && parts[1] && parts[2]) {
        GType type = g_type_from_name(parts[1]);
        if (type) {
            // A type's signals may not be registered until its class or interface has been
            // initialised, so a reference is taken before the lookup and given back afterwards.
            gpointer iface = G_TYPE_IS_INTERFACE(type) ? g_type_default_interface_ref(type) : nullptr;
            gpointer klass = G_TYPE_IS_CLASSED(type) ? g_type_class_ref(type) : nullptr;
            guint signal = g_signal_lookup(parts[2], type);
            if (signal) {
                gulong hookId = g_signal_add_emission_hook(signal, 0, hook, nullptr, nullptr);
                id = g_nextListener++;
                listeners()[id] = {signal, hookId};
            }
            if (klass)
                g_type_class_unref(klass);
            if (iface)
                g_type_default_interface_unref(iface);
        }
    }
    g_strfreev(parts);
    return id;
}

void removeGlobalListener(guint id) {
    // An id that is unknown or already removed is ignored.
    auto it = listeners().find(id);
    if (it == listeners().end())
        return;
    g_signal_remove_emission_hook(it->second.signal, it->second.hook);
    listeners().erase(it);
}

void overrideUtil() {
    // The class reference is kept, so the overrides stay in place. run() calls this before
    // starting the bridge, which asks for the root and adds its listeners through these functions.
    auto* klass = ATK_UTIL_CLASS(g_type_class_ref(ATK_TYPE_UTIL));
    klass->get_root = utilRoot;
    klass->get_toolkit_name = toolkitName;
    klass->get_toolkit_version = toolkitVersion;
    klass->add_global_event_listener = addGlobalListener;
    klass->remove_global_event_listener = removeGlobalListener;
}

// Expects a single state, as a change carries one; a combination of bits gives ATK_STATE_INVALID.
AtkStateType atkState(State state) {
    switch (state) {
    case kEnabled:
        return ATK_STATE_ENABLED;
    case kVisible:
        return ATK_STATE_VISIBLE;
    case kShowing:
        return ATK_STATE_SHOWING;
    case kFocusable:
        return ATK_STATE_FOCUSABLE;
    case kFocused:
        return ATK_STATE_FOCUSED;
    case kActive:
        return ATK_STATE_ACTIVE;
    case kModal:
        return ATK_STATE_MODAL;
    case kReadOnly:
        return ATK_STATE_READ_ONLY;
    case kMultiLine:
        return ATK_STATE_MULTI_LINE;
    case kEditable:
        return ATK_STATE_EDITABLE;
    case kDefault:
        return ATK_STATE_DEFAULT;
    }
    return ATK_STATE_INVALID;
}

// Says one change as ATK signals. The tree already holds the result of the whole batch, so a
// client that asks back during a signal sees the final state and not a step on the way.
void emit(const Change& change) {
    BridgeState& state = bridgeState();
    // A destroyed window has left the tree, but its object is still found if one was made. If none
    // was, no client ever held it and there is nothing to say.
    AtkObject* object = objectFor(change.hwnd);
    if (!object)
        return;
    if (!g_listed && (change.kind == ChangeKind::WindowActivated || change.kind == ChangeKind::FocusMoved))
        g_saidUnheard = true;
    switch (change.kind) {
    case ChangeKind::WindowCreated:
        // The window is announced as the root's child before it says "create". Destruction goes
        // the other way round, so each window signal comes while the window is known as a child.
        g_signal_emit_by_name(state.root, "children-changed::add", change.index, object);
        g_signal_emit_by_name(object, "create");
        break;
    case ChangeKind::WindowDestroyed:
        g_signal_emit_by_name(object, "destroy");
        g_signal_emit_by_name(state.root, "children-changed::remove", change.index, object);
        break;
    case ChangeKind::WindowActivated:
        g_signal_emit_by_name(object, "activate");
        break;
    case ChangeKind::WindowDeactivated:
        g_signal_emit_by_name(object, "deactivate");
        break;
    case ChangeKind::ChildAdded:
    case ChangeKind::ChildRemoved:
        if (AtkObject* parent = objectFor(change.parent))
            g_signal_emit_by_name(parent,
                                  change.kind == ChangeKind::ChildAdded ? "children-changed::add"
                                                                        : "children-changed::remove",
                                  change.index, object);
        break;
    case ChangeKind::NameChanged:
        g_object_notify(G_OBJECT(object), "accessible-name");
        break;
    case ChangeKind::DescriptionChanged:
        g_object_notify(G_OBJECT(object), "accessible-description");
        break;
    // Nothing is emitted here: applyWaiting has already replaced the object if the new role needs
    // another type, and otherwise getRole reads the new role from the tree.
    case ChangeKind::RoleChanged:
        break;
    case ChangeKind::StateChanged:
        atk_object_notify_state_change(object, atkState(change.state), change.on);
        // ATK splits enabled into two states; refStateSet sets both, so both must change together.
        if (change.state == kEnabled)
            atk_object_notify_state_change(object, ATK_STATE_SENSITIVE, change.on);
        break;
    case ChangeKind::TextInserted:
    case ChangeKind::TextRemoved:
        // Only objects of the text type have these signals. The length is given in characters, not
        // bytes, to match the offsets of the AtkText calls.
        if (ATK_IS_TEXT(object))
            g_signal_emit_by_name(object,
                                  change.kind == ChangeKind::TextInserted ? "text-insert" : "text-remove",
                                  change.offset, characterCount(change.text), change.text.c_str());
        break;
    case ChangeKind::CaretMoved:
        if (ATK_IS_TEXT(object))
            g_signal_emit_by_name(object, "text-caret-moved", change.offset);
        break;
    case ChangeKind::BoundsChanged: {
        // Asked from the object rather than carried in the change, so the signal has the same
        // screen rectangle a client gets by asking.
        AtkRectangle rect{};
        atk_component_get_extents(ATK_COMPONENT(object), &rect.x, &rect.y, &rect.width, &rect.height,
                                  ATK_XY_SCREEN);
        g_signal_emit_by_name(object, "bounds-changed", &rect);
        break;
    }
    case ChangeKind::FocusMoved:
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        atk_focus_tracker_notify(object);
        G_GNUC_END_IGNORE_DEPRECATIONS
        break;
    }
}

// Takes what the window thread left and says what changed.
void applyWaiting(SnapshotStore& store) {
    BridgeState& state = bridgeState();
    std::vector<Update> batch = store.take();
    // A wake can come after its updates were already taken, so an empty batch is normal.
    if (batch.empty())
        return;
    std::vector<Change> changes;
    state.tree.apply(std::move(batch), changes);
    // A window whose role moved to another kind of object is a new object.
    for (const Change& change : changes) {
        // Going from label to edit keeps the object, as both are kind 3; going from button to
        // label (2 to 3) needs a new one, since a GObject cannot change its type. Windows that
        // have left the tree, or for which no object was made, need no swap.
        const Node* node = change.kind == ChangeKind::RoleChanged ? state.tree.find(change.hwnd) : nullptr;
        auto kind = node ? state.kinds.find(change.hwnd) : state.kinds.end();
        if (kind == state.kinds.end() || kind->second == objectKind(node->role))
            continue;
        AtkObject* parent = node->parent ? objectFor(node->parent) : state.root;
        int index = state.tree.indexInParent(change.hwnd);
        // The old object is announced as removed before forget() releases it; after that objectFor
        // builds the new one from the new role.
        if (AtkObject* old = objectFor(change.hwnd))
            g_signal_emit_by_name(parent, "children-changed::remove", index, old);
        forget(change.hwnd);
        g_signal_emit_by_name(parent, "children-changed::add", index, objectFor(change.hwnd));
    }
    // Runs after the swaps, so that the changes of a window with a new role are said on its new
    // object.
    for (const Change& change : changes)
        emit(change);
    // Objects of windows no longer in the tree go once they were announced as gone.
    std::vector<HWND> gone;
    // Collected first and forgotten afterwards, because forget() erases from the map this loop
    // walks.
    for (const auto& [hwnd, object] : state.objects)
        if (!state.tree.find(hwnd))
            gone.push_back(hwnd);
    for (HWND hwnd : gone)
        forget(hwnd);
}

// The active window and the focus, as they stand.
void announcePresent() {
    BridgeState& state = bridgeState();
    // A stack of windows still to visit, starting from the top levels; each one visited adds its
    // children, so the whole tree is covered without recursion.
    std::vector<HWND> waiting = state.tree.topLevels();
    HWND focused = nullptr;
    while (!waiting.empty()) {
        const HWND hwnd = waiting.back();
        waiting.pop_back();
        const Node* node = state.tree.find(hwnd);
        if (!node)
            continue;
        if (node->parent == nullptr && (node->states & kActive))
            if (AtkObject* object = objectFor(hwnd))
                g_signal_emit_by_name(object, "activate");
        if (node->states & kFocused)
            focused = hwnd;
        for (HWND child : state.tree.children(hwnd))
            waiting.push_back(child);
    }
    // The focus is said after the activations, both as a state change and through the older focus
    // tracker.
    if (AtkObject* object = focused ? objectFor(focused) : nullptr) {
        atk_object_notify_state_change(object, ATK_STATE_FOCUSED, TRUE);
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        atk_focus_tracker_notify(object);
        G_GNUC_END_IGNORE_DEPRECATIONS
    }
}

void markHeard() {
    // Set first, so that from now on emit() stops noting activations and focus as unheard. Also
    // reached when asking fails or is given up; the announcement is then made anyway.
    g_listed = true;
    if (g_saidUnheard)
        announcePresent();
}

// Whether the registry's desktop lists this application: only then do its events reach
// the clients.
bool listsUs(DBusMessage* reply, const char* us) {
    // The reply is an array of structures that begin with a bus name. If they start with ":1.5"
    // and ":1.9" and our name is ":1.9", the second one matches. No reply, an error such as a
    // timeout, or another shape counts as not listed.
    DBusMessageIter top;
    if (!reply || dbus_message_get_type(reply) != DBUS_MESSAGE_TYPE_METHOD_RETURN ||
        !dbus_message_iter_init(reply, &top) || dbus_message_iter_get_arg_type(&top) != DBUS_TYPE_ARRAY)
        return false;
    DBusMessageIter children;
    dbus_message_iter_recurse(&top, &children);
    for (; dbus_message_iter_get_arg_type(&children) == DBUS_TYPE_STRUCT; dbus_message_iter_next(&children)) {
        DBusMessageIter child;
        dbus_message_iter_recurse(&children, &child);
        const char* name = nullptr;
        if (dbus_message_iter_get_arg_type(&child) == DBUS_TYPE_STRING) {
            dbus_message_iter_get_basic(&child, &name);
            if (name && std::strcmp(name, us) == 0)
                return true;
        }
    }
    return false;
}

// Declared ahead because asking and handling the answer call each other.
void askWhetherListed();

void onDesktopChildren(DBusPendingCall* pending, void*) {
    // The reply now belongs to this function and is released below. The pending call is released
    // and its global cleared here, so that run() does not cancel or release it a second time.
    DBusMessage* reply = dbus_pending_call_steal_reply(pending);
    dbus_pending_call_unref(pending);
    g_listedQuestion = nullptr;
    DBusConnection* bus = atspi_get_a11y_bus();
    const char* us = bus ? dbus_bus_get_unique_name(bus) : nullptr;
    const bool listed = us && listsUs(reply, us);
    if (reply)
        dbus_message_unref(reply);
    // 200 negative answers each lead to another try after 50 ms; the 201st ends the asking and is
    // treated like a yes.
    if (listed || ++g_listedAsks > kListedAsks)
        markHeard();
    else
        g_listedTimer = g_timeout_add(
            50,
            [](gpointer) -> gboolean {
                // The source removes itself on return, so its id is cleared first; run() would
                // otherwise try to remove a source that no longer exists.
                g_listedTimer = 0;
                askWhetherListed();
                return G_SOURCE_REMOVE;
            },
            nullptr);
}

// The bridge registers this application with the registry without waiting for it, and
// until the registry lists it what the bridge says reaches no client. Its activation and
// focus said meanwhile are said again once it does: a screen reader already running then
// hears the window that came up first (this thread may start after the window is up,
// and a loaded registry is slow to list it).
void askWhetherListed() {
    DBusConnection* bus = atspi_get_a11y_bus();
    // Without a bus there is no message, and the flow ends in markHeard() below.
    DBusMessage* question =
        bus ? dbus_message_new_method_call("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root",
                                           "org.a11y.atspi.Accessible", "GetChildren")
            : nullptr;
    DBusPendingCall* pending = nullptr;
    // The send can succeed and still leave pending null when the connection is closed, so both are
    // tested. A registry that does not answer within 2000 ms gives an error reply, which counts as
    // one more negative answer.
    if (question && dbus_connection_send_with_reply(bus, question, &pending, 2000) && pending) {
        g_listedQuestion = pending;
        dbus_pending_call_set_notify(pending, onDesktopChildren, nullptr, nullptr);
    } else {
        markHeard();
    }
    // Our own reference to the message; the connection keeps what it needs to send it.
    if (question)
        dbus_message_unref(question);
}

gboolean onWake(gint, GIOCondition, gpointer data) {
    // The descriptor is not read here: take() drains it. Without that it would stay readable and
    // this callback would run again at once.
    applyWaiting(*static_cast<SnapshotStore*>(data));
    return G_SOURCE_CONTINUE;
}

} // namespace

void run(SnapshotStore& store, const std::function<void(bool)>& ready) {
    g_set_prgname(applicationName().c_str());
    // The order matters: the overrides come first, then the root they return, which must exist
    // before applyWaiting emits signals on it and before the bridge asks for it.
    overrideUtil();
    BridgeState& state = bridgeState();
    state.root = makeApplication();
    // The windows made before this thread came are known before any client asks.
    applyWaiting(store);
    GMainContext* context = g_main_context_default();
    g_main_context_push_thread_default(context);
    // On failure the context is popped before returning, to match the push above; no loop or watch
    // exists yet.
    if (atk_bridge_adaptor_init(nullptr, nullptr) != 0) {
        g_main_context_pop_thread_default(context);
        ready(false);
        return;
    }
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    // Attached to the default context, which is the one this loop runs. Updates left since
    // applyWaiting above have made the descriptor readable, so the loop picks them up on its first
    // turn.
    guint watch = g_unix_fd_add(store.wakeDescriptor(), G_IO_IN, onWake, &store);
    // Stored before g_stopping is tested below, while stop() sets the flag before it looks for the
    // loop. A stop() that came too early to find a loop is therefore seen through the flag.
    g_loop.store(loop);
    askWhetherListed();
    // Told before the loop is entered, since g_main_loop_run does not return until the loop is
    // quit.
    ready(true);
    if (!g_stopping.load())
        g_main_loop_run(loop);
    // Cleared before the loop is released, so that a later stop() finds none to quit.
    g_loop.store(nullptr);
    g_source_remove(watch);
    // A question or a pause may still be pending. Both are undone before the bridge is shut down,
    // so neither callback can come later.
    if (g_listedTimer)
        g_source_remove(g_listedTimer);
    if (g_listedQuestion) {
        dbus_pending_call_cancel(g_listedQuestion);
        dbus_pending_call_unref(g_listedQuestion);
    }
    atk_bridge_adaptor_cleanup();
    g_main_loop_unref(loop);
    g_main_context_pop_thread_default(context);
}

void stop() {
    // Never reset, so a run() started after this sets itself up and ends without entering its
    // loop.
    g_stopping.store(true);
    if (GMainLoop* loop = g_loop.load())
        g_main_loop_quit(loop);
}

} // namespace platform::accessibility::atk
