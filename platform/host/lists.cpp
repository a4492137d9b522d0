// Object lists. A node holds the next node, the link that points at it (the
// head pointer, or the previous node's pNext, which is the previous node's
// own address) and the object. Every node of one list shares a small record
// that knows the list's last node, so appending costs O(1) whichever link a
// caller appends through.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/host/block_pool.h"
#include "platform/host/host_state.h"

namespace gfhost {
namespace {

struct ListInfo {
    struct HostNode* tail;
    int64_t nodes;
};

// The node as the host allocates it: the public node first, so that a node's
// address is also the address of its pNext link.
struct HostNode {
    _GFTPobjList pub;
    ListInfo* info;
};
static_assert(offsetof(HostNode, pub) == 0);

// Every node comes from one pool, so that a link can be told apart from a
// reader's own head pointer: a link that is a live node's address continues
// that node's list. The pool finds that out from its own slabs, without a
// table entry per node, and keeps the nodes of one list next to each other.
// The pool lives as long as the process: lists may be freed from static
// destructors.
PoolLock g_nodesLock;
BlockPool& nodePool() {
    static BlockPool* pool = new BlockPool(sizeof(HostNode));
    return *pool;
}

HostNode* nodeOf(_GFTPobjList* n) { return reinterpret_cast<HostNode*>(n); }

// The node whose pNext field is this link, or null for a head pointer.
HostNode* nodeAtLink(_GFTPobjList** link) {
    std::lock_guard<PoolLock> g(g_nodesLock);
    return nodePool().isLive(link) ? reinterpret_cast<HostNode*>(link) : nullptr;
}

HostNode* newNode(_GFTPobject* o) {
    void* block;
    {
        std::lock_guard<PoolLock> g(g_nodesLock);
        block = nodePool().allocate();
    }
    if (!block) return nullptr;
    heapCountPooled(1);
    auto* n = static_cast<HostNode*>(block);
    n->pub.pObject = o;
    return n;
}

void freeNode(HostNode* n) {
    {
        std::lock_guard<PoolLock> g(g_nodesLock);
        nodePool().release(n);
    }
    heapCountPooled(-1);
}

void releaseNode(HostNode* n) {
    if (--n->info->nodes == 0) heapFree(n->info);
    freeNode(n);
}

// The list record for a node about to go in at link: that of a neighbour, or
// a new one for a list that starts here.
ListInfo* infoFor(_GFTPobjList** link) {
    if (*link) return nodeOf(*link)->info;
    if (HostNode* before = nodeAtLink(link)) return before->info;
    auto* info = static_cast<ListInfo*>(heapCalloc(1, sizeof(ListInfo)));
    return info;
}

// Puts the node in at the link: after the node owning the link, in front of
// the node the link pointed at; info is the list's record (null: look it up).
bool insertAt(_GFTPobjList** link, HostNode* n, ListInfo* info = nullptr) {
    if (!info) info = infoFor(link);
    if (!info) return false;
    n->info = info;
    ++info->nodes;
    n->pub.pNext = *link;
    n->pub.ppLink = link;
    if (*link) (*link)->ppLink = &n->pub.pNext;
    *link = &n->pub;
    if (!n->pub.pNext) info->tail = n;
    return true;
}

int addObjList(_GFTPgfifServices*, _GFTPobjList** link, _GFTPobject* o, int32_t pos) {
    if (!link || !o) return 0;
    HostNode* n = newNode(o);
    if (!n) return 0;
    if (*link) (*link)->ppLink = link;  // a head pointer may have moved since
    _GFTPobjList** at = link;
    ListInfo* info = nullptr;
    if (pos < 0) {
        // After the last node: its record is the list's.
        if (*link) {
            info = nodeOf(*link)->info;
            at = &info->tail->pub.pNext;
        }
    } else {
        for (int32_t i = 0; i < pos && *at; ++i) at = &(*at)->pNext;
    }
    if (!insertAt(at, n, info)) {
        freeNode(n);
        return 0;
    }
    return 1;
}

// Takes the node the link points at off its list.
HostNode* unlinkFirst(_GFTPobjList** link) {
    _GFTPobjList* first = *link;
    if (!first) return nullptr;
    HostNode* n = nodeOf(first);
    *link = first->pNext;
    if (first->pNext) first->pNext->ppLink = link;
    if (n->info->tail == n) n->info->tail = nodeAtLink(link);
    return n;
}

_GFTPobject* removeObjList(_GFTPgfifServices*, _GFTPobjList** link, int32_t) {
    if (!link) return nullptr;
    HostNode* n = unlinkFirst(link);
    if (!n) return nullptr;
    _GFTPobject* o = n->pub.pObject;
    releaseNode(n);
    return o;
}

void freeObjList(_GFTPgfifServices* t, _GFTPobjList** link) {
    if (!link) return;
    while (*link) {
        HostNode* n = unlinkFirst(link);
        _GFTPobject* o = n->pub.pObject;
        releaseNode(n);
        if (o && t && t->GFdestroyObject) t->GFdestroyObject(t, o);
    }
}

int spliceObjList(_GFTPgfifServices*, _GFTPobjList** dest, _GFTPobjList** source, int32_t pos) {
    if (!dest || !source) return 0;
    if (!*source) return 1;
    if (dest == source) return 0;
    if (*dest) (*dest)->ppLink = dest;
    ListInfo* from = nodeOf(*source)->info;
    HostNode* sourceTail = from->tail;
    _GFTPobjList** at = dest;
    if (pos < 0 && *dest) at = &nodeOf(*dest)->info->tail->pub.pNext;
    ListInfo* to = (*at || nodeAtLink(at)) ? infoFor(at) : from;
    _GFTPobjList* first = *source;
    sourceTail->pub.pNext = *at;
    if (*at) (*at)->ppLink = &sourceTail->pub.pNext;
    first->ppLink = at;
    *at = first;
    *source = nullptr;
    if (to != from) {
        for (_GFTPobjList* p = first; p != sourceTail->pub.pNext; p = p->pNext) {
            nodeOf(p)->info = to;
            ++to->nodes;
        }
        heapFree(from);
    }
    if (!sourceTail->pub.pNext) to->tail = sourceTail;
    return 1;
}

_GFTPobjList* getObjListNode(_GFTPgfifServices*, _GFTPobjList* list, int32_t index) {
    if (!list) return nullptr;
    if (index < 0) return &nodeOf(list)->info->tail->pub;
    _GFTPobjList* n = list;
    for (int32_t i = 0; i < index && n; ++i) n = n->pNext;
    return n;
}

_GFTPobjList* copyObjList(_GFTPgfifServices* t, _GFTPobjList* list) {
    _GFTPobjList* copy = nullptr;
    for (_GFTPobjList* n = list; n; n = n->pNext) {
        _GFTPobject* o = n->pObject;
        if (!o) continue;
        _GFTPobject* c = o->fpCopy ? o->fpCopy(t, o) : nullptr;
        if (!c || !addObjList(t, &copy, c, -1)) {
            if (c) t->GFdestroyObject(t, c);
            freeObjList(t, &copy);
            return nullptr;
        }
    }
    return copy;
}

// Splits a text run after the given characters and bytes: both parts get
// blocks of their own, each followed by two zero bytes.
uint8_t* copyText(const uint8_t* p, int64_t n) {
    auto* b = static_cast<uint8_t*>(heapAlloc(n + 2));
    if (!b) return nullptr;
    if (n) memcpy(b, p, size_t(n));
    b[n] = b[n + 1] = 0;
    return b;
}

int splitTextObj(_GFTPgfifServices* t, _GFTPobjList* node, int64_t chars, int64_t bytes) {
    if (!node || !node->pObject || chars < 0 || bytes <= 0) return 0;
    _GFTPobject* o = node->pObject;
    uint8_t** text;
    int64_t* byteCount;
    int64_t* charCount = nullptr;
    if (o->objectID == textStringObjID) {
        text = &o->u.textString.pText;
        byteCount = &o->u.textString.llBytes;
        charCount = &o->u.textString.llChars;
    } else if (o->objectID == textObjID) {
        text = &o->u.text.pText;
        byteCount = &o->u.text.llLength;
    } else {
        return 0;
    }
    if (!*text || bytes >= *byteCount) return 0;
    int64_t rest = *byteCount - bytes;
    _GFTPobject* tail = t->GFcreateObject(t, o->objectID);
    uint8_t* head = copyText(*text, bytes);
    uint8_t* restText = copyText(*text + bytes, rest);
    if (!tail || !head || !restText) {
        if (tail) t->GFdestroyObject(t, tail);
        heapFree(head);
        heapFree(restText);
        return 0;
    }
    tail->u = o->u;
    if (o->objectID == textStringObjID) {
        tail->u.textString.pText = restText;
        tail->u.textString.llBytes = rest;
        tail->u.textString.llChars = std::max<int64_t>(0, *charCount - chars);
    } else {
        tail->u.text.pText = restText;
        tail->u.text.llLength = rest;
    }
    if (!addObjList(t, &node->pNext, tail, 0)) {
        if (o->objectID == textStringObjID)
            tail->u.textString.pText = nullptr;
        else
            tail->u.text.pText = nullptr;
        heapFree(restText);
        heapFree(head);
        t->GFdestroyObject(t, tail);
        return 0;
    }
    heapFree(*text);
    *text = head;
    *byteCount = bytes;
    if (charCount) *charCount = chars;
    return 1;
}

}  // namespace

void installListSlots(_GFTPgfifServices* t) {
    t->GFaddObjList = addObjList;
    t->GFspliceObjList = spliceObjList;
    t->GFremoveObjList = removeObjList;
    t->GFgetObjListNode = getObjListNode;
    t->GFcopyObjList = copyObjList;
    t->GFfreeObjList = freeObjList;
    t->GFsplitTextObj = splitTextObj;
}

}  // namespace gfhost
