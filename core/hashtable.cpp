// hashtable.cpp - the string hash table: one hash rule, head insertion, replace on re-insert.
// Depends on the C library allocator only; keys are copied, values are never owned.
#include "core/hashtable.h"

#include <stdlib.h>
#include <string.h>

uint32_t hashtableHash(const char* key)
{
    uint32_t h = 5381;
    if (!key) return h;
    // The byte counts as signed whatever char is on this compiler: 0xE9 is -23, not 233.
    for (const unsigned char* p = (const unsigned char*)key; *p; ++p) h = (h * 33u) ^ (uint32_t)(int32_t)(int8_t)*p;
    return h;
}

uint32_t hashtableBucket(const char* key) { return hashtableHash(key) & HASHTABLE_MASK; }

StringHashTable* hashtableCreate(void) { return (StringHashTable*)calloc(1, sizeof(StringHashTable)); }

StringHashNode* hashtableFind(StringHashTable* table, const char* key)
{
    if (!table || !key) return nullptr;
    for (StringHashNode* n = table->heads[hashtableBucket(key)]; n; n = n->next)
        if (strcmp(n->key, key) == 0) return n;
    return nullptr;
}

// Finds the key's node or puts a new one at the head of its bucket.
static StringHashNode* hashtableNode(StringHashTable* table, const char* key)
{
    if (!table || !key) return nullptr;
    uint32_t bucket = hashtableBucket(key);
    for (StringHashNode* n = table->heads[bucket]; n; n = n->next)
        if (strcmp(n->key, key) == 0) return n;
    StringHashNode* n = (StringHashNode*)calloc(1, sizeof(StringHashNode));
    if (!n) return nullptr;
    n->key = strdup(key);
    if (!n->key) {
        free(n);
        return nullptr;
    }
    n->next = table->heads[bucket];
    table->heads[bucket] = n;
    return n;
}

StringHashNode* hashtableInsert(StringHashTable* table, const char* key, void* value)
{
    StringHashNode* n = hashtableNode(table, key);
    if (n) n->value = value;
    return n;
}

StringHashNode* hashtableInsertInt(StringHashTable* table, const char* key, int value)
{
    StringHashNode* n = hashtableNode(table, key);
    if (n) {
        n->value = nullptr;  // the whole slot is defined, not just its low half
        n->intValue = value;
    }
    return n;
}

void hashtableClear(StringHashTable* table)
{
    if (!table) return;
    for (int b = 0; b < HASHTABLE_BUCKETS; ++b) {
        StringHashNode* n = table->heads[b];
        while (n) {
            StringHashNode* next = n->next;
            free(n->key);
            free(n);
            n = next;
        }
        table->heads[b] = nullptr;
    }
}

void hashtableDestroy(StringHashTable* table)
{
    if (!table) return;
    hashtableClear(table);
    free(table);
}
