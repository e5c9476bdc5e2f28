// The bodies of the threads the worker runs start: the reader probe, the firmware push,
// and the reminder box.
#pragma once

#include "kernel/Types.h"

void __cdecl ProbeReaderThread(void* argument);
// `target` points at the FirmwareTarget to push, owned by the run that waits for it.
void __cdecl PushFirmwareThread(void* target);
// `warning` points at the const char* that gets the sleep lock's warning (or null).
void __cdecl SleepLockThread(void* warning);
// `number` carries the reminder number (1 or 2) itself, not an address.
void __cdecl ShowReminderThread(void* number);

// The reminders' texts: the log's variant and the box's.
const char* ReminderLogText(int number);
const char* ReminderBoxText(int number);
