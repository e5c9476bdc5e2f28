// CGdiObject and its kinds. Owning objects are found by handle through one table shared
// by all threads; wrappers for handles owned elsewhere are kept per thread until the
// thread's idle time drops them (DeleteTempMap).
#include "framework/GdiObjects.h"

#include "draw/Resources.h"
#include "framework/CDC.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

// Few objects own handles at once (a dialog's bitmaps, a brush for a fill), so a flat list:
// a fill's brush joins and leaves it without an allocation.
struct Owner {
    HGDIOBJ handle;
    CGdiObject* object;
};

// The mutex guards the list: adding, removing and searching each hold it, as objects of different
// threads share the table.
struct Owners {
    std::mutex mutex;
    std::vector<Owner> objects;
};

Owners& owners() {
    static Owners* instance = new Owners; // global objects may outlive any static here
    return *instance;
}

// One handle can have several wrappers of different classes, hence the multimap. Each thread sees
// only its own, so no lock is needed.
thread_local std::unordered_multimap<HGDIOBJ, std::unique_ptr<CGdiObject>> t_temporaries;

} // namespace

CGdiObject::~CGdiObject() {
    if (m_bTemporary)
        return; // the handle belongs to someone else
    DeleteObject();
}

BOOL CGdiObject::Attach(HGDIOBJ object) {
    if (!object || m_hObject)
        return FALSE;
    m_hObject = object;
    auto& o = owners();
    std::lock_guard lock(o.mutex);
    // A handle has at most one entry. If a second object attaches the same handle, as happens with
    // two objects for one stock object, the entry moves to the newer one.
    auto it = std::find_if(o.objects.begin(), o.objects.end(),
                           [object](const Owner& e) { return e.handle == object; });
    if (it != o.objects.end())
        it->object = this;
    else
        o.objects.push_back(Owner{object, this});
    return TRUE;
}

HGDIOBJ CGdiObject::Detach() {
    HGDIOBJ object = m_hObject;
    m_hObject = nullptr;
    if (object && !m_bTemporary) {
        auto& o = owners();
        std::lock_guard lock(o.mutex);
        // Both handle and object must match, so an object whose entry has passed to a newer one
        // does not remove that one's entry.
        auto it = std::find_if(o.objects.begin(), o.objects.end(),
                               [&](const Owner& e) { return e.handle == object && e.object == this; });
        // The last entry fills the gap and is then popped, which avoids shifting the rest; the
        // order of the list means nothing.
        if (it != o.objects.end()) {
            *it = o.objects.back();
            o.objects.pop_back();
        }
    }
    return object;
}

BOOL CGdiObject::DeleteObject() {
    if (!m_hObject)
        return FALSE;
    // The entry is removed before the handle is freed. The system may reuse the value at once for
    // another thread's object, which the old entry would then hide.
    return ::DeleteObject(Detach());
}

int CGdiObject::GetObject(int size, LPVOID buffer) const {
    return ::GetObject(m_hObject, size, buffer);
}

UINT CGdiObject::GetObjectType() const {
    return ::GetObjectType(m_hObject);
}

BOOL CGdiObject::CreateStockObject(int index) {
    return Attach(::GetStockObject(index));
}

CGdiObject* CGdiObject::FromHandle(HGDIOBJ object) {
    return fromHandleAs<CGdiObject>(object);
}

// Drops the calling thread's wrappers but not their handles. Pointers to such wrappers are dead
// afterwards and must not be stored across this call.
void CGdiObject::DeleteTempMap() {
    t_temporaries.clear();
}

// The lock covers the search only; the object found must be kept alive by whoever owns it.
CGdiObject* CGdiObject::findOwner(HGDIOBJ object) {
    auto& o = owners();
    std::lock_guard lock(o.mutex);
    for (const Owner& e : o.objects)
        if (e.handle == object)
            return e.object;
    return nullptr;
}

// The caller's test picks the wrapper of the wanted class among those for the same handle; null
// means none of that kind exists yet.
CGdiObject* CGdiObject::findTemporary(HGDIOBJ object, bool (*isKind)(CGdiObject*)) {
    auto [first, last] = t_temporaries.equal_range(object);
    for (auto it = first; it != last; ++it)
        if (isKind(it->second.get()))
            return it->second.get();
    return nullptr;
}

void CGdiObject::keepTemporary(HGDIOBJ object, std::unique_ptr<CGdiObject> wrapper) {
    // The handle is written directly because Attach would list the wrapper as an owner. The
    // temporary mark makes its destructor leave the handle alone.
    wrapper->m_hObject = object;
    wrapper->m_bTemporary = true;
    t_temporaries.emplace(object, std::move(wrapper));
}

BOOL CBitmap::LoadBitmap(LPCSTR name) {
    HBITMAP loaded = ::LoadBitmap(nullptr, name);
    if (!loaded)
        return FALSE;
    // Attach refuses if this object already has a handle. The new bitmap would then belong to
    // nobody, so it is deleted and the old one stays.
    if (!Attach(loaded)) {
        ::DeleteObject(loaded);
        return FALSE;
    }
    return TRUE;
}

BOOL CBitmap::LoadBitmap(UINT id) {
    return LoadBitmap(MAKEINTRESOURCE(id));
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height) {
    HBITMAP made = ::CreateCompatibleBitmap(dc ? dc->m_hDC : nullptr, width, height);
    // A failed creation skips this block and returns FALSE below; only a real handle that could
    // not be attached needs deleting. The other Create functions here that make a new object
    // follow the same pattern.
    if (made && !Attach(made)) {
        ::DeleteObject(made);
        return FALSE;
    }
    return made != nullptr;
}

BOOL CBitmap::CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
    HBITMAP made = ::CreateBitmap(width, height, planes, bitsPerPixel, bits);
    if (made && !Attach(made)) {
        ::DeleteObject(made);
        return FALSE;
    }
    return made != nullptr;
}

// Returns the number of bytes written, 0 on failure, which is what GetSize tests.
int CBitmap::GetBitmap(BITMAP* info) const {
    return ::GetObject(m_hObject, sizeof(BITMAP), info);
}

CSize CBitmap::GetSize() const {
    BITMAP info{};
    if (!GetBitmap(&info))
        return CSize();
    return CSize(info.bmWidth, info.bmHeight);
}

CBitmap* CBitmap::FromHandle(HBITMAP bitmap) {
    return fromHandleAs<CBitmap>(bitmap);
}

BOOL CBrush::CreateSolidBrush(COLORREF color) {
    HBRUSH made = ::CreateSolidBrush(color);
    if (made && !Attach(made)) {
        ::DeleteObject(made);
        return FALSE;
    }
    return made != nullptr;
}

BOOL CBrush::CreateSysColorBrush(int index) {
    return Attach(::GetSysColorBrush(index));
}

CBrush* CBrush::FromHandle(HBRUSH brush) {
    return fromHandleAs<CBrush>(brush);
}

BOOL CPen::CreatePen(int style, int width, COLORREF color) {
    HPEN made = ::CreatePen(style, width, color);
    if (made && !Attach(made)) {
        ::DeleteObject(made);
        return FALSE;
    }
    return made != nullptr;
}

CPen* CPen::FromHandle(HPEN pen) {
    return fromHandleAs<CPen>(pen);
}

BOOL CFont::CreateFontIndirect(const LOGFONTA* font) {
    HFONT made = ::CreateFontIndirect(font);
    if (made && !Attach(made)) {
        ::DeleteObject(made);
        return FALSE;
    }
    return made != nullptr;
}

BOOL CFont::CreatePointFont(int pointTenths, LPCSTR faceName, CDC*) {
    LOGFONTA font{};
    // The size comes in tenths of a point, 720 to the inch, and is scaled to 96 dots per inch: 90,
    // or 9 points, gives 12. The minus sign asks for that character height, without the internal
    // leading.
    font.lfHeight = -MulDiv(pointTenths, 96, 720);
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = DEFAULT_CHARSET;
    // The structure starts zeroed and the last byte is not written, so a longer name is cut but
    // still terminated.
    if (faceName)
        std::strncpy(font.lfFaceName, faceName, LF_FACESIZE - 1);
    return CreateFontIndirect(&font);
}

int CFont::GetLogFont(LOGFONTA* font) const {
    return ::GetObject(m_hObject, sizeof(LOGFONTA), font);
}

CFont* CFont::FromHandle(HFONT font) {
    return fromHandleAs<CFont>(font);
}
