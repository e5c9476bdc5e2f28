// The layer's trace: one line per event, appended to galss.log in the runtime folder of the
// Windows directory by every process of the layer and by the libraries that use it.
#pragma once

#include <string>
#include <string_view>

namespace galss {

class Trace {
public:
    Trace(std::string windowsDir, std::string who);

    void line(std::string_view text) const;
    const std::string& windowsDir() const { return m_windowsDir; }

private:
    std::string m_windowsDir;
    std::string m_file;
    std::string m_who;
};

} // namespace galss
