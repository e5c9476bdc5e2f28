// How a run of the procedure ended, as the unattended mode reports it.
#pragma once

enum RunOutcome {
    OUTCOME_NONE = -1,
    OUTCOME_UPDATED = 0,           // the reader answered after the push of the target
    OUTCOME_ALREADY_AT_TARGET = 1, // the reader refused the image as not newer
    OUTCOME_NEWER_THAN_TARGET = 9, // refused too, but the reader runs a newer version than the target
    OUTCOME_NO_READER = 2,         // the reader was found neither with the PC's set nor by the search
    OUTCOME_PUSH_FAILED = 3,       // a push failed for any other reason
    OUTCOME_CANCELLED = 4,         // stopped by a signal, as "Quitter" answered Yes
    OUTCOME_CANNOT_RUN = 5,        // no usable Windows directory
    OUTCOME_ANOTHER_INSTANCE = 6,  // another copy of the tool works on the same Windows directory
};

// Whether the Windows directory is this program's to work on.
enum WindowsDirectoryClaim {
    CLAIM_HELD,      // this program holds it
    CLAIM_ELSEWHERE, // another copy of the tool holds it
    CLAIM_FAILED,    // it cannot be told (no Windows directory, or no runtime folder)
};
