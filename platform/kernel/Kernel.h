// Everything the kernel of the platform stand-in offers, in one include. The test
// seams (ModuleRegistry.h, ProcessTable.h, VersionOverride.h, ThreadStartFailure.h,
// BeepHandler.h, ProgramPath.h, FileFaults.h) are included too; they live in namespace
// platform.
#pragma once

#include "kernel/BeepHandler.h"
#include "kernel/Clock.h"
#include "kernel/FileFaults.h"
#include "kernel/Files.h"
#include "kernel/Handles.h"
#include "kernel/Heap.h"
#include "kernel/LastError.h"
#include "kernel/ModuleRegistry.h"
#include "kernel/Modules.h"
#include "kernel/Paths.h"
#include "kernel/ProcessTable.h"
#include "kernel/Processes.h"
#include "kernel/Profile.h"
#include "kernel/ProgramPath.h"
#include "kernel/Sync.h"
#include "kernel/Psapi.h"
#include "kernel/Runtime.h"
#include "kernel/Sound.h"
#include "kernel/ThreadStartFailure.h"
#include "kernel/Timing.h"
#include "kernel/Toolhelp.h"
#include "kernel/Types.h"
#include "kernel/Vdmdbg.h"
#include "kernel/Version.h"
#include "kernel/VersionOverride.h"
