// The container's sub-files as the container-reader interface presents them:
// the count, and one information record per sub-file.
#include "mail/subfiles/subfile_info.h"

#include <cstring>

#include "mail/subfiles/names.h"
#include "mail/tnef/tnef.h"

namespace wrapsack {
namespace {

constexpr char kRootName[] = "root/";

bool isRoot(const TnefContext* c) { return c->openFlags & RQINIT_FLAG_ROOT; }

}  // namespace

uint32_t tnefGetSubfileTime(TnefContext* c, TnefAttachment* r) {
    if (!r->properties) return MAIL_NO_NAME;
    Heap heap = Heap::services(c->services);
    const uint32_t attachTags[] = {PR_LAST_MODIFICATION_TIME, PR_CREATION_TIME};
    const uint32_t messageTags[] = {PR_CLIENT_SUBMIT_TIME};
    const uint32_t* tags = r->recordClass == kRecordMessage ? messageTags : attachTags;
    int n = r->recordClass == kRecordMessage ? 1 : 2;
    for (int i = 0; i < n; ++i) {
        MetadataValue* v = nullptr;
        bool got = tnefGetOneMAPIProp(c, heap, r, tags[i], &v) == MAIL_OK && v && v->nType == RQMETA_TIME && v->pValue;
        if (got) memcpy(&r->time, v->pValue, 8);
        tnefFreeOneMetadata(heap, v);
        if (got) break;
    }
    return MAIL_OK;
}

uint32_t tnefGetContainerInfo(TnefContext* c, tag_RQContainerInfo* info, tag_RQCTNHeap* heap) {
    if (!c || !info || !callerHeapUsable(heap)) return MAIL_BAD_ARGUMENT;
    info->nSubFiles = c->recordCount + (isRoot(c) ? 1 : 0);
    return MAIL_OK;
}

uint32_t tnefGetSubFileInfo(TnefContext* c, int32_t index, tag_RQSubFileInfo* info, tag_RQCTNHeap* heapRecord) {
    if (!c || !info || !callerHeapUsable(heapRecord)) return MAIL_BAD_ARGUMENT;
    bool root = isRoot(c);
    int32_t total = c->recordCount + (root ? 1 : 0);
    if (index < 0 || index >= total) return MAIL_BAD_ARGUMENT;
    Heap h = Heap::caller(heapRecord);
    if (root && index == 0) {
        auto* child = static_cast<uint32_t*>(h.alloc(4));
        char* name = h.copy(kRootName);
        if (!child || !name) return MAIL_NO_MEMORY;
        *child = 1;
        info->nKind = RQSUBFILE_ROOT;
        info->nChildren = 1;
        info->pChildren = child;
        info->nParent = -1;
        info->nFlags = 0;
        info->nFlags2 = 0;
        info->pszName = name;
        return MAIL_OK;
    }
    int32_t ri = root ? index - 1 : index;
    TnefAttachment* r = tnefRecord(c, ri);
    if (!r) return MAIL_NOT_FOUND;
    int32_t shift = root ? 1 : 0;
    // Below the root entry the message is the root's child and the
    // attachments are the message's (sub-file 1).
    info->nParent = root ? r->parent + 1 : r->parent;
    info->nKind = r->recordClass == kRecordMessage ? RQSUBFILE_MESSAGE : RQSUBFILE_ATTACHMENT;
    if (r->recordClass == kRecordAttachment) {
        if (r->kind == ATTACH_INLINE_IMAGE) info->nKind = RQSUBFILE_INLINE_IMAGE;
        else if (r->kind == ATTACH_OLE) info->nKind = RQSUBFILE_OBJECT;
        else if (r->kind == ATTACH_BY_REFERENCE) info->nFlags |= RQSUBFILE_FLAG_BY_REFERENCE;
    }
    if (r->recordClass == kRecordMessage) {
        int32_t children = c->recordCount - 1;
        if (children > 0) {
            auto* list = static_cast<uint32_t*>(h.calloc(children, 4));
            if (!list) return MAIL_NO_MEMORY;
            for (int32_t i = 0; i < children; ++i) list[i] = uint32_t(i + 1 + shift);
            info->pChildren = list;
            info->nChildren = uint32_t(children);
        }
        if (r->charset == 0) {
            int32_t cp = 0;
            if (tnefGetInt(c, r, PR_MESSAGE_CODEPAGE, &cp)) r->charset = codePageToCharset(uint32_t(cp));
        }
        info->nCharSet = r->charset;
    }
    info->llSize = uint64_t(int64_t(r->dataLength));
    info->nError = r->cut;
    uint32_t e = tnefGetSubfileName(c, r, ri);
    if (e) return e;
    std::string name = root ? std::string(kRootName) + r->name : std::string(r->name);
    info->pszName = h.copy(name.data(), int64_t(name.size()));
    if (!info->pszName) return MAIL_NO_MEMORY;
    if ((r->time >> 56) == 0) tnefGetSubfileTime(c, r);
    info->llFileTime = r->time;
    return MAIL_OK;
}

}  // namespace wrapsack
