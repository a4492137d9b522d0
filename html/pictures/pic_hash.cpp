// The picture de-duplication table: MD5 digests of written picture files in
// 512 buckets.
#include "html/operations.h"
#include "html/writer.h"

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
