// A stand-alone exporter: RQXSAGetInterface fills the 18 slots. The document
// is cut into pages and heading blocks; the document's token stream goes
// through one conversion of the HTML converter (webloom) or the XML
// converter (tagloom), without document head and end, which the driver's
// templates write; each block takes the output of its chunks. At each block
// end what is open is closed, and opened again at the next block's start,
// so that each block's markup nests. SOLO_FAIL=SLOT makes the named slot
// fail, for the driver's error paths.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "common/export_records.h"
#include "common/markup/nesting.h"
#include "platform/exporters/document.h"
#include "platform/filterhost/converter_host.h"
#include "platform/filterhost/doc_format.h"
#include "platform/testing/standin_log.h"

namespace solo {

namespace {

constexpr uint32_t kBlocksPerPage = 1000;
constexpr size_t kStepBytes = 4096;

// The conversion of the document's token stream, a block at a time.
// A bookmark line of the document whose driver name is asked for when its
// block is converted (the driver names the file that holds a target only
// then): its block, the model's link or bookmark entry standing for it.
struct DriverName {
    size_t seq;
    bool target;  // "anchor NAME"; else "linkto NAME"
    uint32_t id;
    std::string stand;  // the entry's text until the driver names it
    std::string name;   // the document's name
};

struct Conversion {
    filterhost::DocModel model;
    std::vector<DriverName> names;
    std::vector<size_t> seqOf;  // chunk -> the block it belongs to
    std::unique_ptr<filterhost::ConverterHost> host;
    std::unique_ptr<MkNesting> blocks;  // closes and re-opens at block ends
    size_t fed = 0;                     // chunks converted
    size_t taken = 0;                   // output bytes handed to blocks
    size_t nextSeq = 0;                 // blocks before it are done
};

struct State {
    tag_TPZAPIServices* g = nullptr;
    void* driver = nullptr;
    RQXCallBack callback = nullptr;
    Document doc;
    std::vector<Page>& pages = doc.pages;
    uint32_t mode = 1;
    tag_RQXSAOpenStreamOptions* options = nullptr;
    Conversion run;
};

// The handle is a services-heap block, as the driver expects.
struct Handle {
    State* st;
};

struct RunningBlock {
    const Block* block;
    OutputStream* out;
    std::string text;
    size_t done = 0;
    bool converted = false;
    bool splitAsked = false;
};

bool failing(const char* slot) {
    const char* f = getenv("SOLO_FAIL");
    return f && strcmp(f, slot) == 0;
}

State* stateOf(void* h) { return h ? static_cast<Handle*>(h)->st : nullptr; }

const Block* blockOf(State* s, uint32_t value) {
    uint32_t p = value / kBlocksPerPage, k = value % kBlocksPerPage;
    if (p >= s->pages.size()) return nullptr;
    Page& pg = s->pages[p];
    if (k == 0) return &pg.block;
    return k - 1 < pg.headings.size() ? &pg.headings[k - 1].block : nullptr;
}

std::string pluginDir(tag_TPZAPIServices* g) {
    const char* d = g->pszInstallDir;
    std::string dir = d && *d ? d : ".";
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

using GetBookmark = uint32_t (*)(void* context, char* buffer, uint32_t size, uint32_t id, uint32_t mode);

// Bookmarks as the driver names them: a target ("anchor NAME") takes the
// driver's name of its id, a reference ("linkto NAME") becomes a link to the
// driver's link text (which names the page file that holds the target).
std::string driverBookmarks(State* s, const std::string& doc) {
    auto get = s->options ? reinterpret_cast<GetBookmark>(s->options->fpGetBookmark) : nullptr;
    if (!get) return doc;
    std::string out;
    std::istringstream in(doc);
    for (std::string line; std::getline(in, line);) {
        const bool target = line.compare(0, 7, "anchor ") == 0, reference = line.compare(0, 7, "linkto ") == 0;
        uint32_t id = target || reference ? s->doc.bookmarkId(filterhost::unescapeDocText(line.substr(7))) : 0;
        char name[4096] = {};
        if (id && get(s->driver, name, sizeof name, id, target ? 0 : 1)) {
            name[sizeof name - 1] = 0;
            standinLog(SOLO_NAME " bookmark %u %s", id, name);
            line = std::string(target ? "anchor " : "link ") + docEscape(name);
        }
        out += line + "\n";
    }
    return out;
}

// DOC text through the HTML or XML converter into markup.
bool convertDoc(State* s, const std::string& doc, std::string* markup) {
    filterhost::DocModel m;
    int line = 0;
    std::string why;
    if (!filterhost::parseDoc(driverBookmarks(s, doc), &m, &line, &why)) return false;
    filterhost::ConverterHost host(s->g, pluginDir(s->g), m, std::string());
    if (!host.loadPlugin(s->mode == 1 ? "webloom" : "tagloom", &why)) {
        standinLog(SOLO_NAME " converter %s", why.c_str());
        return false;
    }
    if (!host.convert(s->options, false, 0, &why, &line)) return false;
    *markup = host.output();
    return true;
}

// A conversion that fails is logged and told on standard error: the driver
// passes on the error code only.
void conversionFailed(int line, const std::string& why) {
    standinLog(SOLO_NAME " converter line %d: %s", line, why.c_str());
    if (line > 0)
        fprintf(stderr, "%s: the document does not convert: line %d: %s\n", SOLO_NAME, line, why.c_str());
    else
        fprintf(stderr, "%s: the document does not convert: %s\n", SOLO_NAME, why.c_str());
}

// Starts the document's conversion: its token stream, cut at the blocks.
bool startConversion(State* s) {
    Conversion& c = s->run;
    c = Conversion{};
    int line = 0;
    std::string why;
    // Bookmark lines stand in for the driver's names until their block.
    std::string body;
    std::istringstream in(s->doc.body);
    int at = 0;
    for (std::string l; std::getline(in, l);) {
        ++at;
        const bool target = l.compare(0, 7, "anchor ") == 0, reference = l.compare(0, 7, "linkto ") == 0;
        const std::string name = target || reference ? filterhost::unescapeDocText(l.substr(7)) : std::string();
        const uint32_t id = target || reference ? s->doc.bookmarkId(name) : 0;
        if (id && s->options && s->options->fpGetBookmark) {
            size_t seq = 0;
            while (seq < s->doc.cuts.size() && s->doc.cuts[seq] <= at) ++seq;
            const std::string stand = "\x01" + std::to_string(at);
            c.names.push_back({seq, target, id, stand, name});
            l = std::string(target ? "anchor " : "link ") + stand;
        }
        body += l + "\n";
    }
    if (!filterhost::parseDoc(body, &c.model, &line, &why, &s->doc.cuts)) {
        conversionFailed(line, why);
        return false;
    }
    for (const filterhost::DocChunk& ch : c.model.chunks) {
        const int first = ch.lines.empty() ? 0 : ch.lines.front().second;
        size_t seq = 0;
        while (seq < s->doc.cuts.size() && s->doc.cuts[seq] <= first) ++seq;
        c.seqOf.push_back(seq);
    }
    c.host = std::make_unique<filterhost::ConverterHost>(s->g, pluginDir(s->g), c.model, std::string());
    c.blocks = std::make_unique<MkNesting>(s->mode == 1);
    if (!c.host->loadPlugin(s->mode == 1 ? "webloom" : "tagloom", &why) || !c.host->begin(s->options, false, 0, &why)) {
        conversionFailed(0, why);
        c.host.reset();
        return false;
    }
    return true;
}

// The driver's names of the bookmarks of block seq, into the model's entries
// that stand for them.
void nameBookmarks(State* s, size_t seq) {
    auto get = s->options ? reinterpret_cast<GetBookmark>(s->options->fpGetBookmark) : nullptr;
    for (const DriverName& n : s->run.names) {
        if (n.seq != seq) continue;
        char name[4096] = {};
        // Unnamed, a target keeps the document's name and a reference links
        // to it in the same output.
        std::string given = n.target ? n.name : "#" + n.name;
        if (get && get(s->driver, name, sizeof name, n.id, n.target ? 0 : 1)) {
            name[sizeof name - 1] = 0;
            standinLog(SOLO_NAME " bookmark %u %s", n.id, name);
            given = name;
        }
        for (std::string& e : n.target ? s->run.model.bookmarks : s->run.model.links)
            if (e == n.stand) e = given;
    }
}

// The output of the chunks of the blocks up to seq: that of block seq in
// *text (closed at its end), the earlier blocks' discarded.
bool convertUpTo(State* s, size_t seq, std::string* text) {
    Conversion& c = s->run;
    // A block before one already converted: the conversion starts again.
    if ((!c.host || seq < c.nextSeq) && !startConversion(s)) return false;
    std::string why;
    int line = 0;
    for (size_t want = c.nextSeq; want <= seq; ++want) {
        nameBookmarks(s, want);
        size_t end = c.fed;
        while (end < c.model.chunks.size() && c.seqOf[end] <= want) ++end;
        if (c.host->running() && !c.host->feed(c.fed, end, &why, &line)) {
            conversionFailed(line, why);
            return false;
        }
        c.fed = end;
        // After the last chunk the converter ends what it still holds open.
        if (c.fed == c.model.chunks.size() && c.host->running() && !c.host->end(&why)) {
            conversionFailed(0, why);
            return false;
        }
        const std::string& out = c.host->output();
        std::string mended;
        c.blocks->feed(out.data() + c.taken, out.size() - c.taken, &mended);
        c.blocks->cut(&mended);
        c.taken = out.size();
        if (want == seq) *text = std::move(mended);
    }
    c.nextSeq = seq + 1;
    return true;
}

bool convertBlock(State* s, RunningBlock* b) {
    if (!convertUpTo(s, b->block->seq, &b->text)) return false;
    b->converted = true;
    return true;
}

void* openExporter(void* context, void* context2, uint32_t* error, RQXCallBack callback) {
    standinLog(SOLO_NAME " fpOpenExporter same=%d", context == context2);
    if (failing("fpOpenExporter") || !context) {
        if (error) *error = 6;
        return nullptr;
    }
    tag_TPZAPIServices* g = *static_cast<tag_TPZAPIServices**>(context);
    auto* h = static_cast<Handle*>(g->fpCalloc(&g->pHeapCtx, 1, sizeof(Handle)));
    if (!h) return nullptr;
    h->st = new (std::nothrow) State;
    if (!h->st) {
        g->fpFree(&g->pHeapCtx, h);
        return nullptr;
    }
    h->st->g = g;
    h->st->driver = context;
    h->st->callback = callback;
    return h;
}

void closeExporter(void* handle) {
    standinLog(SOLO_NAME " fpCloseExporter");
    State* s = stateOf(handle);
    if (!s) return;
    tag_TPZAPIServices* g = s->g;
    delete s;
    g->fpFree(&g->pHeapCtx, handle);
}

int openDocument(void* handle, RQReaderObject* reader, FileFormatInfo* info, uint32_t mode,
                 tag_RQXSAOpenStreamOptions* options, void**, uint32_t* error) {
    standinLog(SOLO_NAME " fpOpenDocument mode=%u format=%u", mode, info ? info->nFormatID : 0);
    if (info) standinLog(SOLO_NAME " document class=%u reader=%.32s", info->nClass, info->szReaderName);
    State* s = stateOf(handle);
    if (!s || !reader || failing("fpOpenDocument")) {
        if (error) *error = 4;
        return 0;
    }
    if (mode == 4) return 1;
    std::string data;
    _GFTPIOobj* in = reader->pStream;
    if (!in || !in->qnReadFunc) {
        if (error) *error = 4;
        return 0;
    }
    if (in->qnOpenFunc) in->qnOpenFunc(in);
    if (in->qnSeekFunc) in->qnSeekFunc(in, 0, GFSEEK_SET);
    char buf[65536];
    for (int n; (n = in->qnReadFunc(in, buf, sizeof buf)) > 0;) data.append(buf, size_t(n));
    std::string why;
    if (!buildDocument(data, &s->doc, &why) || s->pages.size() >= 0xFFFFFFFFu / kBlocksPerPage) {
        standinLog(SOLO_NAME " unreadable: %s", why.c_str());
        // The driver passes on the error code only: the reason is told here.
        if (why.empty()) why = "too many pages";
        fprintf(stderr, "%s: the document is not readable: %s\n", SOLO_NAME, why.c_str());
        if (error) *error = 4;
        return 0;
    }
    s->mode = mode;
    s->options = options;
    standinLog(SOLO_NAME " options noteAreas=%u", options ? options->bNoteAreas : 0);
    return 1;
}

int summaryInfo(void*, void* record, uint32_t free) {
    if (!free && record) memset(record, 0, 248);
    return failing("fpSummaryInfo") ? 0 : 1;
}

// A note area: of the page that holds the block (kinds 0 to 3: header,
// footer, endnotes, footnotes), or of the whole document (4 to 7).
int writeNoteArea(void* handle, OutputStream* out, uint32_t block, uint32_t kind) {
    standinLog(SOLO_NAME " fpWriteNoteArea block=%u kind=%u", block, kind);
    State* s = stateOf(handle);
    if (!s || !out || kind > 7 || failing("fpWriteNoteArea")) return 0;
    std::string doc;
    if (kind < 4) {
        const uint32_t p = block / kBlocksPerPage;
        if (block != RQX_NO_BLOCK && p < s->pages.size()) doc = s->pages[p].notes[kind];
    } else {
        for (const Page& pg : s->pages) doc += pg.notes[kind - 4];
    }
    if (doc.empty()) return 1;
    std::string markup;
    if (!convertDoc(s, doc, &markup)) return 0;
    return markup.empty() || out->fpWrite(out, markup.data(), uint32_t(markup.size())) == markup.size() ? 1 : 0;
}

uint32_t getCharSet(void*) { return failing("fpGetCharSet") ? 0 : 53; }

int getPageInfo(void* handle, RQXPageInfo* info, void*) {
    standinLog(SOLO_NAME " fpGetPageInfo");
    State* s = stateOf(handle);
    if (!s || !info || failing("fpGetPageInfo")) return 0;
    tag_TPZAPIServices* g = s->g;
    memset(info, 0, sizeof *info);
    auto* pages = static_cast<RQXPage*>(g->fpCalloc(&g->pHeapCtx, int64_t(s->pages.size()), sizeof(RQXPage)));
    if (!pages) return 0;
    for (size_t p = 0; p < s->pages.size(); ++p) {
        Page& src = s->pages[p];
        RQXPage& dst = pages[p];
        dst.nBlock = src.ownBlock ? uint32_t(p) * kBlocksPerPage : RQX_NO_BLOCK;
        if (src.hasTitle) {
            // The driver cleans titles in place: it gets a copy of its own.
            dst.pszTitle = static_cast<char*>(g->fpCalloc(&g->pHeapCtx, 1, int64_t(src.title.size()) + 1));
            if (dst.pszTitle) memcpy(dst.pszTitle, src.title.data(), src.title.size());
            dst.nTitleLen = uint32_t(src.title.size());
        }
        if (!src.headings.empty()) {
            dst.pHeadings =
                static_cast<RQXHeading*>(g->fpCalloc(&g->pHeapCtx, int64_t(src.headings.size()), sizeof(RQXHeading)));
            if (!dst.pHeadings) continue;
            dst.nHeadings = int32_t(src.headings.size());
            for (size_t h = 0; h < src.headings.size(); ++h) {
                RQXHeading& hd = dst.pHeadings[h];
                hd.nLevel = src.headings[h].level;
                hd.nBlock = uint32_t(p) * kBlocksPerPage + uint32_t(h) + 1;
                const std::string& t = src.headings[h].title;
                hd.pszTitle = static_cast<char*>(g->fpCalloc(&g->pHeapCtx, 1, int64_t(t.size()) + 1));
                if (hd.pszTitle) memcpy(hd.pszTitle, t.data(), t.size());
                hd.nTitleLen = uint32_t(t.size());
            }
        }
    }
    info->nPages = uint32_t(s->pages.size());
    info->pPages = pages;
    return 1;
}

void freePageInfo(void* handle, RQXPageInfo* info) {
    State* s = stateOf(handle);
    if (!s || !info || !info->pPages) return;
    tag_TPZAPIServices* g = s->g;
    for (uint32_t p = 0; p < info->nPages; ++p) {
        RQXPage& pg = info->pPages[p];
        if (pg.pszTitle) g->fpFree(&g->pHeapCtx, pg.pszTitle);
        for (int32_t h = 0; pg.pHeadings && h < pg.nHeadings; ++h)
            if (pg.pHeadings[h].pszTitle) g->fpFree(&g->pHeapCtx, pg.pHeadings[h].pszTitle);
        if (pg.pHeadings) g->fpFree(&g->pHeapCtx, pg.pHeadings);
    }
    g->fpFree(&g->pHeapCtx, info->pPages);
    info->pPages = nullptr;
    info->nPages = 0;
}

void* beginBlock(void* handle, uint32_t block, OutputStream* out, uint32_t mark, uint32_t share) {
    standinLog(SOLO_NAME " fpBeginBlock block=%u mark=%u share=%u", block, mark, share);
    State* s = stateOf(handle);
    const Block* b = s ? blockOf(s, block) : nullptr;
    if (!b || !out || failing("fpBeginBlock")) return nullptr;
    auto* r = new (std::nothrow) RunningBlock{b, out, {}, 0, false, false};
    return r;
}

int convertStep(void* handle, void* block, uint32_t* stop) {
    State* s = stateOf(handle);
    auto* b = static_cast<RunningBlock*>(block);
    if (!s || !b || failing("fpConvertStep")) return 0;
    if (!b->converted && !convertBlock(s, b)) return 0;
    size_t n = std::min(kStepBytes, b->text.size() - b->done);
    if (n && b->out->fpWrite(b->out, b->text.data() + b->done, uint32_t(n)) != n) return 0;
    b->done += n;
    if (b->splitAsked && s->callback) {
        // The output reached its split size: the rest goes to the next file.
        b->splitAsked = false;
        auto* next = reinterpret_cast<OutputStream*>(s->callback(s->driver, 1, 0, 0));
        if (next) b->out = next;
    }
    // The driver's answer 0 to a progress report stops the conversion.
    if (s->callback && !b->text.empty() &&
        !s->callback(s->driver, 2, 0, intptr_t(uint64_t(b->done) * 100 / b->text.size())))
        return 0;
    if (b->done >= b->text.size()) *stop = 1;
    return 1;
}

void endBlock(void*, void* block) { delete static_cast<RunningBlock*>(block); }

// The document's pictures: first value the page number (from 1), second
// the picture's number in the document (from 1), name its file name.
int pictureInfo(void* handle, RQXPictureInfo* info, uint32_t free) {
    standinLog(SOLO_NAME " fpPictureInfo %s", free ? "free" : "get");
    State* s = stateOf(handle);
    if (!s || !info) return 0;
    tag_TPZAPIServices* g = s->g;
    if (free) {
        for (uint32_t i = 0; info->pItems && i < info->nPictures; ++i)
            if (info->pItems[i].pszName) g->fpFree(&g->pHeapCtx, info->pItems[i].pszName);
        if (info->pItems) g->fpFree(&g->pHeapCtx, info->pItems);
        memset(info, 0, sizeof *info);
        return 1;
    }
    memset(info, 0, sizeof *info);
    if (failing("fpPictureInfo")) return 0;
    const std::vector<Picture>& pics = s->doc.pictures;
    if (pics.empty()) return 1;
    auto* items = static_cast<RQXPictureItem*>(g->fpCalloc(&g->pHeapCtx, int64_t(pics.size()), sizeof(RQXPictureItem)));
    if (!items) return 0;
    for (size_t i = 0; i < pics.size(); ++i) {
        items[i].nValue1 = uint16_t(pics[i].page + 1);
        items[i].nValue2 = uint16_t(i + 1);
        items[i].pszName = static_cast<char*>(g->fpCalloc(&g->pHeapCtx, 1, int64_t(pics[i].name.size()) + 1));
        if (items[i].pszName) memcpy(items[i].pszName, pics[i].name.data(), pics[i].name.size());
    }
    info->pItems = items;
    info->nPictures = uint32_t(pics.size());
    return 1;
}

// The sections: one per block that defines bookmarks, with the block value
// of its page, its own block value and the ids of its bookmarks.
int sections(void* handle, RQXSections* out, uint32_t free) {
    standinLog(SOLO_NAME " fpSections %s", free ? "free" : "get");
    State* s = stateOf(handle);
    if (!s || !out) return 0;
    tag_TPZAPIServices* g = s->g;
    if (free) {
        for (int32_t i = 0; out->pSections && i < out->nSections; ++i)
            if (out->pSections[i].pBookmarkIds) g->fpFree(&g->pHeapCtx, out->pSections[i].pBookmarkIds);
        if (out->pSections) g->fpFree(&g->pHeapCtx, out->pSections);
        memset(out, 0, sizeof *out);
        return 1;
    }
    memset(out, 0, sizeof *out);
    if (failing("fpSections")) return 0;
    struct Item {
        uint32_t page, own;
        const std::vector<uint32_t>* ids;
    };
    std::vector<Item> items;
    for (size_t p = 0; p < s->pages.size(); ++p) {
        const Page& pg = s->pages[p];
        const uint32_t pageBlock = uint32_t(p) * kBlocksPerPage;
        if (!pg.block.bookmarks.empty()) items.push_back({pageBlock, pageBlock, &pg.block.bookmarks});
        for (size_t h = 0; h < pg.headings.size(); ++h)
            if (!pg.headings[h].block.bookmarks.empty())
                items.push_back({pageBlock, pageBlock + uint32_t(h) + 1, &pg.headings[h].block.bookmarks});
    }
    if (items.empty()) return 1;
    auto* secs = static_cast<RQXSection*>(g->fpCalloc(&g->pHeapCtx, int64_t(items.size()), sizeof(RQXSection)));
    if (!secs) return 0;
    for (size_t i = 0; i < items.size(); ++i) {
        secs[i].nPageBlock = items[i].page;
        secs[i].nOwnBlock = items[i].own;
        const std::vector<uint32_t>& ids = *items[i].ids;
        secs[i].pBookmarkIds = static_cast<uint32_t*>(g->fpCalloc(&g->pHeapCtx, int64_t(ids.size()), sizeof(uint32_t)));
        if (!secs[i].pBookmarkIds) continue;
        memcpy(secs[i].pBookmarkIds, ids.data(), ids.size() * sizeof(uint32_t));
        secs[i].nBookmarkIds = uint32_t(ids.size());
    }
    out->pSections = secs;
    out->nSections = int32_t(items.size());
    return 1;
}

void split(void*, void* block) {
    standinLog(SOLO_NAME " fpSplit");
    if (block) static_cast<RunningBlock*>(block)->splitAsked = true;
}

}  // namespace

}  // namespace solo

using namespace solo;

extern "C" __attribute__((visibility("default"))) int RQXSAGetInterface(ExporterInterface* t) {
    standinLog(SOLO_NAME " RQXSAGetInterface");
    if (!t) return 0;
    memset(t, 0, sizeof *t);
    if (failing("RQXSAGetInterface")) return 0;
    t->fpOpenExporter = openExporter;
    t->fpCloseExporter = closeExporter;
    t->fpOpenDocument = openDocument;
    t->fpSummaryInfo = summaryInfo;
    t->fpWriteNoteArea = writeNoteArea;
    t->fpGetCharSet = getCharSet;
    t->fpGetPageInfo = getPageInfo;
    t->fpFreePageInfo = freePageInfo;
    t->fpSections = sections;
    t->fpBeginBlock = beginBlock;
    t->fpConvertStep = convertStep;
    t->fpEndBlock = endBlock;
    t->fpPictureInfo = pictureInfo;
    t->fpSplit = split;
    return 1;
}
