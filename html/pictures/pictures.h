// Pictures and drawing objects: file names, the external-file callback and
// the de-duplication table.
#pragma once
#include <string>

#include "common/objbridge.h"
#include "html/context.h"

void HTMLGetPicName(TAG_HTMLCnv* ctx, char* out, int size);
// Returns 1 on success; kind 1 gives a .jpg name and kind 0 a .txt name, both numbered from one
// counter.
int GetTempPicFileName(TAG_HTMLCnv* ctx, char* out, int kind);
std::string GetPicFilePath(TAG_HTMLCnv* ctx);
extern "C" _GFTPIOobj* HTML_GetExtIO(void* ctx, uint32_t type, char* urlPrefix, int urlSize, char* fileName,
                                     int nameSize);

uint32_t hash(const uint8_t* key, uint32_t buckets);
uint32_t htmDigestBucket(const uint8_t digest[16]);
HtmPicEntry* lookup_pic_hash_table(TAG_HTMLCnv* ctx, const uint8_t digest[16]);
// Returns 0 once the entry is added, 1 when the digest is already there; the first entry then
// stays.
int insert_pic_hash_table(TAG_HTMLCnv* ctx, const uint8_t digest[16], HtmPicEntry* entry);
