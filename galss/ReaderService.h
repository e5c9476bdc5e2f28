// The tool's view of the reader service library atlw32.dll and of the GALSS layer:
// the function types looked up at run time and the result codes the tool tells apart.
#pragma once

#include "kernel/Types.h"

// Result of a reader call, 0 on success. Carried in the lParam of the result messages.
using ReaderResult = WORD;

// Results the tool tells apart. The reader service library gives each of them the same
// name; a test of the reader side holds the two lists together.
constexpr ReaderResult READER_OK = 0;
constexpr ReaderResult READER_LIBRARY_MISSING = 3; // made by the tool itself
constexpr ReaderResult READER_NO_ANSWER = 0x0400;
constexpr ReaderResult READER_STATE_OK = 0xF022; // the probe takes it as success
constexpr ReaderResult READER_NOT_NEWER = 0xF033;
constexpr ReaderResult READER_NOT_NEWER_ALT = 0xF093;
constexpr ReaderResult READER_OSM_ACTIVE = 0xF099;
// An image file the library could not use: named to the operator in words.
constexpr ReaderResult READER_BAD_IMAGE = 0xF0A3;
constexpr ReaderResult READER_IMAGE_UNREADABLE = 0xF0B3;
// The preparation image was not sent: the 3.00 or 2.10 image beside it is unusable.
constexpr ReaderResult READER_IMAGE_300_UNUSABLE = 0xF0B4;
constexpr ReaderResult READER_IMAGE_210_UNUSABLE = 0xF0B5;
// The port's device is there but the user may not open it: no cable advice helps.
constexpr ReaderResult READER_PORT_DENIED = 0xF0B6;
// The layer refused its runtime folder (another user made it or may write it): no port or
// speed can help until it is mended.
constexpr ReaderResult READER_LAYER_REFUSED = 0xF0B7;
constexpr ReaderResult READER_THREAD_FAILED = 0xFFFF; // made by the tool itself

// The library's functions, C calling convention; "us" functions return a ReaderResult,
// "pv" functions an opaque handle the tool only passes on.
extern "C" {
typedef void* (*PFN_pvCreerEtatLecteur)();
typedef ReaderResult (*PFN_usConsulterEtatLecteur)(const char* logName, const char* cardName,
                                                   void* readerState);
typedef ReaderResult (*PFN_usLecteurGetVersionNoyau)(void* readerState, void* version12);
typedef ReaderResult (*PFN_usLibererEtatLecteur)(void* readerState);
typedef void* (*PFN_pvCreerRefus)();
typedef ReaderResult (*PFN_usMettreAJourApplication)(const char* logName, const char* cardName, BYTE* block3,
                                                     const char* imagePath, const char* code, void* refusal);
typedef ReaderResult (*PFN_usLibererRefus)(void* refusal);
}

// The library's file name, as the workers load it.
constexpr const char* READER_LIBRARY_NAME = "atlw32.dll";
