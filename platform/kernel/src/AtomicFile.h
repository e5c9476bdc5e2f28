// Replacing a file atomically: the new contents go to a temporary file in the target's
// folder, which is renamed over the target once complete. The target is never opened
// for writing, so a symbolic link there is replaced, not written through, and a
// failure at any point leaves the target as it was.
#pragma once

#include "kernel/Types.h"

#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace platform {

class AtomicFile {
public:
    explicit AtomicFile(std::string target);
    ~AtomicFile(); // removes the temporary file unless committed
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Each returns ERROR_SUCCESS or the platform's error code.
    DWORD open();
    DWORD write(const void* data, std::size_t size);
    // Gives the file `mode` (when given; else the umask's choice) and `mtime` (when not
    // null), makes it durable and puts it in
    // place of the target. With failIfExists, anything already at the target gives
    // ERROR_FILE_EXISTS and stays.
    DWORD commit(std::optional<mode_t> mode, const struct timespec* mtime, bool failIfExists);

private:
    std::string m_target;
    std::string m_temp;
    int m_fd = -1;
};

// The whole file at `path`, or the errno that stopped the read.
struct FileRead {
    std::string contents;
    int error = 0;
};
FileRead readWholeFile(const std::string& path);

} // namespace platform
