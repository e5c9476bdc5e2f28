// Result codes the reader puts in its answers. The first three are the values the update
// tool tells apart; the others are the reader's own reasons for refusing or failing.
#pragma once

#include <cstdint>
#include <string_view>

namespace readerside::protocol {

enum class ReaderCode : std::uint16_t {
    Ok = 0x0000,
    SameVersion = 0xF033,    // the image is the version the reader runs
    OlderVersion = 0xF093,   // the image is older than what the reader runs
    NotPrepared = 0xF0A1,    // an application image sent to a reader that was not prepared
    WrongFamily = 0xF0A2,    // the image is for another model
    BadImage = 0xF0A3,       // header or digest of the image does not hold
    TransferFailed = 0xF0A4, // data missing or longer than announced at the end of a transfer
    Unexpected = 0xF0A5,     // a request that makes no sense in the reader's present state
};

std::string_view describe(ReaderCode code);

} // namespace readerside::protocol
