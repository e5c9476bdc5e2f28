// The process heap. Blocks come from the C allocator; any heap handle is taken for the
// process heap.
#pragma once

#include "kernel/Types.h"

#define HEAP_NO_SERIALIZE 0x00000001u
#define HEAP_GENERATE_EXCEPTIONS 0x00000004u
#define HEAP_ZERO_MEMORY 0x00000008u

HANDLE GetProcessHeap();
// NULL with ERROR_NOT_ENOUGH_MEMORY when the block cannot be had (no exception is ever
// raised). HEAP_ZERO_MEMORY zero-fills the block.
LPVOID HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes);
// Freeing NULL is fine.
BOOL HeapFree(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem);
