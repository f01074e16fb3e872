// ptrarray.h - growable array of pointers that the registries keep their records in.
// Each growth leaves ten spare slots beyond the request; the array never owns what it points to.
#pragma once

typedef struct PtrArray {
    int capacity;  // slots allocated
    int count;     // slots in use, from index 0
    void** items;  // null until the first reservation
} PtrArray;

// Empties the record (no old block is freed) and reserves n slots; returns ptrArrayReserve's result.
int ptrArrayInit(PtrArray* a, int n);
// Makes room for n entries (grows to n + 10); 1 on success, 0 for a null array, a negative or
// too large n, or a failed allocation, which leave the array as it was.
int ptrArrayReserve(PtrArray* a, int n);
// Appends item; returns the items array, or null (and nothing appended) when the array cannot grow.
void** ptrArrayPush(PtrArray* a, void* item);
