// The bodies of the threads the worker runs start: the reader probe, the firmware push,
// the sleep lock and the reminder box. Each is handed the window it posts to; nothing
// looks the window up.
#pragma once

#include "galss/FirmwareTarget.h"
#include "kernel/Types.h"
#include "update/UpdaterWindow.h"

// What a worker is handed. The runs keep it until the worker's result has come; a
// reminder's is the thread's own, since it may start after its wait has ended.
struct CWorkerStart {
    HWND m_hPostTo = nullptr;
    // Who answers the worker's boxes when nobody is there; null: a box with no owner.
    IUpdaterWindow* m_pAnswerer = nullptr;
    FirmwareTarget m_target = TARGET_VERSION_300; // the push's
    int m_nReminder = 0;                          // 1 or 2
    const char* m_pszWarning = nullptr;           // the sleep lock's, set by its worker
};

void __cdecl ProbeReaderThread(void* start);
void __cdecl PushFirmwareThread(void* start);
void __cdecl SleepLockThread(void* start);
// Takes over its CWorkerStart, made with new.
void __cdecl ShowReminderThread(void* start);

// The reminders' texts: the log's variant and the box's.
const char* ReminderLogText(int number);
const char* ReminderBoxText(int number);
