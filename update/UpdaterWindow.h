// What the update procedure needs of the window it runs in: run a reader call on a
// worker and wait for it, log, set the step indicators and the buttons, show a box, end.
// The main dialog (CUpdaterDlg) is that window; a run without a person puts a second
// one in front of the dialog, which answers the boxes and ends with an exit code.
#pragma once

#include "galss/FirmwareTarget.h"
#include "galss/ReaderService.h"
#include "kernel/Types.h"
#include "update/ProgressIds.h"

class IUpdaterWindow {
public:
    virtual ~IUpdaterWindow() = default;

    // Worker runs: each starts one call on a worker thread and keeps the window alive
    // until the worker has posted its result.
    virtual ReaderResult RunProbe(ProbeMode mode) = 0;
    virtual ReaderResult RunPush(FirmwareTarget target) = 0;
    // Holds the PC awake for the pushes; the warning for the log pane, or null.
    virtual const char* TakeSleepLock() = 0;
    // Keeps the window alive for a while, dispatching its messages.
    virtual void KeepAlive(DWORD milliseconds) = 0;
    // Lets a probe under way end first, within a bound: a server it starts after the
    // exit path has stopped the server would outlive the program.
    virtual void FinishReaderCall() = 0;
    virtual void StopClock() = 0;

    // Appends to the log pane (control 1010).
    virtual void LogText(const char* text) = 0;
    virtual void SetButtonStates(bool startEnabled, bool quitEnabled, bool returnEnabled) = 0;
    virtual void SetStepState(int controlId, StepState state) = 0;
    virtual void SelectAnimation(AnimationPhase phase) = 0;
    // Kills the blink timer and loads the steady face set into the start button.
    virtual void HoldBlink() = 0;
    // Arms the blink timer again.
    virtual void ResumeBlink() = 0;

    // A message box owned by the window; a null title shows the application's name.
    virtual int ShowBox(const char* text, const char* title, UINT type) = 0;
    // Nobody is there: a procedure that cannot go on ends the run, and every box, a
    // worker's too, is answered at once by ShowBox, from whatever thread shows it.
    virtual bool IsUnattended() const = 0;

    // Ends the process.
    [[noreturn]] virtual void EndProcess() = 0;
};
