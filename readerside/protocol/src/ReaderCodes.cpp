// Sentences for the reader's result codes, for traces and screens.
#include "protocol/ReaderCodes.h"

namespace readerside::protocol {

// Maps each named code to a fixed sentence. The returned views point at string literals, so they
// stay valid for the whole run and callers need not copy them.
std::string_view describe(ReaderCode code) {
    switch (code) {
    case ReaderCode::Ok:
        return "accepted";
    case ReaderCode::SameVersion:
        return "image is the version the reader runs";
    case ReaderCode::OlderVersion:
        return "image is older than the reader's software";
    case ReaderCode::NotPrepared:
        return "reader is not prepared for an application image";
    case ReaderCode::WrongFamily:
        return "image is for another model";
    case ReaderCode::BadImage:
        return "image header or digest is wrong";
    case ReaderCode::TransferFailed:
        return "image data incomplete";
    case ReaderCode::Unexpected:
        return "request not expected in this state";
    }
    // Reached by codes without an enumerator, which decodeCode lets through from the line.
    return "unknown code";
}

} // namespace readerside::protocol
