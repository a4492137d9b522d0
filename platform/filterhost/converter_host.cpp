/*
 * Runs a document through a converter plugin loaded from a shared library. loadPlugin() fills the
 * function table, begin() opens a context, feed() passes chunks to the plugin's token handlers
 * through walkChunk(), and end() closes the context; convert() chains the last three. The plugin
 * calls back through callback() into answer(), which collects the output and serves document
 * facts, styles, pictures and file names. A non-null ctx_ marks an open conversion, and feed() and
 * end() refuse to work without one.
 */
#include "platform/filterhost/converter_host.h"

#include "platform/host/host_state.h"

#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace filterhost {

// Returns 0 once the chunk is used up, or GFERR_MALFORMED with failedAt set to the offset of the
// offending token, which feed() turns into a source line. The bytes may be changed in place.
uint32_t walkChunk(const ClpbrdCnvInterface& cnv, void* ctx, uint8_t* bytes, size_t size, uint32_t defaultCharSet,
                   std::string* passThrough, size_t* failedAt, std::string* reason) {
    size_t pos = 0;
    auto fail = [&](const char* why) {
        *failedAt = pos;
        *reason = why;
        return uint32_t(GFERR_MALFORMED);
    };
    while (pos < size) {
        const size_t left = size - pos;
        uint8_t* t = bytes + pos;
        const uint8_t id = t[0];
        if (id == singleByteTokenID) {
            ++pos;
            continue;
        }
        // Every other token carries its size: the header must lie inside the
        // chunk, and so must the whole token before anyone reads it.
        if (left < CNV_HEADER_SIZE) return fail("token header passes the end of its chunk");
        const uint32_t tokenSize = cnvU32(t + 1);
        // The payload length comes from the count at offset 5, not from tokenSize: a count of 3
        // moves pos on by 12.
        if (id == passThroughTokenID) {
            if (left < 9) return fail("pass-through token passes the end of its chunk");
            uint32_t n = cnvU32(t + 5);
            // Compared with left - 9 because 9 + n in 32 bits could wrap round for a huge n; the
            // check above keeps the subtraction from going below zero.
            if (n > left - 9) return fail("pass-through payload passes the end of its chunk");
            if (passThrough) passThrough->append(reinterpret_cast<const char*>(t + 9), n);
            pos += 9 + size_t(n);
            continue;
        }
        if (tokenSize == 0) return fail("token of size 0");
        if (tokenSize < CNV_HEADER_SIZE || tokenSize > left) return fail("token passes the end of its chunk");
        // An id beyond the plugin's table, a missing table and an empty slot all give null, and
        // the token is then skipped by its own size.
        CnvTokenHandler h = id < cnv.nTokenIds && cnv.afpTokenHandlers ? cnv.afpTokenHandlers[id] : nullptr;
        if (!h) {
            pos += tokenSize;
            continue;
        }
        // The default is written into the token itself, so the handler reads it as if the document
        // had named it.
        if (id == charSetTokenID && tokenSize >= 9 && cnvU32(t + 5) == 0 && defaultCharSet) cnvPutU32(t + 5, defaultCharSet);
        uint32_t advance = h(ctx, t);
        // An advance of 0 counts as failure too, since pos would stay put and the loop would never
        // end.
        if (advance == CNV_TOKEN_FAILED || advance == 0) {
            char buf[64];
            snprintf(buf, sizeof buf, "the handler of token %u failed", id);
            *failedAt = pos;
            *reason = buf;
            return GFERR_MALFORMED;
        }
        // The handler decides how far to move, and may go beyond its own token: with 20 bytes left
        // and a token of 8, an advance of 12 is accepted and 21 is refused.
        if (advance > left) return fail("token advance passes the end of its chunk");
        pos += advance;
    }
    return 0;
}

// The style records and the name records of code 24 point into styles_.
void ConverterHost::nameStyles() {
    // The pointers stay valid only while styles_ is not resized and no name changes.
    for (DocStyle& s : styles_) {
        s.record.pszName = s.name.data();
        s.nameText = tag_RQ_I18NSTR{s.name.data(), int32_t(s.name.size()), 0};
    }
}

ConverterHost::ConverterHost(gfhost::Host& host, const DocModel& doc, std::string outputPath)
    : host_(&host), services_(host.genServices()), doc_(doc), outputPath_(std::move(outputPath)), styles_(doc.styles) {
    state_.nTextEnd = CNV_TEXT_END_OF_RUN;
    state_.bCellRangeOff = 1;  // every cell's content is written
    // Points into outputPath_, so that string must stay unchanged while the plugin can read
    // state_.
    state_.pszOutputPath = outputPath_.data();
    nameStyles();
    for (const auto& [i, name] : doc.fonts) host_->setFontName(i, name);
}

// Works without a Host: loadPlugin() then builds the library path from pluginDir_, and the fonts
// go straight into the state behind the services, if there is one.
ConverterHost::ConverterHost(tag_TPZAPIServices* services, std::string pluginDir, const DocModel& doc,
                             std::string outputPath)
    : host_(nullptr), services_(services), pluginDir_(std::move(pluginDir)), doc_(doc),
      outputPath_(std::move(outputPath)), styles_(doc.styles) {
    state_.nTextEnd = CNV_TEXT_END_OF_RUN;
    state_.bCellRangeOff = 1;
    state_.pszOutputPath = outputPath_.data();
    nameStyles();
    if (gfhost::Host::State* st = gfhost::stateOf(services_))
        for (const auto& [i, name] : doc.fonts) st->fonts[i] = name;
}

// feed() on failure and end() both clear ctx_, so a context is not closed twice. This body runs
// before lib_ is destroyed, so the plugin's code is still loaded.
ConverterHost::~ConverterHost() {
    // A conversion begun and not ended frees its context.
    if (ctx_) cnv_.fpDoneCnv(ctx_, 0);
}

bool ConverterHost::loadPlugin(const std::string& name, std::string* error) {
    std::string path = host_ ? host_->libraryPath(name) : pluginDir_ + "/lib" + name + ".so";
    if (!lib_.open(path, error)) {
        *error = "cannot load " + name + ": " + *error;
        return false;
    }
    auto get = reinterpret_cast<GetClpbrdCnvInterfaceFunc>(lib_.symbol("GetClpbrdCnvInterface"));
    if (!get) {
        *error = name + " has no GetClpbrdCnvInterface";
        return false;
    }
    // Zeroed first, so that an entry the plugin leaves out is null and the check below sees it.
    // cnv_ is replaced only after that check passes.
    ClpbrdCnvInterface c{};
    get(&c);
    if (!c.fpInitCnv || !c.fpDoneCnv || !c.fpInitChunk || !c.fpDoneChunk || c.nTokenIds > CNV_HANDLER_SLOTS) {
        *error = name + " fills an incomplete converter interface";
        return false;
    }
    cnv_ = c;
    return true;
}

// "out/a.html" gives "out" and "a.html" gives ".". "/a.html" gives an empty string, which still
// works because callers add "/" and the name.
std::string ConverterHost::folder() const {
    size_t slash = outputPath_.rfind('/');
    return slash == std::string::npos ? "." : outputPath_.substr(0, slash);
}

// begin() hands this function to the plugin together with the object that comes back as self.
// Codes from 64 up are answered but not counted.
int ConverterHost::callback(void* self, uint32_t code, void* buffer, uint64_t length) {
    auto* h = static_cast<ConverterHost*>(self);
    if (code < 64) ++h->calls_[code];
    return h->answer(code, buffer, length);
}

namespace {
// Cuts the text to fit and always ends it with a zero: "title" with a cap of 5 becomes "titl".
void copyBounded(char* dst, size_t cap, const std::string& s) {
    if (!dst || cap == 0) return;
    size_t n = std::min(s.size(), cap - 1);
    memcpy(dst, s.data(), n);
    dst[n] = 0;
}
}  // namespace

// The meaning of length depends on the code: a byte count, a buffer capacity, a link index, a
// style id or the picture release flag.
int ConverterHost::answer(uint32_t code, void* buffer, uint64_t length) {
    switch (code) {
    case cbWrite:
        if (!buffer && length) return 0;
        // walkChunk() appends pass-through text to the same string, so both kinds of output land
        // in the order they occur.
        out_.append(static_cast<const char*>(buffer), size_t(uint32_t(length)));
        return 1;
    case cbGetSummary: {
        if (!buffer) return 0;
        auto* r = static_cast<CnvSummary*>(buffer);
        r->pszTitle = doc_.fact("title");
        r->pszDescription = doc_.fact("description");
        r->pszAuthor = doc_.fact("author");
        r->pszKeywords = doc_.fact("keywords");
        return 1;
    }
    case cbGetCreationDate: {
        auto* r = static_cast<CnvDateRequest*>(buffer);
        if (!r || !r->pszText) return 0;
        const char* d = doc_.fact("created");
        // At most 127 characters are copied; a document without the fact yields an empty string
        // and still succeeds.
        copyBounded(r->pszText, std::min<uint32_t>(r->nCapacity, 128), d ? d : "");
        return 1;
    }
    case cbGetFileName: {
        const char* f = doc_.fact("file");
        copyBounded(static_cast<char*>(buffer), size_t(std::min<uint64_t>(length, 260)), f ? f : "");
        return buffer ? 1 : 0;
    }
    case cbGetHotSpot: {
        // Links count from 0, while bookmarks and styles below count from 1.
        uint32_t ref = uint32_t(length);
        if (!buffer || ref >= doc_.links.size()) return 0;
        *static_cast<const char**>(buffer) = doc_.links[ref].c_str();
        return 1;
    }
    case cbGetBookmark: {
        auto* r = static_cast<CnvBookmarkRequest*>(buffer);
        if (!r || !r->pszName || r->nBookmarkId == 0 || r->nBookmarkId > doc_.bookmarks.size()) return 0;
        copyBounded(r->pszName, r->nCapacity, doc_.bookmarks[r->nBookmarkId - 1]);
        return 1;
    }
    case cbGetStyle: {
        if (!buffer) return 0;
        // +8 the style's name record, +16 its character set, +24 the style.
        uint32_t id = uint32_t(length);
        // An unknown id, such as 0 or 4 with three styles, still returns 1, but both pointers
        // handed back are null.
        DocStyle* d = id >= 1 && id <= styles_.size() ? &styles_[id - 1] : nullptr;
        CnvUserStyle* s = d ? &d->record : nullptr;
        tag_RQ_I18NSTR* name = d ? &d->nameText : nullptr;
        uint32_t charset = 53;
        // The pointers themselves are copied, not the records, so the plugin reads directly from
        // styles_.
        memcpy(static_cast<uint8_t*>(buffer) + 8, &name, sizeof name);
        memcpy(static_cast<uint8_t*>(buffer) + 16, &charset, sizeof charset);
        memcpy(static_cast<uint8_t*>(buffer) + 24, &s, sizeof s);
        return 1;
    }
    case cbGetPicture: return answerPicture(static_cast<tag_RQT_PictureInfo*>(buffer), length);
    case cbGetExtIOInfo: return answerExtName(static_cast<CnvExtIOInfo*>(buffer));
    case cbGetExtIORecord: return answerExtRecord(static_cast<CnvExtIORecord*>(buffer));
    case cbGetBreakInfo: return 1;
    case cbGetPageInfo: return 1;
    // Patterns, borders, table markup and drawing objects: DOC has no lines
    // for them, so their requests are refused.
    default: return 0;
    }
}

// Code 16: the picture line's path (relative to the DOC file's folder) and
// its size in twips; the release (length 1) has nothing to free.
int ConverterHost::answerPicture(tag_RQT_PictureInfo* pic, uint64_t length) {
    // picturePath_ holds one path at a time: pSource is good until the next picture request or
    // release.
    if (length == 1) {
        picturePath_.clear();
        return 1;
    }
    if (!pic || !pic->pToken) return 0;
    const uint8_t* t = pic->pToken;
    const uint32_t size = cnvU32(t + 1);
    // After the 5 header bytes come a zero-terminated path and two 4-byte sizes. A token of 5
    // bytes or fewer searches nothing, which avoids an unsigned underflow.
    const uint8_t* end = static_cast<const uint8_t*>(memchr(t + 5, 0, size > 5 ? size - 5 : 0));
    // The path's zero and both sizes must fit: for "a.png" the zero is at offset 10, so the token
    // needs at least 19 bytes.
    if (!end || size_t(end - t) + 1 + 8 > size) return 0;
    std::string path(reinterpret_cast<const char*>(t + 5), size_t(end - (t + 5)));
    if (path.empty()) return 0;
    picturePath_ = path[0] == '/' || sourceFolder_.empty() ? path : sourceFolder_ + "/" + path;
    pic->pSource = picturePath_.data();
    pic->nWidth = int32_t(cnvU32(end + 1));
    pic->nHeight = int32_t(cnvU32(end + 5));
    return 1;
}

namespace {
// The extension of an external picture file: the type the options ask for
// (the host gave them), by kind.
const char* pictureExtension(const tag_RQXSAOpenStreamOptions* o, uint32_t kind) {
    // Indexed by nPictureFormat, so 2 gives ".png"; values above 5, or no options at all, fall
    // back to ".jpg".
    static const char* const raster[] = {".gif", ".jpg", ".png", ".cgm", ".wmf", ".txt"};
    if (kind == 1) return o && o->nPictureFormat <= 5 ? raster[o->nPictureFormat] : ".jpg";
    if (o && o->nVectorMode == 3) return ".cgm";
    if (o && o->nVectorMode == 4) return ".wmf";
    return ".txt";
}

// "out/a.b.html" gives "a.b"; a name whose only dot comes first, like ".profile", is kept whole.
std::string stemOf(const std::string& path) {
    size_t slash = path.rfind('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = base.rfind('.');
    return dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
}
}  // namespace

// Code 19: a free name in the output folder for a picture file (kinds 0 and
// 1), or a note anchor name (kind 12).
int ConverterHost::answerExtName(CnvExtIOInfo* r) {
    if (!r || !r->pszName || r->nCapacity == 0) return 0;
    if (r->nKind == 12) {
        copyBounded(r->pszName, r->nCapacity, "note" + std::to_string(++noteAnchors_));
        return 1;
    }
    if (r->nKind > 1) return 0;
    const std::string stem = stemOf(outputPath_), dir = folder();
    // extFiles_ carries on between calls, so a second request gets a new name even if the first
    // file does not exist yet. For "a.html" the names run a_img1.png, a_img2.png and so on,
    // passing over those already present.
    for (int tries = 0; tries < 100000; ++tries) {
        std::string name = stem + "_img" + std::to_string(++extFiles_) + pictureExtension(options_, r->nKind);
        // A cut name would differ from the one tested on disk, so it is refused instead. The 10
        // characters of "a_img1.png" need a capacity of 11.
        if (name.size() >= r->nCapacity) return 0;
        if (access((dir + "/" + name).c_str(), F_OK) != 0) {
            copyBounded(r->pszName, r->nCapacity, name);
            return 1;
        }
    }
    return 0;
}

// Code 20: the record for fpCreateExtIOObj, the file in the output folder.
int ConverterHost::answerExtRecord(CnvExtIORecord* r) {
    // A name containing a slash is refused because folder() is put in front of it below.
    if (!r || !r->pszName || !r->pRecord || !*r->pszName || strchr(r->pszName, '/')) return 0;
    const std::string path = folder() + "/" + r->pszName;
    // With wholeFiles_ the plugin writes to a temporary path, and commitFiles() later settles the
    // file. created_ records the final path either way.
    if (wholeFiles_) {
        pending_.push_back(std::make_unique<OutputFile>(path));
        std::string error;
        if (!pending_.back()->create(&error)) return 0;
        extPaths_.push_back(pending_.back()->tempPath());
    } else {
        extPaths_.push_back(path);
    }
    created_.push_back(path);
    r->pRecord->pszPath = extPaths_.back().data();
    r->pRecord->nKind = r->nKind;
    return 1;
}

// Stops at the first failure and leaves earlier files committed; a repeated call skips those.
// convert() does not call this, so its caller has to when wholeFiles_ is set.
bool ConverterHost::commitFiles(std::string* error) {
    for (auto& f : pending_)
        if (!f->committed() && !f->commit(error)) return false;
    return true;
}

bool ConverterHost::convert(tag_RQXSAOpenStreamOptions* options, bool headAndTrailer, uint32_t flags,
                            std::string* error, int* line) {
    *line = 0;
    // Each step runs only if the one before succeeded. A failed feed() has already closed the
    // context, so end() is not needed then.
    return begin(options, headAndTrailer, flags, error) && feed(0, doc_.chunks.size(), error, line) && end(error);
}

bool ConverterHost::begin(tag_RQXSAOpenStreamOptions* options, bool headAndTrailer, uint32_t flags, std::string* error) {
    // Stored before fpInitCnv so that a callback made during it finds them. Only the pointer is
    // kept, so the options must outlive the conversion.
    options_ = options;
    headAndTrailer_ = headAndTrailer;
    tag_TPZAPIServices* g = services_;
    ctx_ = cnv_.fpInitCnv(this, callback, nullptr, &state_, g, headAndTrailer ? 1 : 0, options, flags);
    if (!ctx_) {
        *error = "the converter could not start (error " + std::to_string(g->nLastError) + ")";
        return false;
    }
    return true;
}

// Takes chunks from first up to but not including end, clipped to the document, so one conversion
// can be fed in parts: 0 to 2, then 2 to 5.
bool ConverterHost::feed(size_t first, size_t end, std::string* error, int* line) {
    if (!ctx_) {
        *error = "the conversion has not started";
        return false;
    }
    tag_TPZAPIServices* g = services_;
    auto fail = [&](const std::string& why) {
        *error = why;
        // Closes the context without a trailer; a later feed() or end() then reports that nothing
        // has started.
        cnv_.fpDoneCnv(ctx_, 0);
        ctx_ = nullptr;
        return false;
    };
    // A charset token of value 0 names the host's default set: the one the
    // options declare for the document's text, else UTF-8.
    const uint32_t defaultSet = options_ && options_->bDocCharSet && options_->nDocCharSet ? options_->nDocCharSet : 53;
    for (size_t i = first; i < end && i < doc_.chunks.size(); ++i) {
        const DocChunk& chunk = doc_.chunks[i];
        // A copy, because walkChunk() may write the default character set into the bytes.
        std::vector<uint8_t> bytes = chunk.bytes;
        if (!cnv_.fpInitChunk(ctx_, chunk.attributes, chunk.font, chunk.size, chunk.align, 0, chunk.zone)) {
            *line = chunk.lines.empty() ? 0 : chunk.lines.front().second;
            return fail("the converter could not start a chunk");
        }
        size_t at = 0;
        std::string reason;
        uint32_t err = walkChunk(cnv_, ctx_, bytes.data(), bytes.size(), defaultSet, &out_, &at, &reason);
        if (err) {
            g->nLastError = err;
            *line = chunk.lineAt(at);
            // The open chunk is closed before fail() frees the context it belongs to.
            cnv_.fpDoneChunk(ctx_);
            return fail(reason);
        }
        if (!cnv_.fpDoneChunk(ctx_)) return fail("the converter could not end a chunk");
        // fpEndPage is optional: loadPlugin() accepts a plugin without it.
        if (chunk.endsPage && cnv_.fpEndPage) cnv_.fpEndPage(ctx_);
    }
    return true;
}

bool ConverterHost::end(std::string* error) {
    if (!ctx_) {
        *error = "the conversion has not started";
        return false;
    }
    const int ok = cnv_.fpDoneCnv(ctx_, headAndTrailer_ ? 1 : 0);
    // Cleared before the result is checked, so that the destructor does not close the context
    // again after a failed end.
    ctx_ = nullptr;
    if (!ok) {
        *error = "the converter could not write the document end";
        return false;
    }
    return true;
}

}  // namespace filterhost
