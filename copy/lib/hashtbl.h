// Chained hash table of file names with a recorded time and size.
#pragma once

#include "timedate.h"

#include <cstdint>

struct ENTRY {
    ENTRY* Next;
    char* Name;     // owned copy
    uint32_t Time;  // for timestamp tables a packed VARNOXTIME
    uint32_t Size;
};

struct HASHTABLE {
    ENTRY** Array;
    uint32_t ArraySize;
    uint32_t ArrayEntriesUsed;
    uint32_t TotalEntries;
    unsigned fCaseInsensitive : 1;
};

HASHTABLE* CreateDirHashTable(uint32_t HashTableSize, int fCaseInsensitive);
void DeleteDirHashTable(HASHTABLE* Table);
int AddDirHashEntry(HASHTABLE* Table, const char* FileName, uint32_t Time, uint32_t Size);
int LookupDirHashEntry(HASHTABLE* Table, const char* FileName, uint32_t* retTime, uint32_t* retSize);
int LookupDirHashEntryTimeDate(HASHTABLE* Table, const char* FileName, TIMEDATE* retTimeDate, uint32_t* retSize);
void EnumDirHashTable(HASHTABLE* Table, void (*Routine)(void*, const char*, uint32_t, uint32_t), void* RoutineParam);
uint32_t DirHash(const char* Name, uint32_t HashTableSize);
// Copies FileName lower-cased into retFileName (which must hold strlen + 1 bytes).
void LowerCaseHashName(const char* FileName, char* retFileName);
