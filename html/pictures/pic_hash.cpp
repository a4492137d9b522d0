// The picture de-duplication table: MD5 digests of written picture files in
// 512 buckets.
#include <cstring>

#include "html/operations.h"
#include "html/pictures/pictures.h"
#include "html/writer.h"

uint32_t hash(const uint8_t* key, uint32_t buckets) {
    uint32_t h = 5381;
    for (const uint8_t* p = key; *p; ++p) h = h * 33 + *p;
    return buckets ? h % buckets : h;
}

// djb2 over the digest's bytes up to its first zero byte, masked to 512
// buckets: a digest that begins with 0 lands in bucket 5381 & 0x1FF = 261.
uint32_t htmDigestBucket(const uint8_t digest[16]) {
    uint32_t h = 5381;
    for (int i = 0; i < 16 && digest[i]; ++i) h = h * 33 + digest[i];
    return h & 0x1FF;
}

HtmPicEntry* lookup_pic_hash_table(TAG_HTMLCnv* ctx, const uint8_t digest[16]) {
    for (HtmPicEntry* e = ctx->apPicHash[htmDigestBucket(digest)]; e; e = e->pNext)
        if (memcmp(e->digest, digest, 16) == 0) return e;
    return nullptr;
}

int insert_pic_hash_table(TAG_HTMLCnv* ctx, const uint8_t digest[16], HtmPicEntry* entry) {
    if (lookup_pic_hash_table(ctx, digest)) return 1;
    uint32_t b = htmDigestBucket(digest);
    memcpy(entry->digest, digest, 16);
    entry->zero = 0;
    entry->pNext = ctx->apPicHash[b];
    ctx->apPicHash[b] = entry;
    return 0;
}

int create_pic_hash_table(TAG_HTMLCnv* ctx) {
    for (HtmPicEntry*& b : ctx->apPicHash) b = nullptr;
    return 0;
}

void destroy_pic_hash_table(TAG_HTMLCnv* ctx) {
    for (HtmPicEntry*& b : ctx->apPicHash) {
        while (HtmPicEntry* e = b) {
            b = e->pNext;
            htmFree(ctx, e->pszSource);
            htmFree(ctx, e);
        }
    }
}
