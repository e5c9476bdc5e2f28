// The C runtime's thread and process starters.
#pragma once

#include "kernel/Types.h"

#include <cstdint>

#define _P_WAIT 0
#define _P_NOWAIT 1

// Starts `start_address(arglist)` on a new detached thread (stack_size 0: the default)
// and returns a value other than -1; returns (uintptr_t)-1 with errno set when no
// thread can be made. Nobody waits for the thread. Tests can make every start fail
// (kernel/testing/ThreadStartFailure.h).
std::uintptr_t _beginthread(void(__cdecl* start_address)(void*), unsigned stack_size, void* arglist);

// Starts the program at `cmdname` (`\` taken as `/`; a name without a folder is taken
// from the current directory, no search path) with the arguments that follow, argument
// zero first, the list ending with a null pointer.
// _P_NOWAIT: returns the child's process id as soon as it runs; the child is reaped by
// the runtime when it ends, so no zombie ever remains and nobody may wait for it.
// _P_WAIT: waits and returns its exit status (128 + the signal when it was killed).
// Returns -1 with errno set when the program cannot be started.
std::intptr_t _spawnl(int mode, const char* cmdname, const char* arg0, ...);

// Whether the file or folder at `path` is there (mode 0), may be written (2), read (4)
// or both (6) by this user; a folder may be written when files can be made in it.
// 0 when it may, else -1 with errno ENOENT or EACCES (EINVAL for another mode).
int _access(const char* path, int mode);
