// Custom document information: the keys of the information dictionary that
// the configuration file "leafmeta.ini" of the data directory names, with
// their types, read into a record of 24-byte entries.
#pragma once
#include <cstdint>

struct PDFContext;

// Entry types (the configuration's type names map to these).
constexpr uint32_t PDF_META_ABSENT = 0;
constexpr uint32_t PDF_META_INT4 = 2;
constexpr uint32_t PDF_META_DATETIME = 3;
constexpr uint32_t PDF_META_CLIPBOARD = 4;
constexpr uint32_t PDF_META_BOOL = 5;
constexpr uint32_t PDF_META_TEXT = 6;  // "STRING", "UNICODE" and unknown names
constexpr uint32_t PDF_META_IEEE8 = 7;
constexpr uint32_t PDF_META_OTHER = 8;

// Entries before this one are the standard ones and stay empty; 43 and 44
// are "Creator" and "Trapped", the configured names follow from 45.
constexpr int32_t PDF_META_FIRST = 43;
constexpr int32_t PDF_META_CUSTOM = 45;
// Bytes of the configuration file read at most.
constexpr int32_t PDF_META_FILE_MAX = 4096;

struct PDFMetaEntry {
    uint32_t nState;  // 0 not set, 1 a value of its type, 2 a text
    uint32_t nType;
    union {
        char* pText;  // a copy of the value as UTF-16BE text, ended by two zero bytes
        int64_t nNumber;
    } value;
    char* pszName;  // the key without its "/"; null for the empty standard entries
};
static_assert(sizeof(PDFMetaEntry) == 24);

struct PDFMetaRecord {
    int32_t nCount;
    PDFMetaEntry* pEntries;
};

// Fills out from the configuration and the document information: 1; -3 when
// the configuration file cannot be opened (out empty); 0 when memory fails
// (out empty). Nothing on the reading path calls it.
int CPDFProcCustomizedMeta(PDFContext* ctx, PDFMetaRecord* out);
// Frees what CPDFProcCustomizedMeta put in out and empties it.
void PDFFreeCustomizedMeta(PDFContext* ctx, PDFMetaRecord* out);
