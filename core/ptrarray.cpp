// ptrarray.cpp - growable pointer array: reservation with ten spare slots, append.
// Depends on the C library allocator only.
#include "core/ptrarray.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>

int ptrArrayInit(PtrArray* a, int n)
{
    if (!a) return 0;
    a->capacity = 0;
    a->count = 0;
    a->items = nullptr;
    return ptrArrayReserve(a, n);
}

int ptrArrayReserve(PtrArray* a, int n)
{
    // A negative n compared as unsigned would look huge and copy more old slots than the new
    // block holds; n + 10 must also stay an int. Both are refused rather than wrapped.
    if (!a || n < 0 || n > INT_MAX - 10) return 0;
    if ((unsigned)a->capacity >= (unsigned)n) return 1;
    int newCapacity = n + 10;
    void** block = (void**)calloc((size_t)newCapacity, sizeof(void*));
    if (!block) return 0;  // the old block stays, so a caller that checks loses nothing
    if (a->items && a->capacity > 0) memcpy(block, a->items, (size_t)a->capacity * sizeof(void*));
    free(a->items);
    a->items = block;
    a->capacity = newCapacity;
    return 1;
}

void** ptrArrayPush(PtrArray* a, void* item)
{
    if (!a || a->count < 0 || a->count == INT_MAX) return nullptr;
    if (!ptrArrayReserve(a, a->count + 1)) return nullptr;
    a->items[a->count] = item;
    a->count++;
    return a->items;
}
