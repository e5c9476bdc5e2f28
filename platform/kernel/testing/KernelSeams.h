// The kernel's test seams, in one include for tests and benchmarks: fake libraries by name,
// a made-up process table, another platform version, threads that fail to start, another
// program path, failing file writes, and a handler that hears Beep. The program never
// includes this; the kernel consults each seam through its own header.
#pragma once

#include "kernel/BeepHandler.h"
#include "kernel/ModuleRegistry.h"
#include "kernel/testing/FileFaults.h"
#include "kernel/testing/ProcessTable.h"
#include "kernel/testing/ProgramPath.h"
#include "kernel/testing/ThreadStartFailure.h"
#include "kernel/testing/VersionOverride.h"
