// Message box styles and answers the procedure uses.
#pragma once

#include "kernel/Types.h"

// Stopgap until the platform's window header is in: the platform's values.
#ifndef MB_OK
#define MB_OK 0x00000000u
#define MB_YESNO 0x00000004u
#define MB_ICONERROR 0x00000010u
#define MB_ICONQUESTION 0x00000020u
#define MB_ICONWARNING 0x00000030u
#define MB_ICONINFORMATION 0x00000040u
#define IDOK 1
#define IDYES 6
#define IDNO 7
#endif
