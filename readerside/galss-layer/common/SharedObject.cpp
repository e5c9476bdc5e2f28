// dlopen by full path, and the layer's checks on a piece it loads.
#include "SharedObject.h"

#include "galss/LayerFiles.h"

#include <dlfcn.h>
#include <sys/stat.h>

namespace galss {

// Owns library handles and finds the entry function of a layer piece. Loading checks that the file
// is there, opens it into the caller's object and looks up the entry; a failure is traced and
// gives null. The function found is usable only while that object holds its handle, so the two
// must be kept together. A move empties its source, so that each handle is closed once.
SharedObject& SharedObject::operator=(SharedObject&& other) noexcept {
    // Self-assignment must not reach the dlclose, or the object would keep a handle it has just
    // closed.
    if (this != &other) {
        if (m_handle != nullptr) {
            ::dlclose(m_handle);
        }
        m_handle = std::exchange(other.m_handle, nullptr);
    }
    return *this;
}

SharedObject::~SharedObject() {
    if (m_handle != nullptr) {
        ::dlclose(m_handle);
    }
}

SharedObject SharedObject::load(const std::string& path, std::string& error) {
    SharedObject object;
    // RTLD_NOW makes an unresolved function fail here rather than at its first call; RTLD_LOCAL
    // keeps the piece's symbols from serving libraries loaded later.
    object.m_handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (object.m_handle == nullptr) {
        // dlerror clears its message when read, so it is called once and kept.
        const char* reason = ::dlerror();
        error = reason != nullptr ? reason : "cannot be loaded";
    }
    return object;
}

void* SharedObject::symbol(const char* name) const {
    return m_handle != nullptr ? ::dlsym(m_handle, name) : nullptr;
}

void* loadPieceEntry(const Trace& trace, const char* file, const char* entry, SharedObject& object) {
    const std::string path = inDirectory(trace.windowsDir(), file);
    struct stat info {};
    // Looked up first so that an absent file gets its own trace line, apart from one that is there
    // but does not load.
    if (::stat(path.c_str(), &info) != 0) {
        trace.line(std::string(file) + " is missing from " + trace.windowsDir() +
                   ": the layer is incomplete");
        return nullptr;
    }
    std::string error;
    object = SharedObject::load(path, error);
    if (!object.loaded()) {
        trace.line(std::string(file) + " cannot be loaded: " + error);
        return nullptr;
    }
    void* function = object.symbol(entry);
    // The object stays loaded even now; the caller's object closes it when it goes.
    if (function == nullptr) {
        trace.line(std::string(file) + " is not a file of this layer (no " + entry + ")");
    }
    return function;
}

} // namespace galss
