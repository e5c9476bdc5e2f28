// The update tool and the reader service library give each result code one name. The tool
// never includes the library's header, so the two lists meet only here.
#include "atlw32/ReaderService.h"
#include "atlw32/probe/ToolCalls.h"
#include "galss/ReaderService.h"

#include <gtest/gtest.h>

#include <set>

namespace {

struct Code {
    const char* name;
    unsigned tool;
    unsigned library;
};

// A name that either side lacks does not compile.
#define SAME_NAME(name)                                                                                      \
    Code {                                                                                                   \
#name, ::name, atlw32::name                                                                          \
    }

TEST(ResultNames, EachCodeTheToolTellsApartHasItsNameAndValueInTheLibrary) {
    const Code codes[] = {
        SAME_NAME(READER_OK),
        SAME_NAME(READER_NO_ANSWER),
        SAME_NAME(READER_STATE_OK),
        SAME_NAME(READER_NOT_NEWER),
        SAME_NAME(READER_NOT_NEWER_ALT),
        SAME_NAME(READER_OSM_ACTIVE),
        SAME_NAME(READER_BAD_IMAGE),
        SAME_NAME(READER_IMAGE_UNREADABLE),
        SAME_NAME(READER_IMAGE_300_UNUSABLE),
        SAME_NAME(READER_IMAGE_210_UNUSABLE),
        SAME_NAME(READER_PORT_DENIED),
        SAME_NAME(READER_LAYER_REFUSED),
        // Made by the caller, not by the library: the probe calls it as the tool does.
        SAME_NAME(READER_LIBRARY_MISSING),
    };
    for (const auto& code : codes)
        EXPECT_EQ(code.tool, code.library) << code.name;
}

// One name a code inside the library too, and none that the tool keeps for its own
// failures (a library it cannot load, a worker it cannot start).
TEST(ResultNames, LibraryCodesAreDistinctAndNoneIsTheTools) {
    const unsigned library[] = {
        atlw32::READER_OK,
        atlw32::READER_STATE_OK,
        atlw32::READER_NO_ANSWER,
        atlw32::READER_NOT_NEWER,
        atlw32::READER_NOT_NEWER_ALT,
        atlw32::READER_OSM_ACTIVE,
        atlw32::READER_NOT_PREPARED,
        atlw32::READER_OTHER_MODEL,
        atlw32::READER_BAD_IMAGE,
        atlw32::READER_TRANSFER_ERROR,
        atlw32::READER_LAYER_UNAVAILABLE,
        atlw32::READER_BAD_ARGUMENT,
        atlw32::READER_IMAGE_UNREADABLE,
        atlw32::READER_IMAGE_300_UNUSABLE,
        atlw32::READER_IMAGE_210_UNUSABLE,
        atlw32::READER_PORT_DENIED,
        atlw32::READER_LAYER_REFUSED,
    };
    std::set<unsigned> seen;
    for (const unsigned code : library) {
        EXPECT_TRUE(seen.insert(code).second) << std::hex << code;
        EXPECT_NE(code, ::READER_LIBRARY_MISSING);
        EXPECT_NE(code, ::READER_THREAD_FAILED);
    }
}

} // namespace
