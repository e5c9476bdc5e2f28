// Fuzz target: galss.ini as galinw32.dll reads it. Whatever the file holds, the reader either
// gives settings within their ranges or a refusal whose text stays short.
#include "galss/LayerFiles.h"
#include "galss/Pieces.h"

#include <cstdlib>
#include <fstream>
#include <string>

using namespace galss;

namespace {

const std::string& folder() {
    static const std::string path = [] {
        char pattern[] = "/tmp/galss-ini-fuzz-XXXXXX";
        return std::string(::mkdtemp(pattern) != nullptr ? pattern : "/tmp");
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::ofstream(inDirectory(folder(), kIniFile), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    LayerSettings settings;
    std::string error;
    const Status status = galssSettingsInterface()->read(folder(), settings, error);
    if (status == Status::Ok) {
        const LineSettings& line = settings.line;
        if (settings.port < 1 || settings.port > 5 || line.stopBits < 1 || line.stopBits > 2 ||
            line.dataBits < 5 || line.dataBits > 8 || line.parity < 0 || line.parity > 2 || line.flow < 0 ||
            line.flow > 2 || settings.idleStopSeconds < 0) {
            std::abort();
        }
    } else if (status != Status::BadSettings || error.size() > 300) {
        std::abort();
    }
    return 0;
}
