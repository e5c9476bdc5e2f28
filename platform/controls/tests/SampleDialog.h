// A dialog with one of each control, for the look tests and the reference picture.
#pragma once

#include "kernel/Types.h"

namespace sample {

constexpr int kTemplateId = 300;
constexpr int kOwnerDrawn = 110;
constexpr int kLog = 120;
constexpr int kPicture = 130;

// Registers the template; returns the dialog, shown and filled.
HWND openSampleDialog();

} // namespace sample
