// The runtime library's _access, over access(2) for the real user.
#include "kernel/Paths.h"
#include "kernel/Runtime.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

int _access(const char* path, int mode) {
    if (!path || (mode != 0 && mode != 2 && mode != 4 && mode != 6)) {
        errno = EINVAL;
        return -1;
    }
    const std::string native = platform::nativePath(path);
    int how = F_OK;
    if (mode & 2)
        how |= W_OK;
    if (mode & 4)
        how |= R_OK;
    struct stat st {};
    if (::stat(native.c_str(), &st) != 0)
        return -1;
    // Making a file in a folder needs its search right as well.
    if ((mode & 2) && S_ISDIR(st.st_mode))
        how |= X_OK;
    return ::access(native.c_str(), how) == 0 ? 0 : -1;
}
