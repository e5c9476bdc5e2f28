// Everything the kernel of the platform stand-in offers the program, in one include. The
// test seams are not in it: tests include "kernel/testing/KernelSeams.h".
#pragma once

#include "kernel/Clock.h"
#include "kernel/Files.h"
#include "kernel/Handles.h"
#include "kernel/Heap.h"
#include "kernel/LastError.h"
#include "kernel/Modules.h"
#include "kernel/Paths.h"
#include "kernel/Processes.h"
#include "kernel/Profile.h"
#include "kernel/Psapi.h"
#include "kernel/Runtime.h"
#include "kernel/Sound.h"
#include "kernel/Sync.h"
#include "kernel/Timing.h"
#include "kernel/Toolhelp.h"
#include "kernel/Types.h"
#include "kernel/Vdmdbg.h"
#include "kernel/Version.h"
