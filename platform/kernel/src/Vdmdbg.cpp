// The 16-bit task walk of "VDMDBG.DLL": there are no 16-bit tasks here.
#include "kernel/Vdmdbg.h"

#include "kernel/LastError.h"

INT WINAPI VDMEnumTaskWOWEx(DWORD, TASKENUMPROCEX, LPARAM) {
    SetLastError(ERROR_SUCCESS);
    return 0;
}
