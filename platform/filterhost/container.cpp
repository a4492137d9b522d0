#include "platform/filterhost/container.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <vector>

#include "common/container_reader.h"
#include "platform/filterhost/error_words.h"
#include "platform/filterhost/extraction_names.h"
#include "platform/filterhost/mail_json.h"
#include "platform/filterhost/output_file.h"
#include "security/sha2.h"

namespace filterhost {
namespace {

bool isTnef(const uint8_t* h, size_t n) { return n >= 4 && h[0] == 0x78 && h[1] == 0x9F && h[2] == 0x3E && h[3] == 0x22; }

// DER or BER: a SEQUENCE whose first element is the object identifier
// 1.2.840.113549.1.7.x (PKCS #7 content types).
size_t skipBomAndFromLine(const uint8_t* h, size_t n) {
    size_t at = 0;
    if (n >= 3 && h[0] == 0xEF && h[1] == 0xBB && h[2] == 0xBF) at = 3;
    if (n >= at + 5 && memcmp(h + at, "From ", 5) == 0) {
        while (at < n && h[at] != '\n') ++at;
        if (at < n) ++at;
    }
    return at;
}

// A header line: a field name of printable characters other than ':' and
// space, then ':'.
bool headerLineAt(const uint8_t* h, size_t n, size_t at, size_t* end) {
    size_t i = at;
    while (i < n && h[i] > 32 && h[i] < 127 && h[i] != ':') ++i;
    if (i == at || i >= n || h[i] != ':') return false;
    while (i < n && h[i] != '\n') ++i;
    *end = i < n ? i + 1 : n;
    return true;
}

bool headersNamePkcs7(const uint8_t* h, size_t n) {
    std::string text(reinterpret_cast<const char*>(h), n);
    for (char& ch : text) ch = char(tolower(uint8_t(ch)));
    size_t ct = text.find("content-type:");
    if (ct == std::string::npos) return false;
    size_t v = text.find_first_not_of(" \t", ct + 13);
    return v != std::string::npos &&
           (text.compare(v, 22, "application/pkcs7-mime") == 0 || text.compare(v, 24, "application/x-pkcs7-mime") == 0);
}

bool isMimeHeaders(const uint8_t* h, size_t n) {
    size_t at = skipBomAndFromLine(h, n), end = 0;
    int lines = 0;
    while (at < n && headerLineAt(h, n, at, &end)) {
        ++lines;
        at = end;
        // Folded continuation lines.
        while (at < n && (h[at] == ' ' || h[at] == '\t')) {
            while (at < n && h[at] != '\n') ++at;
            if (at < n) ++at;
        }
    }
    return lines >= 1 && (at >= n || h[at] == '\n' || h[at] == '\r' || lines >= 2);
}

bool isSmime(const uint8_t* h, size_t n) {
    if (isPkcs7ContentInfo(h, n)) return true;
    size_t at = skipBomAndFromLine(h, n);
    return isMimeHeaders(h, n) && headersNamePkcs7(h + at, n - at);
}

bool isMime(const uint8_t* h, size_t n) { return isMimeHeaders(h, n); }

const ContainerKind kContainers[] = {
    {"tnef", isTnef},
    {"smime", isSmime},
    {"mime", isMime},
};

// The caller's allocator for the reader: blocks freed all together at the end.
struct Pool {
    tag_RQAllocator table{};
    std::vector<void*> blocks;
    Pool() {
        table.fpAlloc = [](tag_RQAllocator* a, int32_t size) -> void* { return self(a)->alloc(size); };
        table.fpFree = [](tag_RQAllocator* a, void* p) { self(a)->release(p); };
        table.fpCalloc = [](tag_RQAllocator* a, int32_t n, int32_t size) -> void* {
            if (n < 0 || size < 0 || (size && n > INT32_MAX / size)) return nullptr;
            void* p = self(a)->alloc(n * size);
            if (p) memset(p, 0, size_t(n) * size_t(size));
            return p;
        };
    }
    ~Pool() {
        for (void* p : blocks) free(p);
    }
    void* alloc(int32_t size) {
        if (size < 0) return nullptr;
        void* p = malloc(size_t(size) ? size_t(size) : 1);
        if (p) blocks.push_back(p);
        return p;
    }
    void release(void* p) {
        if (!p) return;
        for (size_t i = blocks.size(); i-- > 0;)
            if (blocks[i] == p) {
                free(p);
                blocks[i] = blocks.back();
                blocks.pop_back();
                return;
            }
    }
    static Pool* self(tag_RQAllocator* a) { return reinterpret_cast<Pool*>(a); }
};

std::string sha256Hex(const std::vector<uint8_t>& b) {
    Sha256Context ctx;
    Sha256_Init(&ctx);
    Sha256_Update(&ctx, b.data(), b.size());
    uint8_t d[32];
    Sha256_Final(&ctx, d);
    std::string hex;
    char two[3];
    for (uint8_t v : d) {
        snprintf(two, sizeof two, "%02x", v);
        hex += two;
    }
    return hex;
}

std::vector<uint8_t> readBytes(const std::string& path) {
    std::vector<uint8_t> b;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return b;
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) b.insert(b.end(), buf, buf + n);
    fclose(f);
    return b;
}

// Signed content unwrapped by the mail reader's exported unwrapSMIME: its
// result, the entity written to a temporary file (made on the first run,
// removed with the object).
class Unwrapped {
public:
    explicit Unwrapped(gfhost::Host& host) : host_(host) {}

    uint32_t run(const std::string& input) {
        std::string err;
        if (!lib_.loaded() && !lib_.open(host_.libraryPath("wrapsack"), &err)) return GFERR_LIBRARY_MISSING;
        using Fn = uint32_t (*)(tag_TPZAPIServices*, void*, _GFTPIOobj*, _GFTPIOobj*);
        auto unwrap = reinterpret_cast<Fn>(lib_.symbol("unwrapSMIME"));
        if (!unwrap) return GFERR_LIBRARY_MISSING;
        if (!entity_) entity_ = std::make_unique<ScratchFile>("filterhost-entity");
        if (!entity_->ok()) return GFERR_IO;
        _GFTPIOobj* in = host_.fileStream(input, "rb");
        _GFTPIOobj* out = host_.fileStream(entity_->path(), "w+b");
        uint32_t r = unwrap(host_.genServices(), nullptr, in, out);
        gfhost::Host::releaseStream(in);
        gfhost::Host::releaseStream(out);
        bytes_ = r == 0 ? readBytes(entity_->path()) : std::vector<uint8_t>();
        ok_ = r == 0;
        return r;
    }
    const std::string& path() const {
        static const std::string none;
        return entity_ ? entity_->path() : none;
    }
    const std::vector<uint8_t>& bytes() const { return bytes_; }
    bool ok() const { return ok_; }

private:
    bool ok_ = false;
    gfhost::Host& host_;
    gfhost::Library lib_;
    std::unique_ptr<ScratchFile> entity_;
    std::vector<uint8_t> bytes_;
};

std::string unwrappedJson(const std::vector<uint8_t>& b) {
    return "{\"bytes\":" + std::to_string(b.size()) + ",\"sha256\":\"" + sha256Hex(b) + "\"}";
}

struct SubFileLine {
    int index = 0;
    uint32_t kind = 0;
    std::string name;
    uint64_t size = 0;
    int32_t parent = -1;
    uint32_t flags = 0;
    uint32_t charset = 0;
    uint32_t status = 0;
    uint32_t error = 0;  // the reader's error word of a cut sub-file
    std::string file;
    int64_t result = -1;  // -1: not extracted
    bool fromSigned = false;
    bool signedFile = false;  // written whole, and taken for S/MIME by its first bytes
    bool unwrapped = false;
    std::vector<uint8_t> entity;  // the signed content of a signed S/MIME part
};


// Why the reader lists a sub-file with an error word: its data is cut short.
std::string cutShortText(uint32_t error) {
    std::string text = "its data ends before its stated length: the file is truncated (error ";
    text += std::to_string(error);
    text += ")";
    return text;
}

// What the mail commands say of a sub-file the file ends inside of: one the
// reader lists as cut short (when it is only listed; an extraction names it
// as not extracted), and one whose end the file never shows, which is written
// but may be less than the sub-file was.
void warnEndsEarly(const std::string& file, const SubFileLine& s, bool listed) {
    if (s.error && listed)
        fprintf(stderr, "filterhost: %s: sub-file %d (%s) is cut short: the file is truncated (error %u)\n", file.c_str(),
                s.index, s.name.c_str(), s.error);
    if (!s.error && s.status == 0 && (s.flags & RQSUBFILE_FLAG_UNFINISHED))
        fprintf(stderr,
                "filterhost: %s: warning: sub-file %d (%s) may be cut short: the file ends before its end shows "
                "(error 4)\n",
                file.c_str(), s.index, s.name.c_str());
}

// Properties of an attachment that the mail command shows: long file name,
// MIME type and content id (each in UTF-16 and 8-bit form), size, creation
// and modification times.
constexpr uint32_t kAttachmentProperties[] = {0x3707001F, 0x3707001E, 0x370E001F, 0x370E001E, 0x3712001F,
                                              0x3712001E, 0x0E200003, 0x30070040, 0x30080040};

// An open container: the reader library, its table and its context.
class Container {
public:
    Container(gfhost::Host& host) : host_(host) {
        heap_.pServices = host.genServices();
        heap_.pAllocator = &pool_.table;
    }
    ~Container() {
        if (ctx_ && table_.fpShutdown) table_.fpShutdown(ctx_);
        if (input_) gfhost::Host::releaseStream(input_);
    }
    // Opens the file with the reader; false with the reason when it cannot start.
    bool open(const std::string& library, const char* fill, const std::string& path, uint32_t* error, std::string* why) {
        std::string err;
        if (!lib_.open(host_.libraryPath(library), &err)) {
            *why = "cannot load plug-in " + library + ": " + err;
            *error = GFERR_LIBRARY_MISSING;
            return false;
        }
        auto get = reinterpret_cast<GetContainerReaderInterfaceFunc>(lib_.symbol(fill));
        if (!get) {
            *why = std::string("plug-in ") + library + " has no entry point " + fill;
            *error = GFERR_LIBRARY_MISSING;
            return false;
        }
        get(&table_);
        if (!table_.fpInit || !table_.fpShutdown || !table_.fpGetContainerInfo || !table_.fpGetSubFileInfo ||
            !table_.fpExtractSubFile) {
            *why = "plug-in " + library + " fills an incomplete table";
            *error = GFERR_NOTHING_FOUND;
            return false;
        }
        input_ = host_.fileStream(path, "rb");
        ctx_ = table_.fpInit(input_, host_.genServices(), 0, nullptr, nullptr, error);
        if (!ctx_) {
            *why = "the reader could not open the container";
            if (*error == 0) *error = GFERR_MALFORMED;
            return false;
        }
        return true;
    }
    // Signed content that is no MIME entity (a signed document): one sub-file,
    // the content itself.
    void openSingle(const std::vector<uint8_t>& bytes, const std::string& name) {
        single_ = true;
        singleBytes_ = bytes;
        singleName_ = name;
    }
    bool single() const { return single_; }
    int32_t count() {
        if (single_) return 1;
        tag_RQContainerInfo info{};
        info.header = {kRQRecordSignature, sizeof info, 0};
        return table_.fpGetContainerInfo(ctx_, &info, &heap_) == 0 ? info.nSubFiles : 0;
    }
    SubFileLine info(int32_t i) {
        tag_RQSubFileInfo r{};
        r.header = {kRQRecordSignature, sizeof r, 0};
        r.pHeap = &heap_;
        SubFileLine s;
        s.index = i;
        if (single_) {
            s.kind = RQSUBFILE_ATTACHMENT;
            s.name = singleName_;
            s.size = singleBytes_.size();
            return s;
        }
        s.status = table_.fpGetSubFileInfo(ctx_, i, &r, &heap_);
        s.name = r.pszName ? r.pszName : "";
        s.kind = r.nKind;
        s.size = r.llSize;
        s.parent = r.nParent;
        s.flags = r.nFlags;
        s.charset = r.nCharSet;
        s.error = r.nError;
        pool_.release(r.pszName);
        pool_.release(r.pChildren);
        return s;
    }
    uint32_t extract(int32_t i, _GFTPIOobj* out) {
        if (single_) return writeSingle(out);
        tag_RQSubFileExtractInfo r{};
        r.header = {kRQRecordSignature, sizeof r, 0};
        uint32_t e = table_.fpExtractSubFile(ctx_, i, out, &r, &heap_, 0);
        pool_.release(r.pszName);
        pool_.release(r.pszPath);
        return e;
    }

    // The sub-file's metadata as a JSON array: the message's default values,
    // the listed properties of an attachment; "" when the reader gives none.
    std::string metadata(int32_t i, bool message, uint32_t charset) {
        if (single_ || !table_.fpGetSubFileMetadata) return "";
        tag_RQSubFileMetadata r{};
        r.header = {kRQRecordSignature, sizeof r, 0};
        r.pHeap = &heap_;
        tag_RQMetadataRequest requests[std::size(kAttachmentProperties)];
        tag_RQMetadataRequest* pointers[std::size(kAttachmentProperties)];
        for (size_t k = 0; k < std::size(kAttachmentProperties); ++k) {
            requests[k] = {0, 0, kAttachmentProperties[k]};
            pointers[k] = &requests[k];
        }
        uint32_t e = message ? table_.fpGetSubFileMetadata(ctx_, uint32_t(i), 0, nullptr, &r, &heap_)
                             : table_.fpGetSubFileMetadata(ctx_, uint32_t(i), uint32_t(std::size(requests)), pointers,
                                                           &r, &heap_);
        return e == 0 ? metadataJson(r, charset) : "";
    }

private:
    uint32_t writeSingle(_GFTPIOobj* out) {
        if (!out || !out->qnOpenFunc || !out->qnWriteFunc || !out->qnOpenFunc(out)) return GFERR_IO;
        size_t at = 0;
        while (at < singleBytes_.size()) {
            int n = int(std::min<size_t>(singleBytes_.size() - at, 65536));
            if (out->qnWriteFunc(out, singleBytes_.data() + at, n) != n) break;
            at += size_t(n);
        }
        if (out->qnCloseFunc) out->qnCloseFunc(out);
        return at == singleBytes_.size() ? 0u : uint32_t(GFERR_IO);
    }

    gfhost::Host& host_;
    gfhost::Library lib_;
    bool single_ = false;
    std::vector<uint8_t> singleBytes_;
    std::string singleName_;
    ContainerReaderInterface table_{};
    Pool pool_;
    tag_RQCTNHeap heap_{};
    _GFTPIOobj* input_ = nullptr;
    void* ctx_ = nullptr;
};

struct ReaderLibrary {
    const char* library;
    const char* fill;
};

ReaderLibrary libraryFor(const ContainerKind& k) {
    if (strcmp(k.reader, "tnef") == 0) return {"wrapsack", "tnefGetContainerReaderInterfaceEx"};
    return {"mimesack", "emlGetContainerReaderInterfaceEx"};
}

// A free name in dir for a sub-file: the name, or the name with ".1", ".2",
// ... when it is taken on disk or by this run; empty when none is free.
std::string freeName(const std::string& dir, const std::string& name, std::set<std::string>* used) {
    for (int k = 0; k < 100000; ++k) {
        // The number for a taken name goes after the name cut to leave room.
        // (Appended piece by piece: GCC 12 at -O3 reports a false overlap in a literal put before a string.)
        std::string number;
        if (k > 0) {
            number = ".";
            number += std::to_string(k);
        }
        std::string n = fitName(name, kMaxFileNameBytes - number.size()) + number;
        struct stat st;
        if (used->count(n) || lstat((dir + "/" + n).c_str(), &st) == 0) continue;
        used->insert(n);
        return n;
    }
    return "";
}

// Writing sub-files into a folder, the one rule of `mail --extract` and
// `extract`: every listed sub-file is written; one that is not (the reader
// lists it with an error, no file can be made for it, or the reader fails to
// write it) is named on stderr, the others are still written, and the
// command then fails.
class SubFileWriter {
public:
    // With signedParts, every attachment written is looked at for S/MIME
    // (SubFileLine::signedFile) while its bytes are at hand.
    SubFileWriter(gfhost::Host& host, Container& c, const std::string& source, bool signedParts = false)
        : host_(host), c_(c), source_(source), signedParts_(signedParts) {}
    // Writes the sub-file whole into path, or not at all (a cut sub-file is
    // not written); the reader's result, 0 when written. With replace false
    // a file that took the name meanwhile stays.
    uint32_t write(SubFileLine& s, const std::string& path, bool replace = true) {
        if (s.error) {
            notWritten(s, cutShortText(s.error));
            return s.error;
        }
        OutputFile file(path);
        std::string err;
        if (!file.create(&err)) {
            notWritten(s, err);
            return GFERR_OUTPUT;
        }
        _GFTPIOobj* out = host_.fileStream(file.tempPath(), "w+b", file.stagedDescriptor());
        uint32_t r = c_.extract(s.index, out);
        const int e = gfhost::Host::streamErrno(out);
        gfhost::Host::releaseStream(out);
        // A failed write or close the reader did not report fails it too.
        if (r == 0 && e) r = GFERR_IO;
        if (r != 0) {
            notWritten(s, e ? "cannot write " + path + ": " + systemError(e) : errorWordText(r));
            return r;
        }
        bool signedFile = false;
        if (signedParts_ && s.kind != RQSUBFILE_MESSAGE) {
            uint8_t head[kSignatureBytes];
            const long n = file.readHead(head, sizeof head);
            const ContainerKind* kind = n >= 0 ? detectContainer(head, size_t(n)) : nullptr;
            signedFile = kind && strcmp(kind->reader, "smime") == 0;
        }
        if (!file.commit(&err, replace)) {
            notWritten(s, err);
            return GFERR_IO;
        }
        s.signedFile = signedFile;
        return 0;
    }
    void notWritten(const SubFileLine& s, const std::string& why) {
        fprintf(stderr, "filterhost: %s: sub-file %d (%s) not extracted: %s\n", source_.c_str(), s.index,
                s.name.c_str(), why.c_str());
        failed_ = true;
    }
    bool failed() const { return failed_; }

private:
    gfhost::Host& host_;
    Container& c_;
    std::string source_;
    bool signedParts_ = false;
    bool failed_ = false;
};

}  // namespace

const ContainerKind* detectContainer(const uint8_t* head, size_t size) {
    for (const ContainerKind& k : kContainers)
        if (k.matches(head, size)) return &k;
    return nullptr;
}

namespace {

void reportCannotOpen(const std::string& file, int err) {
    fprintf(stderr, "filterhost: %s: %s\n", file.c_str(), cannotOpenReason(err).c_str());
}

}  // namespace

const ContainerKind* detectContainerFile(const std::string& path) {
    uint8_t head[kSignatureBytes];
    const long n = readFileHead(path, head);
    return n < 0 ? nullptr : detectContainer(head, size_t(n));
}

namespace {

// The name of a signed document's content: the file's name without the
// signature's extension (".p7m", ".p7s", ".pkcs7"); "content" when none is left.
std::string signedContentName(const std::string& file) {
    std::string base = extractionName(file, 0);
    size_t dot = base.find_last_of('.');
    if (dot != std::string::npos && dot > 0) {
        std::string ext = base.substr(dot + 1);
        for (char& ch : ext) ch = char(tolower(uint8_t(ch)));
        if (ext == "p7m" || ext == "p7s" || ext == "pkcs7") base.resize(dot);
    }
    return base.empty() || base == "subfile-0" ? "content" : base;
}

// Opens the container of a file: an S/MIME file is unwrapped first and its
// entity opened; signed content that is no MIME entity is the one sub-file.
bool openContainer(gfhost::Host& host, const ContainerKind& kind, const std::string& file, Container* c,
                   Unwrapped* entity, uint32_t* error, std::string* why) {
    ReaderLibrary lib = libraryFor(kind);
    std::string path = file;
    if (strcmp(kind.reader, "smime") == 0) {
        *error = entity->run(file);
        if (*error) {
            *why = *error == GFERR_NOT_OPENABLE ? "the S/MIME content cannot be unwrapped (encrypted or not signed data)"
                   : *error == GFERR_MALFORMED
                       ? "the S/MIME content cannot be unwrapped: a length in it runs past the end of the data, the file is truncated"
                       : "the S/MIME content cannot be unwrapped";
            return false;
        }
        path = entity->path();
    }
    (void)host;
    if (entity->ok() && !isMimeHeaders(entity->bytes().data(), std::min<size_t>(entity->bytes().size(), 4096))) {
        c->openSingle(entity->bytes(), signedContentName(file));
        return true;
    }
    return c->open(lib.library, lib.fill, path, error, why);
}

// A part that is signed S/MIME itself is unwrapped too. A part is taken for
// S/MIME by the rule that picks a file's container reader, so that the whole
// of every other attachment is not read again. A part written into dir was
// looked at as it was written and is read from its file; any other is
// extracted into a scratch file first.
void unwrapSignedParts(gfhost::Host& host, Container& c, const std::string& dir, std::vector<SubFileLine>* lines) {
    Unwrapped part(host);
    for (SubFileLine& s : *lines) {
        if (s.status || s.kind == RQSUBFILE_MESSAGE) continue;
        std::unique_ptr<ScratchFile> scratch;
        std::string path;
        if (s.result == 0) {
            if (!s.signedFile) continue;
            path = dir + "/" + s.file;
        } else {
            scratch = std::make_unique<ScratchFile>("filterhost-part");
            if (!scratch->ok()) continue;
            _GFTPIOobj* out = host.fileStream(scratch->path(), "w+b");
            const uint32_t r = c.extract(s.index, out);
            gfhost::Host::releaseStream(out);
            if (r != 0) continue;
            path = scratch->path();
            const ContainerKind* kind = detectContainerFile(path);
            if (!kind || strcmp(kind->reader, "smime") != 0) continue;
        }
        if (part.run(path) != 0) continue;
        s.unwrapped = true;
        s.entity = part.bytes();
        s.fromSigned = true;
    }
}

}  // namespace

int runContainerInfo(gfhost::Host& host, const CommandOptions& o, const ContainerKind& kind) {
    Container c(host);
    Unwrapped entity(host);
    uint32_t error = 0;
    std::string why;
    bool opened = openContainer(host, kind, o.file, &c, &entity, &error, &why);
    int32_t n = opened ? c.count() : 0;
    if (o.json) {
        printf("{\"file\":\"%s\",\"reader\":\"%s\",\"error\":%u,\"subfiles\":%d}\n", jsonEscape(o.file).c_str(),
               kind.reader, error, n);
    } else {
        printf("file: %s\nreader: %s\nerror: %u\nsub-files: %d\n", o.file.c_str(), kind.reader, error, n);
    }
    if (!opened) fprintf(stderr, "filterhost: %s: %s (error %u)\n", o.file.c_str(), why.c_str(), error);
    return opened ? 0 : 1;
}

// A file that cannot be read at all, said as the readers say it; false when
// it can be opened.
bool cannotOpen(const std::string& file) {
    FILE* f = fopen(file.c_str(), "rb");
    if (f) {
        fclose(f);
        return false;
    }
    reportCannotOpen(file, errno);
    return true;
}

int runMail(gfhost::Host& host, const CommandOptions& o) {
    // One open tells whether the file can be read and what it holds.
    uint8_t head[kSignatureBytes];
    const long headBytes = readFileHead(o.file, head);
    if (headBytes < 0) {
        reportCannotOpen(o.file, errno);
        return 1;
    }
    const ContainerKind* kind = detectContainer(head, size_t(headBytes));
    if (!kind) {
        if (o.json)
            printf("{\"file\":\"%s\",\"reader\":null,\"error\":%u,\"subfiles\":[]}\n", jsonEscape(o.file).c_str(),
                   unsigned(GFERR_UNSUPPORTED));
        fprintf(stderr, "filterhost: %s: not a mail container (error 7)\n", o.file.c_str());
        return 1;
    }
    Container c(host);
    Unwrapped entity(host);
    uint32_t error = 0;
    std::string why;
    bool opened = openContainer(host, *kind, o.file, &c, &entity, &error, &why);
    bool isSmime = strcmp(kind->reader, "smime") == 0;
    std::vector<SubFileLine> lines;
    if (opened) {
        int32_t n = c.count();
        for (int32_t i = 0; i < n; ++i) {
            lines.push_back(c.info(i));
            lines.back().fromSigned = isSmime;
        }
    }
    // Names are shown and written in UTF-8: 8-bit names are taken in the
    // message's character set.
    uint32_t charset = 0;
    for (const SubFileLine& s : lines)
        if (s.kind == RQSUBFILE_MESSAGE && s.status == 0) {
            charset = s.charset;
            break;
        }
    for (SubFileLine& s : lines) s.name = utf8Name(s.name, charset);
    SubFileWriter writer(host, c, o.file, opened && !c.single());
    if (opened && !o.extractDir.empty()) {
        std::string folderError;
        const bool folder = makeFolder(o.extractDir, &folderError);
        std::set<std::string> used;
        for (SubFileLine& s : lines) {
            if (s.status) {
                writer.notWritten(s, "the reader lists it with " + errorWordText(s.status));
                continue;
            }
            if (!folder) {
                writer.notWritten(s, folderError);
                continue;
            }
            std::string chosen = freeName(o.extractDir, extractionName(s.name, s.index), &used);
            if (chosen.empty()) {
                writer.notWritten(s, "no free name for it in " + o.extractDir);
                continue;
            }
            s.result = writer.write(s, o.extractDir + "/" + chosen, false);
            if (s.result == 0) s.file = chosen;
        }
    }
    if (opened && !c.single()) unwrapSignedParts(host, c, o.extractDir, &lines);
    if (o.json) {
        printf("{\"file\":\"%s\",\"reader\":\"%s\",\"error\":%u", jsonEscape(o.file).c_str(), kind->reader, error);
        if (entity.ok()) printf(",\"unwrapped\":%s", unwrappedJson(entity.bytes()).c_str());
        printf(",\"subfiles\":[");
        for (size_t i = 0; i < lines.size(); ++i) {
            const SubFileLine& s = lines[i];
            printf("%s{\"index\":%d,\"kind\":%u,\"name\":\"%s\",\"size\":%llu,\"parent\":%d,\"flags\":%u,"
                   "\"signed\":%s",
                   i ? "," : "", s.index, s.kind, jsonEscape(s.name).c_str(), (unsigned long long)s.size, s.parent,
                   s.flags, s.fromSigned ? "true" : "false");
            if (s.unwrapped) printf(",\"unwrapped\":%s", unwrappedJson(s.entity).c_str());
            if (s.status) printf(",\"status\":%u", s.status);
            if (s.error) printf(",\"error\":%u", s.error);
            // Only a sub-file written whole has a file.
            if (s.result == 0) printf(",\"file\":\"%s\"", jsonEscape(s.file).c_str());
            if (s.result >= 0) printf(",\"result\":%lld", (long long)s.result);
            if (s.status == 0) {
                std::string meta = c.metadata(s.index, s.kind == RQSUBFILE_MESSAGE, charset);
                if (!meta.empty()) printf(",\"metadata\":%s", meta.c_str());
            }
            printf("}");
        }
        printf("]}\n");
    } else {
        printf("file: %s\nreader: %s\nerror: %u\n", o.file.c_str(), kind->reader, error);
        for (const SubFileLine& s : lines) {
            printf("%d\tkind %u\t%llu bytes\tparent %d\t%s", s.index, s.kind, (unsigned long long)s.size, s.parent,
                   s.name.c_str());
            if (s.result == 0) printf("\t-> %s (result 0)", s.file.c_str());
            else if (s.result > 0) printf("\tnot written (result %lld)", (long long)s.result);
            printf("\n");
        }
    }
    for (const SubFileLine& s : lines) warnEndsEarly(o.file, s, o.extractDir.empty());
    if (!opened) fprintf(stderr, "filterhost: %s: %s (error %u)\n", o.file.c_str(), why.c_str(), error);
    // A reader that opened the file but read nothing of it says why by its
    // error word alone.
    if (opened && error && lines.empty())
        fprintf(stderr, "filterhost: %s: %s (error %u)\n", o.file.c_str(),
                error == GFERR_MALFORMED ? "the message is malformed" : "the reader read no sub-file of it", error);
    // A reader that answered with an error and nothing to list did not open
    // it; a sub-file that could not be written fails the command too.
    return opened && (error == 0 || !lines.empty()) && !writer.failed() ? 0 : 1;
}

int runExtract(gfhost::Host& host, const CommandOptions& o) {
    // The reader: a document reader that is also a container, else a mail
    // container, opened as `mail` opens it (signed content unwrapped first).
    if (cannotOpen(o.file)) return 1;
    std::string err;
    const ReaderKind* document = detectReader(o.file, &err);
    if (document && !document->containerEntry) document = nullptr;
    const ContainerKind* mail = document ? nullptr : detectContainerFile(o.file);
    if (!document && !mail) {
        fprintf(stderr, "filterhost: %s: not a container (error 7)\n", o.file.c_str());
        return 1;
    }
    const std::string readerName = document ? document->library : mail->reader;
    Container c(host);
    Unwrapped entity(host);
    uint32_t error = 0;
    std::string why;
    const bool opened = document ? c.open(document->library, document->containerEntry, o.file, &error, &why)
                                 : openContainer(host, *mail, o.file, &c, &entity, &error, &why);
    if (!opened) {
        fprintf(stderr, "filterhost: %s: %s (error %u)\n", o.file.c_str(), why.c_str(), error);
        return 1;
    }
    if (error != 0) {
        fprintf(stderr, "filterhost: %s: the reader could not open the container (error %u)\n", o.file.c_str(), error);
        return 1;
    }
    std::string folderError;
    const bool folder = makeFolder(o.outDir, &folderError);
    struct Line {
        SubFileLine info;
        uint64_t written = 0;
        uint32_t status = 0;
    };
    std::vector<Line> lines;
    SubFileWriter writer(host, c, o.file);
    const int32_t n = c.count();
    for (int32_t i = 0; i < n; ++i) {
        Line l;
        l.info = c.info(i);
        l.status = l.info.status;
        if (l.status == 0 && !folder) {
            writer.notWritten(l.info, folderError);
            l.status = GFERR_OUTPUT;
        } else if (l.status == 0) {
            char file[32];
            snprintf(file, sizeof file, "subfile-%04d", i);
            std::string path = o.outDir + "/" + file;
            l.status = writer.write(l.info, path);
            struct stat st;
            if (l.status == 0 && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) l.written = uint64_t(st.st_size);
        } else {
            writer.notWritten(l.info, "the reader lists it with " + errorWordText(l.status));
        }
        warnEndsEarly(o.file, l.info, false);
        lines.push_back(l);
    }
    if (o.json) {
        printf("{\"file\":\"%s\",\"reader\":\"%s\",\"subfiles\":[", jsonEscape(o.file).c_str(), readerName.c_str());
        for (size_t i = 0; i < lines.size(); ++i) {
            const Line& l = lines[i];
            printf("%s{\"index\":%d,\"kind\":%u,\"size\":%llu,\"written\":%llu,\"status\":%u,\"name\":\"%s\"}",
                   i ? "," : "", l.info.index, l.info.kind, (unsigned long long)l.info.size,
                   (unsigned long long)l.written, l.status, jsonEscape(l.info.name).c_str());
        }
        printf("]}\n");
    } else {
        for (const Line& l : lines)
            printf("%d %u %llu %llu %u %s\n", l.info.index, l.info.kind, (unsigned long long)l.info.size,
                   (unsigned long long)l.written, l.status, l.info.name.c_str());
    }
    return writer.failed() ? 1 : 0;
}

}  // namespace filterhost
