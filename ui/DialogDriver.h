// What drives the main dialog in place of a person (the unattended run, the survey): told
// once the dialog has opened, and handed the messages of the application's own range
// (WM_APP and up) that come to it.
#pragma once

#include "kernel/Types.h"

class IDialogDriver {
public:
    virtual ~IDialogDriver() = default;
    virtual void DialogOpened(HWND dialog) = 0;
    virtual void DriverMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;
};
