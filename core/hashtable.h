// hashtable.h - chained hash table of 8192 buckets keyed by copied strings, holding pointers or ints.
// The hash and bucket rule live here once; other tables with nodes of their own reuse hashtableBucket.
#pragma once
#include <stdint.h>

#define HASHTABLE_BUCKETS 8192
#define HASHTABLE_MASK 0x1FFF

typedef struct StringHashNode {
    char* key;  // owned copy of the key
    union {     // one pointer-sized slot: a pointer, or an int (hashtableInsertInt)
        void* value;
        int intValue;
    };
    struct StringHashNode* next;
} StringHashNode;

// The bucket heads; allocate it zeroed (hashtableCreate) or keep it in zero-initialised storage.
typedef struct StringHashTable {
    StringHashNode* heads[HASHTABLE_BUCKETS];
} StringHashTable;

// h = 5381, then h = h*33 xor c per byte with c sign-extended from a signed byte (32-bit wrap).
uint32_t hashtableHash(const char* key);
// The bucket of a key: the low 13 bits of its hash.
uint32_t hashtableBucket(const char* key);

// Allocates a table with every bucket empty; null when out of memory.
StringHashTable* hashtableCreate(void);
// The node whose key equals key byte for byte, or null (also for a null table or key).
StringHashNode* hashtableFind(StringHashTable* table, const char* key);
// Inserts key with a pointer value, or replaces the value of an existing key; returns the node,
// or null for a null table or key or when out of memory.
StringHashNode* hashtableInsert(StringHashTable* table, const char* key, void* value);
// As hashtableInsert, with an int value.
StringHashNode* hashtableInsertInt(StringHashTable* table, const char* key, int value);
// Frees every node and key copy and empties every bucket; the table stays usable.
void hashtableClear(StringHashTable* table);
// Clears the table, then frees it (only for tables from hashtableCreate or malloc).
void hashtableDestroy(StringHashTable* table);
