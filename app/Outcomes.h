// How a run may end, once: each outcome with its name in the report, the exit code of an
// unattended run and what it means. The window mode always ends with 0.
#pragma once

#include "update/RunOutcome.h"

struct OutcomeRow {
    RunOutcome m_outcome;
    const char* m_pszName;
    int m_nExitCode;
    const char* m_pszSentence;
};

// The row of an outcome; one that has none (a run that ended with no outcome of its own)
// reads as stopped.
const OutcomeRow& OutcomeRowOf(RunOutcome outcome);
