// Power requests: a program asks that the PC neither sleeps nor shuts down while it does
// something that must not be cut off, and says why. The request is made once, set and
// cleared as often as needed, and ends with CloseHandle.
#pragma once

#include "kernel/LastError.h"
#include "kernel/Types.h"

#ifndef ERROR_SERVICE_NOT_ACTIVE
#define ERROR_SERVICE_NOT_ACTIVE 1062u
#endif

#define POWER_REQUEST_CONTEXT_VERSION 0u
#define POWER_REQUEST_CONTEXT_SIMPLE_STRING 0x1u

typedef struct _REASON_CONTEXT {
    ULONG Version;
    DWORD Flags;
    union {
        struct {
            HMODULE LocalizedReasonModule;
            ULONG LocalizedReasonId;
            ULONG ReasonStringCount;
            wchar_t** ReasonStrings;
        } Detailed;
        wchar_t* SimpleReasonString;
    } Reason;
} REASON_CONTEXT, *PREASON_CONTEXT;

typedef enum _POWER_REQUEST_TYPE {
    PowerRequestDisplayRequired,
    PowerRequestSystemRequired,
    PowerRequestAwayModeRequired,
    PowerRequestExecutionRequired,
} POWER_REQUEST_TYPE;

// A new request with its reason (a simple string only); INVALID_HANDLE_VALUE with
// ERROR_INVALID_PARAMETER for a missing or other kind of reason.
HANDLE PowerCreateRequest(PREASON_CONTEXT Context);
// PowerRequestSystemRequired keeps the PC from sleeping and shutting down until cleared
// as many times as set. FALSE when the system will not hold it (ERROR_NOT_SUPPORTED
// for the other kinds, ERROR_SERVICE_NOT_ACTIVE when no session manager answers).
BOOL PowerSetRequest(HANDLE PowerRequest, POWER_REQUEST_TYPE RequestType);
// FALSE with ERROR_INVALID_PARAMETER when the kind is not set.
BOOL PowerClearRequest(HANDLE PowerRequest, POWER_REQUEST_TYPE RequestType);
