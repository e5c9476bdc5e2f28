// Sending a firmware image to the reader: the image is checked first, then streamed through
// the layer's channel until the reader has taken it.
#pragma once

#include "Trace.h"

#include <string>

namespace atlw32 {

// What the refusal handle keeps of the last push.
struct Refusal {
    unsigned short code = 0;
    std::string reason;
};

unsigned short pushImage(const galss::Trace& trace, const std::string& application, const std::string& reader,
                         const std::string& imagePath, const std::string& familyCode, Refusal& refusal);

} // namespace atlw32
