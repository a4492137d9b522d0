/*
 * Keeps file names with a 32-bit time and size in singly linked chains hung from an array whose
 * length is fixed at creation. Adding and looking up pass the name through the same helper, which
 * lower-cases it if the table ignores case, and then hash the result, so both reach the same
 * chain. The table owns its nodes and their name copies, and they are released together when the
 * table is deleted.
 */
#include "hashtbl.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

HASHTABLE* CreateDirHashTable(uint32_t HashTableSize, int fCaseInsensitive)
{
    if (HashTableSize == 0)
        return nullptr;
    auto* table = static_cast<HASHTABLE*>(std::calloc(1, sizeof(HASHTABLE)));
    if (table == nullptr)
        return nullptr;
    // calloc gives null pointers, which the other functions read as empty chains.
    table->Array = static_cast<ENTRY**>(std::calloc(HashTableSize, sizeof(ENTRY*)));
    if (table->Array == nullptr) {
        std::free(table);
        return nullptr;
    }
    table->ArraySize = HashTableSize;
    // The field is one bit wide, so a flag of 2 stored directly would become 0.
    table->fCaseInsensitive = fCaseInsensitive ? 1 : 0;
    return table;
}

void DeleteDirHashTable(HASHTABLE* Table)
{
    if (Table == nullptr)
        return;
    for (uint32_t i = 0; i < Table->ArraySize; ++i) {
        ENTRY* e = Table->Array[i];
        while (e != nullptr) {
            // The link must be read before the node holding it is freed.
            ENTRY* next = e->Next;
            std::free(e->Name);
            std::free(e);
            e = next;
        }
    }
    std::free(Table->Array);
    std::free(Table);
}

// FNV-1a over the name's bytes: unlike a plain sum of bytes, names that are
// anagrams of each other land in different buckets.
uint32_t DirHash(const char* Name, uint32_t HashTableSize)
{
    uint32_t h = 2166136261u;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(Name); *p; ++p) {
        h ^= *p;
        h *= 16777619u;
    }
    return HashTableSize == 0 ? 0 : h % HashTableSize;
}

void LowerCaseHashName(const char* FileName, char* retFileName)
{
    while (*FileName) {
        *retFileName++ = static_cast<char>(std::tolower(static_cast<unsigned char>(*FileName)));
        ++FileName;
    }
    *retFileName = '\0';
}

namespace {
std::string table_name(const HASHTABLE* table, const char* name)
{
    // Copying the name first gives the buffer its exact length, and lower-casing then overwrites
    // it byte for byte.
    std::string key(name);
    if (table->fCaseInsensitive)
        LowerCaseHashName(name, key.data());
    return key;
}
}  // namespace

int AddDirHashEntry(HASHTABLE* Table, const char* FileName, uint32_t Time, uint32_t Size)
{
    std::string key = table_name(Table, FileName);
    auto* e = static_cast<ENTRY*>(std::malloc(sizeof(ENTRY)));
    if (e == nullptr)
        return 0;
    e->Name = static_cast<char*>(std::malloc(key.size() + 1));
    if (e->Name == nullptr) {
        std::free(e);
        return 0;
    }
    std::memcpy(e->Name, key.c_str(), key.size() + 1);
    e->Time = Time;
    e->Size = Size;
    uint32_t bucket = DirHash(key.c_str(), Table->ArraySize);
    // This test must come before the new entry is linked, since afterwards the bucket is no longer
    // null.
    if (Table->Array[bucket] == nullptr)
        Table->ArrayEntriesUsed += 1;
    // Entries go in at the head and duplicates are kept, so a lookup meets the newest one first.
    e->Next = Table->Array[bucket];
    Table->Array[bucket] = e;
    Table->TotalEntries += 1;
    return 1;
}

int LookupDirHashEntry(HASHTABLE* Table, const char* FileName, uint32_t* retTime, uint32_t* retSize)
{
    std::string key = table_name(Table, FileName);
    for (ENTRY* e = Table->Array[DirHash(key.c_str(), Table->ArraySize)]; e != nullptr; e = e->Next) {
        if (std::strcmp(e->Name, key.c_str()) == 0) {
            if (retTime != nullptr)
                *retTime = e->Time;
            if (retSize != nullptr)
                *retSize = e->Size;
            return 1;
        }
    }
    return 0;
}

int LookupDirHashEntryTimeDate(HASHTABLE* Table, const char* FileName, TIMEDATE* retTimeDate, uint32_t* retSize)
{
    uint32_t time = 0;
    if (!LookupDirHashEntry(Table, FileName, &time, retSize)) {
        // A miss resets the caller's TIMEDATE but leaves *retSize as it was.
        if (retTimeDate != nullptr)
            InitTimeDate(retTimeDate);
        return 0;
    }
    if (retTimeDate != nullptr)
        ConvertVarnoxTimeToTimeDate(retTimeDate, time);
    return 1;
}

// Visits buckets in index order, so names come out unsorted, and duplicates are reported
// separately. The link is read after Routine returns, so Routine must not free the entry.
void EnumDirHashTable(HASHTABLE* Table, void (*Routine)(void*, const char*, uint32_t, uint32_t), void* RoutineParam)
{
    for (uint32_t i = 0; i < Table->ArraySize; ++i)
        for (ENTRY* e = Table->Array[i]; e != nullptr; e = e->Next)
            Routine(RoutineParam, e->Name, e->Time, e->Size);
}
