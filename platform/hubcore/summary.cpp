// Summary information of DOC files: the "title" and "author" lines become the
// title and author elements of a 43-element summary array.
#include <cstring>
#include <sstream>
#include <string>

#include "common/summary_info.h"
#include "platform/hubcore/hubcore.h"
#include "platform/testing/standin_log.h"

namespace hubcore {

namespace {

// Blocks come zeroed, and freeSummary relies on it: an element never filled has a zero uValue and
// a null pcType and is skipped.
void* heap(tag_TPZAPIServices* g, size_t n) { return g->fpCalloc(&g->pHeapCtx, 1, int64_t(n)); }

// The terminating NUL is counted, so even an empty text gets a block of one byte and null means
// only that memory ran out.
char* heapText(tag_TPZAPIServices* g, const std::string& s) {
    auto* p = static_cast<char*>(heap(g, s.size() + 1));
    if (p) memcpy(p, s.c_str(), s.size() + 1);
    return p;
}

// uValue is freed as a pointer only when the type says it is a string. Clearing the array and
// count at the end makes a second call harmless.
void freeSummary(tag_TPZAPIServices* g, tag_RQSummaryInfoEx* s) {
    for (int32_t i = 0; s->pElems && i < s->nElems; ++i) {
        RQSumInfoElemEx& e = s->pElems[i];
        if (e.nType == RQSUM_STRING8 && e.uValue) g->fpFree(&g->pHeapCtx, reinterpret_cast<void*>(e.uValue));
        if (e.pcType) g->fpFree(&g->pHeapCtx, e.pcType);
    }
    if (s->pElems) g->fpFree(&g->pHeapCtx, s->pElems);
    s->pElems = nullptr;
    s->nElems = 0;
}

}  // namespace

// One entry both fills and frees: a nonzero free releases what an earlier call stored, and reader
// is then not looked at.
int getSummaryInfo(tag_TPZAPIServices* g, RQReaderObject* reader, tag_RQSummaryInfoEx* summary, uint32_t free,
                   FileFormatInfo*) {
    standinLog("hubcore fpGetSummaryInfo free=%u", free);
    if (!summary) return 0;
    if (free) {
        freeSummary(g, summary);
        return 1;
    }
    // Cleared before anything can fail, so a failed call leaves a summary that can still be freed.
    // An array from an earlier call is not released here, so the caller frees it first.
    summary->nElems = 0;
    summary->pElems = nullptr;
    std::string data;
    if (!reader || !readAll(reader->pStream, &data)) return 0;
    if (data.compare(0, 5, "#!doc") != 0) return 1;  // plain text has no summary
    std::string title, author;
    bool haveTitle = false, haveAuthor = false;
    std::istringstream in(data);
    std::string line;
    while (std::getline(in, line)) {
        // Lines may end in CR LF: "title Report\r\n" gives "Report". Lines are matched throughout
        // the file, and the last of several titles or authors wins.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.compare(0, 6, "title ") == 0) {
            title = line.substr(6);
            haveTitle = true;
        } else if (line.compare(0, 7, "author ") == 0) {
            author = line.substr(7);
            haveAuthor = true;
        }
    }
    auto* elems = static_cast<RQSumInfoElemEx*>(heap(g, sizeof(RQSumInfoElemEx) * kRQSumFixedSlots));
    if (!elems) return 0;
    // The array is attached before any text is allocated, so that freeSummary can reach it if a
    // later allocation fails.
    summary->pElems = elems;
    summary->nElems = kRQSumFixedSlots;
    auto put = [&](int slot, const char* name, const std::string& value) {
        RQSumInfoElemEx& e = elems[slot];
        e.bSet = 1;
        e.nType = RQSUM_STRING8;
        e.uValue = reinterpret_cast<uint64_t>(heapText(g, value));
        e.pcType = heapText(g, name);
        // Both pointers are already stored when they are tested, so if just one allocation
        // succeeded its block is still found and freed.
        return e.uValue && e.pcType;
    };
    // The flags, not the texts, decide: a line "title " with nothing after it sets an empty title,
    // while a file without one leaves the slot unset.
    if ((haveTitle && !put(RQSLOT_TITLE, "Title", title)) || (haveAuthor && !put(RQSLOT_AUTHOR, "Author", author))) {
        freeSummary(g, summary);
        return 0;
    }
    return 1;
}

int convertSummaryInfo(tag_TPZAPIServices*, tag_RQSummaryInfoEx* summary, void*, uint32_t, uint32_t, uint32_t) {
    // The exporters' summary records carry nothing the stand-in converts.
    if (summary) {
        summary->nElems = 0;
        summary->pElems = nullptr;
    }
    return 1;
}

}  // namespace hubcore
