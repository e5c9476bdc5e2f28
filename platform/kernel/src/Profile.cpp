// Profile strings over whole-file reads and atomic replacement.
#include "kernel/Profile.h"

#include "AtomicFile.h"
#include "PathErrors.h"
#include "ProfileText.h"
#include "kernel/LastError.h"
#include "kernel/Paths.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <sys/stat.h>

namespace {

// One writer at a time, so two updates of one file in this process never lose each
// other's change.
std::mutex g_profileMutex;

// An empty result means no path could be formed; WritePrivateProfileStringA turns that into
// ERROR_PATH_NOT_FOUND. A name that already has a folder is only converted to native form.
std::string profilePath(LPCSTR fileName) {
    if (platform::isBareName(fileName)) {
        // No Windows directory: no file, rather than one at the root.
        const std::string folder = platform::windowsDirectory();
        return folder.empty() ? std::string() : platform::joinPath(folder, fileName);
    }
    return platform::nativePath(fileName);
}

// Null counts as having no line break, so the optional key and value can be passed in unchecked.
bool holdsLineBreak(LPCSTR text) {
    return text && std::strpbrk(text, "\r\n") != nullptr;
}

// Writes the names one after another, each ended by a null, with one more null after the last. The
// result leaves out that final null: "a" and "bc" make 5 bytes, need a size of 6 and return 5.
DWORD copyList(const std::vector<std::string>& names, LPSTR buffer, DWORD size) {
    if (size < 2) {
        if (size == 1)
            buffer[0] = '\0';
        return 0;
    }
    std::string list;
    for (const auto& name : names) {
        list += name;
        list += '\0';
    }
    if (list.size() + 1 <= size) {
        std::memcpy(buffer, list.data(), list.size());
        buffer[list.size()] = '\0';
        if (list.empty())
            buffer[1] = '\0'; // an empty list still ends with two nulls
        return static_cast<DWORD>(list.empty() ? 0 : list.size());
    }
    // The list is cut by bytes, so a name may be split, and the last two bytes stay reserved for
    // the double null. With size 5, "a" and "bc" store "a", null, "b", null, null and return 3.
    std::memcpy(buffer, list.data(), size - 2);
    buffer[size - 2] = '\0';
    buffer[size - 1] = '\0';
    return size - 2;
}

} // namespace

BOOL WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString, LPCSTR lpFileName) {
    // These characters would change how the line reads back: a key "a=b" set to "c" would be
    // stored as "a=b=c" and found again as key "a".
    if (!lpAppName || !lpFileName || !*lpFileName || holdsLineBreak(lpAppName) || holdsLineBreak(lpKeyName) ||
        holdsLineBreak(lpString) || std::strchr(lpAppName, ']') || (lpKeyName && std::strchr(lpKeyName, '=')))
        return platform::failWith(ERROR_INVALID_PARAMETER);

    std::string path = profilePath(lpFileName);
    if (path.empty())
        return platform::failWith(ERROR_PATH_NOT_FOUND);
    // Held from the read to the commit, because the edit is computed from the text just read.
    std::lock_guard lock(g_profileMutex);

    platform::FileRead current = platform::readWholeFile(path);
    // A missing file is not a failure here: setting a value creates it.
    bool absent = current.error == ENOENT;
    if (current.error && !absent)
        return platform::failWith(platform::pathError(path, current.error));

    std::string updated = platform::profile::edit(current.contents, lpAppName, lpKeyName, lpString);
    // Setting the value already there, or deleting what is not there, succeeds without rewriting
    // the file. A deletion on a missing file does not create one.
    if (updated == current.contents && (!absent || !lpKeyName || !lpString)) {
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    }

    // An existing file keeps its mode; a new one gets what the umask gives.
    std::optional<mode_t> mode;
    struct stat st {};
    if (!absent && ::stat(path.c_str(), &st) == 0)
        mode = st.st_mode;

    platform::AtomicFile file(path);
    // Each step runs only if the one before it returned 0, so a failed write is never committed.
    DWORD error = file.open();
    if (!error)
        error = file.write(updated.data(), updated.size());
    if (!error)
        error = file.commit(mode, nullptr, false);
    if (error)
        return platform::failWith(error);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

DWORD GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault, LPSTR lpReturnedString,
                               DWORD nSize, LPCSTR lpFileName) {
    if (!lpReturnedString || nSize == 0 || !lpFileName || !*lpFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string path = profilePath(lpFileName);
    platform::FileRead file = platform::readWholeFile(path);
    const std::string& text = file.contents;

    // A null section asks for the section names whatever the key is; a null key asks for the key
    // names of the given section.
    if (!lpAppName)
        return copyList(platform::profile::sectionNames(text), lpReturnedString, nSize);
    if (!lpKeyName)
        return copyList(platform::profile::keyNames(text, lpAppName), lpReturnedString, nSize);

    std::optional<std::string> value;
    // An unreadable file, a missing section and a missing key all end in the default. A key with
    // an empty value does not, since the optional is then set.
    if (!file.error)
        value = platform::profile::lookup(text, lpAppName, lpKeyName);
    if (!value) {
        std::string fallback = lpDefault ? lpDefault : "";
        // Only the default loses its trailing spaces here; a value that was found has been trimmed
        // by lookup.
        while (!fallback.empty() && fallback.back() == ' ')
            fallback.pop_back();
        value = std::move(fallback);
    }
    DWORD copied = platform::copyTruncating(*value, lpReturnedString, nSize);
    // The terminator takes one byte of the buffer, so the reported length is at most nSize - 1.
    if (copied == nSize)
        copied = nSize - 1;
    // A read error is reported even though the default was delivered, so a caller can get a
    // nonzero length together with ERROR_FILE_NOT_FOUND.
    SetLastError(file.error ? ERROR_FILE_NOT_FOUND : ERROR_SUCCESS);
    return copied;
}
