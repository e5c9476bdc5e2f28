// The fixed arguments of the reader service calls, as the tool makes them. Plain C++ with
// no platform type: atlw32-probe, which calls the library the tool's way, takes them from
// here too, so the two cannot drift apart.
#pragma once

// First and second argument of usConsulterEtatLecteur and of usMettreAJourApplication.
constexpr const char* READER_LOG_NAME = "Log_SV";
constexpr const char* READER_CARD_NAME = "Vitale";
// The three-byte block of a push, in this order, and its code string.
constexpr unsigned char READER_PUSH_BLOCK[3] = {0x01, 0xFF, 0xFF};
constexpr const char* READER_UPDATE_CODE = "3517";
// Calls a probe or a push makes at most: the first and its retries.
constexpr int READER_MAX_CALLS = 3;
