// How a run of the procedure ended, as the unattended mode reports it. Their names, exit
// codes and meanings are in one table, app/Outcomes.cpp.
#pragma once

enum RunOutcome {
    OUTCOME_NONE = -1,
    OUTCOME_UPDATED = 0,
    OUTCOME_ALREADY_AT_TARGET = 1,
    OUTCOME_NO_READER = 2,
    OUTCOME_PUSH_FAILED = 3,
    OUTCOME_CANCELLED = 4,
    OUTCOME_CANNOT_RUN = 5,
    OUTCOME_ANOTHER_INSTANCE = 6,
    OUTCOME_CHANNEL_NOT_WRITTEN = 7,
    OUTCOME_SET_NOT_SAVED = 8,
    OUTCOME_NEWER_THAN_TARGET = 9,
    OUTCOME_UNSAFE_WINDOWS_DIRECTORY = 10,
    OUTCOME_LAYER_REFUSED = 11,
};

// Whether the Windows directory is this program's to work on.
enum WindowsDirectoryClaim {
    CLAIM_HELD,      // this program holds it
    CLAIM_ELSEWHERE, // another copy of the tool holds it
    CLAIM_FAILED,    // it cannot be told (no Windows directory, or one that cannot be opened)
};
