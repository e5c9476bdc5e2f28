// The procedure's own names for what a push sends and what a probe waits for. A probe
// that follows a push carries the push's value, so the two lists share their numbers.
#pragma once

// Which firmware image a push sends.
using FirmwareTarget = int;
constexpr FirmwareTarget TARGET_VERSION_300 = 0;
constexpr FirmwareTarget TARGET_VERSION_210 = 1;
constexpr FirmwareTarget TARGET_PREPARATION = 2;

// The phase a probe serves, and so which reminder its wait may give.
using ProbeMode = int;
constexpr ProbeMode PROBE_AFTER_300 = 0;
constexpr ProbeMode PROBE_AFTER_210 = 1;
constexpr ProbeMode PROBE_AFTER_PREPARATION = 2;
constexpr ProbeMode PROBE_DETECTION = 3;
