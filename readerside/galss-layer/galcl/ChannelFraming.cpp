// galclw32.dll: frames the messages that the client library and the server exchange.
#include "Framing.h"

namespace galss {
namespace {

constexpr FramingInterface kInterface{kPieceVersion, encodeMessage, decodeMessage};

} // namespace
} // namespace galss

extern "C" const galss::FramingInterface* galssFramingInterface() {
    return &galss::kInterface;
}
