// Whole-length queries of the Windows and program directories. The platform calls
// report a truncation (a result equal to or larger than the buffer), and the buffer
// then grows until the path fits: a 256-character buffer would cut deep folders.
#include "galss/Paths.h"

#include "kernel/Kernel.h"

#include <algorithm>
#include <vector>

std::string GetWindowsDir() {
    std::vector<char> buffer(256);
    for (;;) {
        UINT length = GetWindowsDirectoryA(buffer.data(), static_cast<UINT>(buffer.size()));
        if (length == 0)
            return std::string();
        if (length < buffer.size())
            return std::string(buffer.data(), length);
        // Too small: the result is the size needed, terminator included.
        buffer.resize(std::max<std::size_t>(length + 1, buffer.size() * 2));
    }
}

std::string GetProgramDir() {
    std::vector<char> buffer(256);
    for (;;) {
        DWORD length = GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return std::string();
        if (length < buffer.size()) {
            std::string path(buffer.data(), length);
            std::size_t cut = path.find_last_of("\\/");
            return cut == std::string::npos ? std::string() : path.substr(0, cut);
        }
        buffer.resize(buffer.size() * 2);
    }
}
