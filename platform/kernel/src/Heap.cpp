// The process heap, over the C allocator.
#include "kernel/Heap.h"

#include "kernel/LastError.h"

#include <cstdlib>

namespace {
// The process heap's handle: the address of this object, never dereferenced.
char g_processHeap;
} // namespace

HANDLE GetProcessHeap() {
    return &g_processHeap;
}

LPVOID HeapAlloc(HANDLE, DWORD dwFlags, SIZE_T dwBytes) {
    std::size_t bytes = dwBytes ? dwBytes : 1;
    void* block = (dwFlags & HEAP_ZERO_MEMORY) ? std::calloc(1, bytes) : std::malloc(bytes);
    if (!block)
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return block;
}

BOOL HeapFree(HANDLE, DWORD, LPVOID lpMem) {
    std::free(lpMem);
    return TRUE;
}
