// GObject types of the ATK objects. Every call comes on the accessibility thread, from
// the bridge answering a client, and reads the tree; an action is handed to the
// window's thread as input and returns at once.
#include "accessibility/src/atk/AtkObjects.h"

#include "automation/Automation.h"
#include "window/ThreadCalls.h"
#include "window/Window.h"

#include <algorithm>
#include <cstring>

namespace platform::accessibility::atk {

namespace {

// ---- the base: every window -------------------------------------------------------

struct WindowAccessible {
    // Must stay first: GObject treats a pointer to this structure as a pointer to its parent type.
    AtkObject parent;
    // Only the handle is kept, and each call looks the node up again. A client may hold the object
    // longer than the window lives; the lookup then finds nothing and the call gives an empty
    // answer.
    HWND hwnd;
};
struct WindowAccessibleClass {
    AtkObjectClass parent_class;
};

GType window_accessible_get_type();
#define WINDOW_ACCESSIBLE(o) (G_TYPE_CHECK_INSTANCE_CAST((o), window_accessible_get_type(), WindowAccessible))

HWND hwndOf(gpointer object) {
    return WINDOW_ACCESSIBLE(object)->hwnd;
}

// Null once the window has left the tree, so callers have to test it.
const Node* nodeOf(gpointer object) {
    return bridgeState().tree.find(hwndOf(object));
}

void componentInit(AtkComponentIface* iface);

G_DEFINE_TYPE_WITH_CODE(WindowAccessible, window_accessible, ATK_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_COMPONENT, componentInit))

const gchar* getName(AtkObject* object) {
    const Node* node = nodeOf(object);
    // The string belongs to the node and is not copied, so it holds only as long as the node is
    // unchanged. That works because the calls and the updates of the tree share one thread.
    return node ? node->name.c_str() : "";
}

const gchar* getDescription(AtkObject* object) {
    const Node* node = nodeOf(object);
    return node ? node->description.c_str() : "";
}

AtkObject* getParent(AtkObject* object) {
    const Node* node = nodeOf(object);
    // Top-level windows have the application as their parent, and so does an object whose window
    // is gone. The result is lent, without a new reference.
    if (!node || !node->parent)
        return bridgeState().root;
    return objectFor(node->parent);
}

gint getChildCount(AtkObject* object) {
    return static_cast<gint>(bridgeState().tree.children(hwndOf(object)).size());
}

AtkObject* refChild(AtkObject* object, gint index) {
    // Children are looked up by their place in the tree at this moment, and an index outside the
    // list gives null. An object is made the first time a child is asked for.
    auto children = bridgeState().tree.children(hwndOf(object));
    if (index < 0 || static_cast<std::size_t>(index) >= children.size())
        return nullptr;
    AtkObject* child = objectFor(children[static_cast<std::size_t>(index)]);
    // The caller of ref_child owns what it gets, whereas objectFor only lends the object the map
    // holds.
    return child ? ATK_OBJECT(g_object_ref(child)) : nullptr;
}

gint getIndexInParent(AtkObject* object) {
    return bridgeState().tree.indexInParent(hwndOf(object));
}

AtkRole getRole(AtkObject* object) {
    const Node* node = nodeOf(object);
    // Read from the tree at each call, so a dialog that becomes an alert reports its new role
    // without a new object.
    switch (node ? node->role : Role::Unknown) {
    case Role::Frame:
        return ATK_ROLE_FRAME;
    case Role::Dialog:
        return ATK_ROLE_DIALOG;
    case Role::Alert:
        return ATK_ROLE_ALERT;
    case Role::PushButton:
        return ATK_ROLE_PUSH_BUTTON;
    case Role::Label:
        return ATK_ROLE_LABEL;
    case Role::Text:
        return ATK_ROLE_TEXT;
    case Role::Image:
        return ATK_ROLE_IMAGE;
    case Role::Icon:
        return ATK_ROLE_ICON;
    case Role::Animation:
        return ATK_ROLE_ANIMATION;
    case Role::Separator:
        return ATK_ROLE_SEPARATOR;
    case Role::Unknown:
        break;
    }
    return ATK_ROLE_UNKNOWN;
}

AtkStateSet* refStateSet(AtkObject* object) {
    AtkStateSet* set = atk_state_set_new();
    const Node* node = nodeOf(object);
    // A window that is gone is marked defunct. One that is in the tree but not exposed gets an
    // empty set, without the defunct mark.
    if (!node || !bridgeState().tree.exposed(node->hwnd)) {
        if (!node)
            atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
        return set;
    }
    const std::uint32_t s = node->states;
    auto add = [&](std::uint32_t bit, AtkStateType state) {
        if (s & bit)
            atk_state_set_add_state(set, state);
    };
    add(kEnabled, ATK_STATE_ENABLED);
    add(kEnabled, ATK_STATE_SENSITIVE);
    add(kVisible, ATK_STATE_VISIBLE);
    add(kShowing, ATK_STATE_SHOWING);
    add(kFocusable, ATK_STATE_FOCUSABLE);
    add(kFocused, ATK_STATE_FOCUSED);
    add(kActive, ATK_STATE_ACTIVE);
    add(kModal, ATK_STATE_MODAL);
    add(kReadOnly, ATK_STATE_READ_ONLY);
    add(kMultiLine, ATK_STATE_MULTI_LINE);
    add(kEditable, ATK_STATE_EDITABLE);
    add(kDefault, ATK_STATE_DEFAULT);
    // ATK has a state of its own for one-line edits; it is derived here from the missing
    // multi-line bit.
    if (node->role == Role::Text && !(s & kMultiLine))
        atk_state_set_add_state(set, ATK_STATE_SINGLE_LINE);
    return set;
}

void window_accessible_init(WindowAccessible* self) {
    self->hwnd = nullptr;
}

void window_accessible_class_init(WindowAccessibleClass* klass) {
    AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
    // The window types below derive from this class and inherit these answers; they add interfaces
    // only.
    atk->get_name = getName;
    atk->get_description = getDescription;
    atk->get_parent = getParent;
    atk->get_n_children = getChildCount;
    atk->ref_child = refChild;
    atk->get_index_in_parent = getIndexInParent;
    atk->get_role = getRole;
    atk->ref_state_set = refStateSet;
}

// Extents in the coordinates asked for: the screen, the top-level window, the parent.
void getExtents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height, AtkCoordType coords) {
    const AccessibleTree& tree = bridgeState().tree;
    const Node* node = nodeOf(component);
    // A window that is gone has an empty rectangle at 0, 0. Rectangles in the tree are in screen
    // coordinates, so the other systems are reached by subtracting the corner of a base window.
    RECT r = node ? node->rect : RECT{};
    const Node* base = nullptr;
    if (node && coords == ATK_XY_PARENT) {
        // With the window's left edge at 110, its parent's at 105 and the top level's at 100, x is
        // 110 for the screen, 5 for the parent and 10 for the window. If the parent is not found,
        // the screen position is given.
        base = tree.find(node->parent);
    } else if (node && coords == ATK_XY_WINDOW) {
        base = node;
        // Climbs to the highest ancestor present in the tree; for a top-level window that is the
        // window itself, which then stands at 0, 0.
        while (base->parent && tree.find(base->parent))
            base = tree.find(base->parent);
    }
    // Each output may be null: the image calls below ask for the size or the position alone.
    if (x)
        *x = r.left - (base ? base->rect.left : 0);
    if (y)
        *y = r.top - (base ? base->rect.top : 0);
    if (width)
        *width = r.right - r.left;
    if (height)
        *height = r.bottom - r.top;
}

gboolean grabFocus(AtkComponent* component) {
    HWND hwnd = hwndOf(component);
    // The answer tells how the handing over went, not whether the focus moved. The closure takes
    // the handle and not the object, and tests it again because the window may be gone or disabled
    // by the time it runs.
    return callOnWindowThread(hwnd, [hwnd] {
        if (IsWindow(hwnd) && IsWindowEnabled(hwnd))
            SetFocus(hwnd);
    });
}

void componentInit(AtkComponentIface* iface) {
    iface->get_extents = getExtents;
    iface->grab_focus = grabFocus;
}

// ---- top-level windows ------------------------------------------------------------

struct FrameAccessible {
    WindowAccessible parent;
};
struct FrameAccessibleClass {
    WindowAccessibleClass parent_class;
};
// There is nothing to fill in. The interface is implemented for the signals it brings, such as
// "create" and "activate", which the bridge emits on these objects.
void windowInit(AtkWindowIface*) {}
G_DEFINE_TYPE_WITH_CODE(FrameAccessible, frame_accessible, window_accessible_get_type(),
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_WINDOW, windowInit))
void frame_accessible_init(FrameAccessible*) {}
void frame_accessible_class_init(FrameAccessibleClass*) {}

// ---- push buttons -----------------------------------------------------------------

struct ButtonAccessible {
    WindowAccessible parent;
};
struct ButtonAccessibleClass {
    WindowAccessibleClass parent_class;
};
// Declared ahead because the type macro below names it.
void actionInit(AtkActionIface* iface);
G_DEFINE_TYPE_WITH_CODE(ButtonAccessible, button_accessible, window_accessible_get_type(),
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_ACTION, actionInit))
void button_accessible_init(ButtonAccessible*) {}
void button_accessible_class_init(ButtonAccessibleClass*) {}

// A press is a click through the window's input, as a person's: it is made on the
// window's thread when it next looks at its queue, and this call does not wait for it.
gboolean doAction(AtkAction* action, gint index) {
    const Node* node = nodeOf(action);
    // Refuses at once from the snapshot, which may lag behind the window; the closure asks the
    // live window again before it clicks.
    if (index != 0 || !node || !(node->states & kEnabled))
        return FALSE;
    HWND hwnd = node->hwnd;
    return callOnWindowThread(hwnd, [hwnd] {
        if (IsWindow(hwnd) && IsWindowEnabled(hwnd))
            automation::click(hwnd);
    });
}

gint actionCount(AtkAction*) {
    return 1;
}
const gchar* actionName(AtkAction*, gint index) {
    return index == 0 ? "click" : nullptr;
}
const gchar* actionKeyBinding(AtkAction* action, gint index) {
    const Node* node = nodeOf(action);
    // An empty string means the button has no mnemonic; null is for an index other than 0 or a
    // window that is gone.
    return index == 0 && node ? node->keyBinding.c_str() : nullptr;
}
const gchar* actionDescription(AtkAction*, gint) {
    return nullptr;
}

void actionInit(AtkActionIface* iface) {
    iface->do_action = doAction;
    iface->get_n_actions = actionCount;
    iface->get_name = actionName;
    iface->get_keybinding = actionKeyBinding;
    iface->get_description = actionDescription;
}

// ---- labels and edits -------------------------------------------------------------

struct TextAccessible {
    WindowAccessible parent;
};
struct TextAccessibleClass {
    WindowAccessibleClass parent_class;
};
void textInit(AtkTextIface* iface);
G_DEFINE_TYPE_WITH_CODE(TextAccessible, text_accessible, window_accessible_get_type(),
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_TEXT, textInit))
void text_accessible_init(TextAccessible*) {}
void text_accessible_class_init(TextAccessibleClass*) {}

const std::string& textOf(gpointer object) {
    // Gives the function something lasting to refer to when the window is gone.
    static const std::string empty;
    const Node* node = nodeOf(object);
    return node ? node->text : empty;
}

gchar* substring(const std::string& text, gint start, gint end) {
    const int count = characterCount(text);
    // A negative end, which ATK uses for "to the end", and one past the end both become the
    // length. The start is then held between 0 and the end, so a reversed range gives an empty
    // string.
    if (end < 0 || end > count)
        end = count;
    start = std::clamp(start, 0, end);
    // Offsets count characters while the text is UTF-8 bytes. For "héllo" from 1 to 3 the bytes
    // are 1 to 4, as é takes two, and the result is "él". It is a copy that the caller frees.
    std::size_t from = byteOffsetOf(text, start), to = byteOffsetOf(text, end);
    return g_strndup(text.data() + from, to - from);
}

gchar* getText(AtkText* text, gint start, gint end) {
    return substring(textOf(text), start, end);
}

gint getCharacterCount(AtkText* text) {
    return characterCount(textOf(text));
}

gint getCaretOffset(AtkText* text) {
    const Node* node = nodeOf(text);
    if (!node || node->caret < 0)
        return 0;
    // The node keeps the caret in bytes, so the characters before it are counted: byte 3 in "éa"
    // is character 2. substr stops at the end of the text, so a caret past it counts as the end.
    return characterCount(node->text.substr(0, static_cast<std::size_t>(node->caret)));
}

gunichar getCharacterAt(AtkText* text, gint offset) {
    const std::string& all = textOf(text);
    // The position just after the last character is allowed for a caret but has no character,
    // hence 0.
    if (offset < 0 || offset >= characterCount(all))
        return 0;
    return g_utf8_get_char(all.data() + byteOffsetOf(all, offset));
}

// The character, word or line around an offset; sentences and paragraphs are taken as
// lines, which is what the log's lines are.
gchar* getStringAt(AtkText* text, gint offset, AtkTextGranularity granularity, gint* startOut, gint* endOut) {
    const std::string& all = textOf(text);
    const int count = characterCount(all);
    offset = std::clamp(offset, 0, count);
    int start = offset, end = offset;
    auto at = [&](int i) { return getCharacterAt(text, i); };
    if (granularity == ATK_TEXT_GRANULARITY_CHAR) {
        end = std::min(count, offset + 1);
    } else if (granularity == ATK_TEXT_GRANULARITY_WORD) {
        // Stretches both ways to the nearest blank. In "ab cd", offset 3 gives "cd" from 3 to 5;
        // offset 2, on the blank, gives the word before it, "ab" from 0 to 2.
        while (start > 0 && !g_unichar_isspace(at(start - 1)))
            --start;
        while (end < count && !g_unichar_isspace(at(end)))
            ++end;
    } else {
        while (start > 0 && at(start - 1) != '\n')
            --start;
        while (end < count && at(end) != '\n')
            ++end;
        // The line end belongs to its line: in "ab\ncd", offset 1 gives "ab\n" from 0 to 3, and
        // the next line starts at 3. The last line may have none.
        if (end < count)
            ++end;
    }
    if (startOut)
        *startOut = start;
    if (endOut)
        *endOut = end;
    return substring(all, start, end);
}

gint selectionCount(AtkText*) {
    // Selections are not reported, though readNode uses the end of one as the caret.
    return 0;
}
gchar* getSelection(AtkText*, gint, gint* start, gint* end) {
    if (start)
        *start = 0;
    if (end)
        *end = 0;
    return nullptr;
}
gboolean setCaretOffset(AtkText*, gint) {
    // The caret cannot be moved from here; FALSE tells the client so.
    return FALSE;
}
AtkAttributeSet* runAttributes(AtkText*, gint offset, gint* start, gint* end) {
    // An empty run at the offset with no attributes: the text carries no formatting information.
    if (start)
        *start = offset;
    if (end)
        *end = offset;
    return nullptr;
}
AtkAttributeSet* defaultAttributes(AtkText*) {
    return nullptr;
}
void characterExtents(AtkText* text, gint, gint* x, gint* y, gint* width, gint* height, AtkCoordType coords) {
    // The place of single characters is not known, so whichever one is asked for gets the
    // rectangle of the whole window.
    getExtents(ATK_COMPONENT(text), x, y, width, height, coords);
}

void textInit(AtkTextIface* iface) {
    iface->get_text = getText;
    iface->get_character_count = getCharacterCount;
    iface->get_caret_offset = getCaretOffset;
    iface->get_character_at_offset = getCharacterAt;
    iface->get_string_at_offset = getStringAt;
    iface->get_n_selections = selectionCount;
    iface->get_selection = getSelection;
    iface->set_caret_offset = setCaretOffset;
    iface->get_run_attributes = runAttributes;
    iface->get_default_attributes = defaultAttributes;
    iface->get_character_extents = characterExtents;
}

// ---- pictures ---------------------------------------------------------------------

struct ImageAccessible {
    WindowAccessible parent;
};
struct ImageAccessibleClass {
    WindowAccessibleClass parent_class;
};
void imageInit(AtkImageIface* iface);
G_DEFINE_TYPE_WITH_CODE(ImageAccessible, image_accessible, window_accessible_get_type(),
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_IMAGE, imageInit))
void image_accessible_init(ImageAccessible*) {}
void image_accessible_class_init(ImageAccessibleClass*) {}

const gchar* imageDescription(AtkImage* image) {
    return getDescription(ATK_OBJECT(image));
}
void imageSize(AtkImage* image, gint* width, gint* height) {
    // The size is the same in every coordinate system, so the one passed here makes no difference.
    getExtents(ATK_COMPONENT(image), nullptr, nullptr, width, height, ATK_XY_SCREEN);
}
void imagePosition(AtkImage* image, gint* x, gint* y, AtkCoordType coords) {
    getExtents(ATK_COMPONENT(image), x, y, nullptr, nullptr, coords);
}

void imageInit(AtkImageIface* iface) {
    iface->get_image_description = imageDescription;
    iface->get_image_size = imageSize;
    iface->get_image_position = imagePosition;
}

// ---- the application --------------------------------------------------------------

struct ApplicationAccessible {
    // Derives straight from AtkObject and has no window handle, so hwndOf and nodeOf must not be
    // used on it.
    AtkObject parent;
};
struct ApplicationAccessibleClass {
    AtkObjectClass parent_class;
};
G_DEFINE_TYPE(ApplicationAccessible, application_accessible, ATK_TYPE_OBJECT)
void application_accessible_init(ApplicationAccessible*) {}

gint topLevelCount(AtkObject*) {
    return static_cast<gint>(bridgeState().tree.topLevels().size());
}
AtkObject* refTopLevel(AtkObject*, gint index) {
    // Works as refChild does, with the top-level windows in place of a window's children.
    auto tops = bridgeState().tree.topLevels();
    if (index < 0 || static_cast<std::size_t>(index) >= tops.size())
        return nullptr;
    AtkObject* child = objectFor(tops[static_cast<std::size_t>(index)]);
    return child ? ATK_OBJECT(g_object_ref(child)) : nullptr;
}
AtkObject* noParent(AtkObject*) {
    return nullptr;
}
gint noIndex(AtkObject*) {
    return -1;
}

void application_accessible_class_init(ApplicationAccessibleClass* klass) {
    // Name and role are not overridden, so ATK's own fields answer for them; makeApplication fills
    // those in.
    AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
    atk->get_n_children = topLevelCount;
    atk->ref_child = refTopLevel;
    atk->get_parent = noParent;
    atk->get_index_in_parent = noIndex;
}

} // namespace

// The number is the index into the list of types in makeObject, and applyWaiting compares it to
// tell whether a changed role needs a new object. A new kind has to be added in both functions.
int objectKind(Role role) {
    switch (role) {
    case Role::Frame:
    case Role::Dialog:
    case Role::Alert:
        return 1;
    case Role::PushButton:
        return 2;
    case Role::Label:
    case Role::Text:
        return 3;
    case Role::Image:
    case Role::Icon:
    case Role::Animation:
        return 4;
    default:
        return 0;
    }
}

AtkObject* makeObject(HWND hwnd, Role role) {
    // In the order of objectKind's numbers: plain window, frame, button, text, image. Asking for a
    // type registers it on first use.
    static const GType kinds[] = {window_accessible_get_type(), frame_accessible_get_type(),
                                  button_accessible_get_type(), text_accessible_get_type(),
                                  image_accessible_get_type()};
    auto* object = static_cast<WindowAccessible*>(g_object_new(kinds[objectKind(role)], nullptr));
    // Set right after creation, because until then the object answers for a null window.
    object->hwnd = hwnd;
    atk_object_initialize(ATK_OBJECT(object), nullptr);
    return ATK_OBJECT(object);
}

AtkObject* makeApplication() {
    AtkObject* app = ATK_OBJECT(g_object_new(application_accessible_get_type(), nullptr));
    atk_object_initialize(app, nullptr);
    atk_object_set_role(app, ATK_ROLE_APPLICATION);
    atk_object_set_name(app, applicationName().c_str());
    return app;
}

BridgeState& bridgeState() {
    // One state for the process, made on first use and never deleted. It has no lock, so it must
    // stay on the accessibility thread.
    static auto* state = new BridgeState;
    return *state;
}

AtkObject* objectFor(HWND hwnd) {
    BridgeState& state = bridgeState();
    // The map is asked before the tree, so a window that has just left the tree still has its
    // object until forget(). That is what lets emit() say "destroy" on it.
    if (auto it = state.objects.find(hwnd); it != state.objects.end())
        return it->second;
    const Node* node = state.tree.find(hwnd);
    if (!node)
        return nullptr;
    AtkObject* object = makeObject(hwnd, node->role);
    // The map keeps the reference that creation gave; callers borrow it. The kind is noted
    // alongside so that a later change of role can be compared with it.
    state.objects.emplace(hwnd, object);
    state.kinds[hwnd] = objectKind(node->role);
    return object;
}

void forget(HWND hwnd) {
    BridgeState& state = bridgeState();
    if (auto it = state.objects.find(hwnd); it != state.objects.end()) {
        AtkObject* object = it->second;
        // Taken out of the maps before the signal, so that a handler asking for this window does
        // not get the dying object.
        state.objects.erase(it);
        state.kinds.erase(hwnd);
        // Said while our reference still holds the object. A client with a reference of its own
        // may keep it longer, and now knows that its window is no longer served by it.
        atk_object_notify_state_change(object, ATK_STATE_DEFUNCT, TRUE);
        g_object_unref(object);
    }
}

} // namespace platform::accessibility::atk
