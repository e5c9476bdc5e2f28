// The words that close a connection try's line in the log.
#pragma once

constexpr const char* LOG_SUCCESS = "Succès\r\n";
constexpr const char* LOG_FAILURE = "Echec\r\n";
