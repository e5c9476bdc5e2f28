// A shared object loaded by full path for as long as the object lives, and the loading of
// one piece of the layer from the Windows directory with its trace when it cannot be used.
#pragma once

#include "Trace.h"

#include <string>
#include <utility>

namespace galss {

class SharedObject {
public:
    SharedObject() = default;
    SharedObject(const SharedObject&) = delete;
    SharedObject& operator=(const SharedObject&) = delete;
    SharedObject(SharedObject&& other) noexcept : m_handle(std::exchange(other.m_handle, nullptr)) {}
    SharedObject& operator=(SharedObject&& other) noexcept;
    ~SharedObject();

    // Loads the file; on failure the object stays empty and error says why.
    static SharedObject load(const std::string& path, std::string& error);

    bool loaded() const { return m_handle != nullptr; }
    void* symbol(const char* name) const;

private:
    void* m_handle = nullptr;
};

// One piece of the layer: the shared object and the interface its entry function returns.
template <typename Interface> struct Piece {
    SharedObject object;
    const Interface* api = nullptr;

    explicit operator bool() const { return api != nullptr; }
};

// Loads `file` from the Windows directory and asks it for its interface through `entry`;
// traces what is wrong when the file is missing, is no shared object, or is of another kind.
void* loadPieceEntry(const Trace& trace, const char* file, const char* entry, SharedObject& object);

template <typename Interface>
Piece<Interface> loadPiece(const Trace& trace, const char* file, const char* entry, int version) {
    Piece<Interface> piece;
    void* function = loadPieceEntry(trace, file, entry, piece.object);
    if (function == nullptr) {
        return piece;
    }
    const Interface* api = reinterpret_cast<const Interface* (*)()>(function)();
    if (api == nullptr || api->version != version) {
        trace.line(std::string(file) + " is of another version; the layer's files do not belong together");
        return piece;
    }
    piece.api = api;
    return piece;
}

} // namespace galss
