// String hash table: the hash rule by hand, buckets, collisions, replacement, clearing and bad keys.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string>

#include "core/hashtable.h"

namespace {

// Checks the string table from the hash function up to whole-table operations. A key's hash picks
// a bucket, and each bucket is a chain of nodes with the newest at the head; several tests read
// those chains directly through heads and next, so they depend on the layout as well as on the
// lookup results. Tables from hashtableCreate end with hashtableDestroy, while a zero-filled
// static one is only cleared.
TEST(Hashtable, HashMatchesHandComputedValues)
{
    // h = 5381; h = h*33 ^ c with c sign-extended, so a byte of 0x80 or above xors in 0xFFFFFFxx.
    struct Case {
        const char* key;
        // For "ab", the hash after 'a' is 177604; times 33 is 5860932, and xor with 0x62 gives
        // 0x596E26. Its low 13 bits are 0x0E26, bucket 3622.
        uint32_t hash;
        uint32_t bucket;
    } cases[] = {
        {"", 5381u, 5381},
        {"a", 0x2B5C4u, 5572},  // 177573 ^ 0x61
        {"ab", 0x596E26u, 3622},
        {"frame", 0x0A358A78u, 2680},
        {"\xE9", 0xFFFD4A4Cu, 2636},      // 177573 ^ 0xFFFFFFE9 (-23); an unsigned byte gives 5452
        {"\x80", 0xFFFD4A25u, 2597},      // 177573 ^ 0xFFFFFF80 (-128)
        {"\xFF\x01", 0xFFA6959Bu, 5531},  // (177573 ^ -1) * 33 ^ 1, wrapping in 32 bits
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hashtableHash(c.key), c.hash) << c.key;
        EXPECT_EQ(hashtableBucket(c.key), c.bucket) << c.key;
        EXPECT_EQ(hashtableBucket(c.key), c.hash & 0x1FFFu) << "bucket is the low 13 bits";
    }
}

TEST(Hashtable, PointersAndIntsAreFoundAndReplaced)
{
    StringHashTable* t = hashtableCreate();
    ASSERT_NE(t, nullptr);
    int x = 0, y = 0;
    char key[] = "gbuffer";
    ASSERT_NE(hashtableInsert(t, key, &x), nullptr);
    // With a borrowed pointer, this write would rename the stored key and the lookup of "gbuffer"
    // below would fail.
    key[0] = 'G';  // the table holds its own copy
    ASSERT_NE(hashtableInsertInt(t, "fx_idx", -7), nullptr);

    StringHashNode* n = hashtableFind(t, "gbuffer");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->value, &x);
    EXPECT_EQ(hashtableFind(t, "Gbuffer"), nullptr);
    // A prefix of a stored key is not a match; the whole string has to agree.
    EXPECT_EQ(hashtableFind(t, "gbuffe"), nullptr);
    ASSERT_NE(hashtableFind(t, "fx_idx"), nullptr);
    EXPECT_EQ(hashtableFind(t, "fx_idx")->intValue, -7);

    StringHashNode* again = hashtableInsert(t, "gbuffer", &y);
    EXPECT_EQ(again, n) << "re-insert replaces the value in the same node";
    EXPECT_EQ(n->value, &y);
    // This key went in first and new nodes go to the head, so its node ends its chain even if
    // "fx_idx" shares the bucket.
    EXPECT_EQ(n->next, nullptr) << "one node for the key";
    hashtableInsertInt(t, "fx_idx", 3);
    EXPECT_EQ(hashtableFind(t, "fx_idx")->intValue, 3);
    hashtableDestroy(t);
}

TEST(Hashtable, CollidingKeysAreKeptNewestFirst)
{
    // Find two keys of one bucket by search, so the case does not depend on a guessed pair.
    std::string first = "k0", second;
    uint32_t bucket = hashtableBucket(first.c_str());
    // Numbering starts at 1 because "k0" is the first key. The loop has no upper bound; with an
    // even spread about one key in 8192 matches.
    for (int i = 1; second.empty(); ++i) {
        std::string k = "k" + std::to_string(i);
        if (hashtableBucket(k.c_str()) == bucket) second = k;
    }
    StringHashTable* t = hashtableCreate();
    hashtableInsertInt(t, first.c_str(), 1);
    hashtableInsertInt(t, second.c_str(), 2);
    StringHashNode* head = t->heads[bucket];
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->key, second);
    ASSERT_NE(head->next, nullptr);
    EXPECT_EQ(head->next->key, first);
    EXPECT_EQ(hashtableFind(t, first.c_str())->intValue, 1);
    EXPECT_EQ(hashtableFind(t, second.c_str())->intValue, 2);

    // The older key sits second in the chain, so this replacement has to walk past the head to
    // find it.
    hashtableInsertInt(t, first.c_str(), 10);
    EXPECT_EQ(t->heads[bucket], head) << "replacing does not move the node";
    EXPECT_EQ(head->next->intValue, 10);
    // The chain is still two nodes long, so no duplicate was added.
    EXPECT_EQ(head->next->next, nullptr);
    hashtableDestroy(t);
}

TEST(Hashtable, ClearEmptiesAndStaysUsable)
{
    StringHashTable* t = hashtableCreate();
    // The key text is a temporary that dies at the end of the statement, which again relies on the
    // table's own copy.
    for (int i = 0; i < 1000; ++i) hashtableInsertInt(t, ("key" + std::to_string(i)).c_str(), i);
    hashtableClear(t);
    for (int b = 0; b < HASHTABLE_BUCKETS; ++b) ASSERT_EQ(t->heads[b], nullptr) << b;
    EXPECT_EQ(hashtableFind(t, "key5"), nullptr);
    hashtableInsertInt(t, "key5", 55);
    ASSERT_NE(hashtableFind(t, "key5"), nullptr);
    EXPECT_EQ(hashtableFind(t, "key5")->intValue, 55);
    hashtableDestroy(t);

    static StringHashTable zeroed;  // static storage is a valid empty table
    hashtableInsert(&zeroed, "a", &zeroed);
    EXPECT_EQ(hashtableFind(&zeroed, "a")->value, &zeroed);
    hashtableClear(&zeroed);
}

TEST(Hashtable, NullTableOrKeyIsRefused)
{
    StringHashTable* t = hashtableCreate();
    EXPECT_EQ(hashtableInsert(t, nullptr, t), nullptr);
    EXPECT_EQ(hashtableInsertInt(t, nullptr, 1), nullptr);
    EXPECT_EQ(hashtableFind(t, nullptr), nullptr);
    // Refused inserts must leave no node behind in any bucket.
    for (int b = 0; b < HASHTABLE_BUCKETS; ++b) ASSERT_EQ(t->heads[b], nullptr);
    EXPECT_EQ(hashtableInsert(nullptr, "a", t), nullptr);
    EXPECT_EQ(hashtableInsertInt(nullptr, "a", 1), nullptr);
    EXPECT_EQ(hashtableFind(nullptr, "a"), nullptr);
    // Clearing and destroying a null table must simply return.
    hashtableClear(nullptr);
    hashtableDestroy(nullptr);
    // The empty key is a key like any other.
    hashtableInsertInt(t, "", 4);
    EXPECT_EQ(hashtableFind(t, "")->intValue, 4);
    // With no characters to mix in, the hash stays at its start value 5381, which is below 8192
    // and so is also the bucket.
    EXPECT_EQ(t->heads[5381]->intValue, 4);
    hashtableDestroy(t);
}

}  // namespace
