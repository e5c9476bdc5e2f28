// The reader service library as a caller that loads it at run time sees it: the types of its
// seven functions and the result codes they give. The library itself exports the functions
// with C linkage; callers look them up by name.
#pragma once

#include <cstdint>

namespace atlw32 {

using CreerEtatLecteur = void* (*)();
using ConsulterEtatLecteur = unsigned short (*)(const char* application, const char* reader, void* state);
using LecteurGetVersionNoyau = unsigned short (*)(void* state, char* version12);
using LibererEtatLecteur = unsigned short (*)(void* state);
using CreerRefus = void* (*)();
using MettreAJourApplication = unsigned short (*)(const char* application, const char* reader,
                                                  const unsigned char* options3, const char* imagePath,
                                                  const char* familyCode, void* refusal);
using LibererRefus = unsigned short (*)(void* refusal);

inline constexpr std::size_t kKernelVersionSize = 12;

// Result codes. The reader's own refusals (0xF033, 0xF093, 0xF0A1 to 0xF0A5, or any other
// code it gives) are passed through as it gives them. Each code the update tool tells apart
// has the tool's name here too, so that one code reads the same on both sides; the tool
// never includes this header, and ResultNamesTest holds the two lists together.
enum Result : unsigned short {
    READER_OK = 0x0000,
    READER_STATE_OK = 0xF022,      // the reader answers, with no card in it
    READER_NO_ANSWER = 0x0400,     // no reader answers on the channel's port
    READER_NOT_NEWER = 0xF033,     // the image is the version the reader runs
    READER_NOT_NEWER_ALT = 0xF093, // the image is older than the reader's software
    // Another application holds the channel or the port; the tool asks the operator to
    // close the mail-security tool (OSM) that usually does.
    READER_OSM_ACTIVE = 0xF099,
    READER_NOT_PREPARED = 0xF0A1,      // an application image to a reader that was not prepared
    READER_OTHER_MODEL = 0xF0A2,       // the image is for another model than the code string names
    READER_BAD_IMAGE = 0xF0A3,         // the image's header or digest does not hold
    READER_TRANSFER_ERROR = 0xF0A4,    // the transfer broke off or the reader found the data incomplete
    READER_LAYER_UNAVAILABLE = 0xF0B1, // the GALSS layer is incomplete, misconfigured or cannot start
    READER_BAD_ARGUMENT = 0xF0B2,      // a null or unknown handle, text or option block
    READER_IMAGE_UNREADABLE = 0xF0B3,  // the image file cannot be read
    // A preparation image is not sent while an application image beside it, which must
    // follow it, is missing, unreadable or damaged: the reader stays as it is.
    READER_IMAGE_300_UNUSABLE = 0xF0B4, // KOTA0301.TRS, version 3.00
    READER_IMAGE_210_UNUSABLE = 0xF0B5, // KOTA0211.TRS, version 2.10
    READER_PORT_DENIED = 0xF0B6,        // the port's device may not be opened by this user
    READER_LAYER_REFUSED = 0xF0B7, // the layer refused its runtime folder: another user's, or open to others
};

} // namespace atlw32
