// Asking the reader how it is: its state and card, then its versions.
#pragma once

#include "Trace.h"
#include "protocol/Messages.h"

#include <array>
#include <string>

namespace atlw32 {

struct ReaderSnapshot {
    bool answered = false;
    readerside::protocol::StatusReply status;
    bool hasVersion = false;
    std::array<char, readerside::protocol::kKernelVersionSize> kernel{};
};

// 0 when the reader answers with a card in it, 0xF022 when it answers without one, another
// code when it cannot be reached; bounded to about a second.
unsigned short consultReader(const galss::Trace& trace, const std::string& application,
                             const std::string& reader, ReaderSnapshot& snapshot);

} // namespace atlw32
