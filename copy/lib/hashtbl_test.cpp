/*
 * Exercises the hash table through its public functions and, for the counters, by reading the
 * struct fields. The cases cover case folding, duplicate names, the spread of the hash and the
 * conversion of a stored time, and each test that builds a table also deletes it.
 */
#include "hashtbl.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

TEST(HashTable, AddAndLookUp)
{
    HASHTABLE* t = CreateDirHashTable(32766, 1);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(AddDirHashEntry(t, "Src/A.TXT", 7, 9), 1);
    EXPECT_EQ(AddDirHashEntry(t, "src/b.txt", 8, 0), 1);
    uint32_t time = 0, size = 0;
    EXPECT_EQ(LookupDirHashEntry(t, "src/a.txt", &time, &size), 1);
    EXPECT_EQ(time, 7u);
    EXPECT_EQ(size, 9u);
    EXPECT_EQ(LookupDirHashEntry(t, "SRC/B.TXT", &time, nullptr), 1);
    EXPECT_EQ(time, 8u);
    EXPECT_EQ(LookupDirHashEntry(t, "src/c.txt", &time, &size), 0);
    EXPECT_EQ(t->TotalEntries, 2u);
    DeleteDirHashTable(t);
}

TEST(HashTable, NewestDuplicateWins)
{
    HASHTABLE* t = CreateDirHashTable(16, 0);
    // Equal names share a bucket, so two adds give two entries but one used bucket.
    AddDirHashEntry(t, "x", 1, 0);
    AddDirHashEntry(t, "x", 2, 0);
    uint32_t time = 0;
    EXPECT_EQ(LookupDirHashEntry(t, "x", &time, nullptr), 1);
    EXPECT_EQ(time, 2u);
    EXPECT_EQ(t->TotalEntries, 2u);
    EXPECT_EQ(t->ArrayEntriesUsed, 1u);
    EXPECT_EQ(LookupDirHashEntry(t, "X", &time, nullptr), 0);  // case-sensitive table
    DeleteDirHashTable(t);
}

TEST(HashTable, AnagramsSpreadOverBuckets)
{
    // A plain byte sum would give 394 for each of these names and put them in one bucket.
    const char* names[] = {"abcd", "abdc", "acbd", "acdb", "adbc", "adcb", "bacd", "badc"};
    std::set<uint32_t> buckets;
    for (const char* n : names)
        buckets.insert(DirHash(n, 32766));
    EXPECT_GT(buckets.size(), 4u);
}

TEST(HashTable, TimeDateLookup)
{
    HASHTABLE* t = CreateDirHashTable(64, 1);
    // The 21 in the top seven bits must come back as year 2001.
    VARNOXTIME packed = (21u << 25) | (12u << 21) | (25u << 16) | (23u << 11) | (59u << 5) | 29u;
    AddDirHashEntry(t, "a", packed, 0);
    TIMEDATE td;
    EXPECT_EQ(LookupDirHashEntryTimeDate(t, "A", &td, nullptr), 1);
    EXPECT_EQ(td.year, 2001);
    EXPECT_EQ(td.minute, 59);
    EXPECT_EQ(LookupDirHashEntryTimeDate(t, "b", &td, nullptr), 0);
    // The failed lookup has overwritten the earlier result.
    EXPECT_EQ(td.timet, -1);
    int count = 0;
    EnumDirHashTable(
        t, [](void* p, const char*, uint32_t, uint32_t) { ++*static_cast<int*>(p); }, &count);
    EXPECT_EQ(count, 1);
    DeleteDirHashTable(t);
}
