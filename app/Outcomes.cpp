// The outcomes of a run.
#include "app/Outcomes.h"

namespace {

// Maps each listed outcome to its report name, exit code and sentence through one constant table,
// which OutcomeRowOf searches from the top. An outcome without a row here is reported as
// cancelled, with exit code 13.
constexpr OutcomeRow OUTCOMES[] = {
    {OUTCOME_UPDATED, "updated", 0, "the reader answered after the push of the target"},
    {OUTCOME_ALREADY_AT_TARGET, "already-at-target", 10, "the reader refused the image as not newer"},
    {OUTCOME_NEWER_THAN_TARGET, "newer-than-target", 16,
     "refused too, but the reader runs a newer version than the target"},
    {OUTCOME_NO_READER, "no-reader", 11, "the reader was found neither with the PC's set nor by the search"},
    {OUTCOME_PUSH_FAILED, "push-failed", 12, "a push failed for any other reason"},
    {OUTCOME_CANCELLED, "cancelled", 13, "stopped by a signal, as \"Quitter\" answered Yes"},
    {OUTCOME_CHANNEL_NOT_WRITTEN, "channel-not-written", 14,
     "galss.ini could not take the channel settings (a full disk)"},
    {OUTCOME_SET_NOT_SAVED, "set-not-saved", 15, "refused before the swap: the PC's set could not be saved"},
    {OUTCOME_CANNOT_RUN, "cannot-run", 20, "no usable Windows directory"},
    {OUTCOME_ANOTHER_INSTANCE, "another-instance", 21,
     "another copy of the tool works on the same Windows directory"},
    {OUTCOME_UNSAFE_WINDOWS_DIRECTORY, "unsafe-windows-directory", 22,
     "other users may write the Windows directory"},
    {OUTCOME_LAYER_REFUSED, "layer-refused", 23,
     "the GALSS layer refused its runtime folder: another user made it or may write it"},
};

} // namespace

// The reference points into the constant table, so a caller may keep it for as long as the program
// runs.
const OutcomeRow& OutcomeRowOf(RunOutcome outcome) {
    for (const OutcomeRow& row : OUTCOMES)
        if (row.m_outcome == outcome)
            return row;
    // This ends after one more call because the table has a row for OUTCOME_CANCELLED; without
    // that row the call would repeat without end.
    return OutcomeRowOf(OUTCOME_CANCELLED);
}
