#include "platform/filterhost/session.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/cellarfile/compound_file.h"
#include "platform/host/draw_context.h"

namespace filterhost {

namespace {

bool startsWith(const uint8_t* head, size_t size, size_t at, const char* text) {
    size_t n = strlen(text);
    return size >= at + n && memcmp(head + at, text, n) == 0;
}

// A PDF header may follow up to 1 KiB of leading bytes.
bool isPdf(const uint8_t* head, size_t size) {
    for (size_t i = 0; i + 5 <= size; ++i)
        if (memcmp(head + i, "%PDF-", 5) == 0) return true;
    return false;
}

// A PDF file ends with "startxref", the offset of its last cross-reference
// section and "%%EOF"; readers look for the keyword in the last KiB. A file
// without it there has lost its end (or never got one): the reader rebuilds
// the structure from the objects it finds, and what came after the cut is
// gone.
const char* pdfEndMissing(const std::string& path) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return nullptr;
    char tail[1024];
    size_t n = 0;
    if (fseeko(f, 0, SEEK_END) == 0) {
        const off_t size = ftello(f);
        const off_t start = size > off_t(sizeof tail) ? size - off_t(sizeof tail) : 0;
        if (size >= 0 && fseeko(f, start, SEEK_SET) == 0) n = fread(tail, 1, sizeof tail, f);
    }
    fclose(f);
    if (std::string_view(tail, n).find("startxref") != std::string_view::npos) return nullptr;
    return "no \"startxref\" near its end";
}

// The shape token stream opens with its magic token: a 64-bit length of 32,
// then the magic text at byte 24.
bool isShapeStream(const uint8_t* head, size_t size) {
    static const uint8_t kLength[8] = {32, 0, 0, 0, 0, 0, 0, 0};
    return size >= 8 && memcmp(head, kLength, 8) == 0 && startsWith(head, size, 24, "GFIFshape v1");
}

// A DWG file opens with "AC" and four version characters, digits or dots
// (AC2.10); the reader itself decides which versions it reads.
bool isDwg(const uint8_t* head, size_t size) {
    if (size < 6 || head[0] != 'A' || head[1] != 'C') return false;
    for (size_t i = 2; i < 6; ++i)
        if (!((head[i] >= '0' && head[i] <= '9') || head[i] == '.')) return false;
    return true;
}

// A notebook: the file type GUID of a section or of a table of contents.
bool isNotebook(const uint8_t* head, size_t size) {
    static const uint8_t kSection[16] = {0xE4, 0x52, 0x5C, 0x7B, 0x8C, 0xD8, 0xA7, 0x4D,
                                         0xAE, 0xB1, 0x53, 0x78, 0xD0, 0x29, 0x96, 0xD3};
    static const uint8_t kToc[16] = {0xA1, 0x2F, 0xFF, 0x43, 0xD9, 0xEF, 0x76, 0x4C,
                                     0x9E, 0xE2, 0x10, 0xEA, 0x57, 0x22, 0x76, 0x5F};
    return size >= 16 && (memcmp(head, kSection, 16) == 0 || memcmp(head, kToc, 16) == 0);
}

// A compound file (OLE structured storage): its signature, then a root
// stream "VisioDocument" read through the storage reader. A file with the
// signature whose directory cannot be read goes to the diagram reader too,
// which refuses it with its own error word.
bool isCompoundFile(const uint8_t* head, size_t size) {
    static const uint8_t kOle[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    return size >= 8 && memcmp(head, kOle, 8) == 0;
}

std::vector<uint8_t> readWholeFile(const std::string& path);

bool hasVisioDocument(const std::string& path) {
    cellarfile::CompoundFile cf;
    const cellarfile::CompoundStatus st = cf.parse(readWholeFile(path));
    if (st == cellarfile::CompoundStatus::Corrupt) return true;
    return st == cellarfile::CompoundStatus::Ok && cf.findRootStream("VisioDocument") >= 0;
}

std::vector<uint8_t> readWholeFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return bytes;
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    fclose(f);
    return bytes;
}

// What a document is, in a message.
const char* documentNoun(const ReaderKind& kind) {
    const std::string f = kind.format;
    if (f == "pdf") return "PDF document";
    if (f == "shapes") return "preset-shape stream";
    if (f == "dwg") return "DWG drawing";
    if (f == "one") return "notebook";
    if (f == "vsd") return "VSD diagram";
    return "document";
}

// Why a reader refused a document that it does not read at all, in words:
// the VSD version, a notebook in the alternative packaging; empty when the
// file shows no such reason.
std::string unsupportedReason(const ReaderKind& kind, const std::string& path) {
    const std::string f = kind.format;
    if (f == "one") {
        // The file format GUID at byte 48: {638DE92F-A6D4-4BC1-9A36-B3FC2511A5B7}
        // for the alternative packaging, {109ADD3F-...} for the revision store.
        static const uint8_t kPackaging[16] = {0x2F, 0xE9, 0x8D, 0x63, 0xD4, 0xA6, 0xC1, 0x4B,
                                               0x9A, 0x36, 0xB3, 0xFC, 0x25, 0x11, 0xA5, 0xB7};
        FILE* file = fopen(path.c_str(), "rb");
        if (!file) return "";
        uint8_t head[64];
        const size_t n = fread(head, 1, sizeof head, file);
        fclose(file);
        if (n == sizeof head && memcmp(head + 48, kPackaging, 16) == 0)
            return "the notebook is in the alternative packaging, which is not read; the revision-store format is";
        return "";
    }
    if (f == "vsd") {
        cellarfile::CompoundFile cf;
        if (cf.parse(readWholeFile(path)) != cellarfile::CompoundStatus::Ok) return "";
        const int64_t entry = cf.findRootStream("VisioDocument");
        std::vector<uint8_t> stream;
        if (entry < 0 || !cf.readStream(uint32_t(entry), &stream) || stream.size() < 28 ||
            memcmp(stream.data(), "Visio (TM) Drawing\r\n", 20) != 0)
            return "";
        // The version is the byte at 26 (11 for the files the reader takes).
        const uint32_t version = stream[26];
        if (version == 11) return "";
        return "VSD version " + std::to_string(version) + " is not read; version 11 is";
    }
    return "";
}

// The reason a reader's start failed, from its error word.
std::string refusalReason(const ReaderKind& kind, const std::string& path, uint32_t word) {
    if (word == GFERR_UNSUPPORTED || word == GFERR_MALFORMED) {
        std::string why = unsupportedReason(kind, path);
        if (!why.empty()) return why;
    }
    switch (word) {
    case GFERR_NOT_OPENABLE: return "the document is encrypted and the password does not open it";
    case GFERR_MALFORMED: return "the document is malformed";
    case GFERR_INTERNAL: return "the document could not be opened";
    case GFERR_UNSUPPORTED: return std::string("the ") + documentNoun(kind) + " is of a version or kind that is not read";
    case GFERR_NO_MEMORY: return "out of memory";
    case GFERR_LIBRARY_MISSING: return "a library the reader needs is missing";
    case GFERR_IO: return "the document could not be read";
    case 0:
        // Some readers leave the word alone when the data itself is wrong.
        return std::string("the ") + documentNoun(kind) + " is malformed or holds nothing the reader can draw";
    default: return "the reader refused the document";
    }
}

// The reader table. To add a reader, add one row: the format's short name,
// the plug-in's library name (libNAME.so beside filterhost), its start entry
// point, a test of the file's first bytes (write it above, next to the
// others) and whether its context header has the page-names and summary
// operations, and the fill function of its container-reader interface when
// it has one. Rows are tried in order; the first whose test passes reads the
// file.
const ReaderKind kReaders[] = {
    {"pdf", "leafwright", "startSrcPDF", isPdf, true, nullptr, nullptr, pdfEndMissing},
    {"shapes", "shapeforge", "startSrcSP", isShapeStream, false, nullptr, nullptr, nullptr},
    {"dwg", "draftmoor", "startSrcDWG", isDwg, true, nullptr, nullptr, nullptr},
    {"one", "jotbinder", "startSrcONE", isNotebook, true, "oneGetContainerReaderInterfaceEx", nullptr, nullptr},
    {"vsd", "plancraft", "startSrcVSD", isCompoundFile, true, nullptr, hasVisioDocument, nullptr},
};

}  // namespace

const ReaderKind* readerTable(size_t* count) {
    *count = sizeof kReaders / sizeof kReaders[0];
    return kReaders;
}

std::string cannotOpenReason(int err) { return std::string("cannot open file: ") + strerror(err) + " (error 16)"; }

long readFileHead(const std::string& path, uint8_t* head) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    size_t got = 0;
    while (got < kSignatureBytes) {
        const ssize_t n = read(fd, head + got, kSignatureBytes - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += size_t(n);
    }
    close(fd);
    return long(got);
}

const ReaderKind* detectReader(const std::string& path, std::string* error, uint32_t* word) {
    uint8_t head[kSignatureBytes];
    const long got = readFileHead(path, head);
    if (got < 0) {
        *error = cannotOpenReason(errno);
        if (word) *word = GFERR_IO;
        return nullptr;
    }
    const size_t n = size_t(got);
    for (const ReaderKind& k : kReaders)
        if (k.matches(head, n) && (!k.matchesFile || k.matchesFile(path))) return &k;
    *error = "unknown format (error 7)";
    if (word) *word = GFERR_UNSUPPORTED;
    return nullptr;
}

ReaderSession::ReaderSession(gfhost::Host& host, uint32_t request) : host_(host), profile_(host.makeProfile(request)) {}

ReaderSession::~ReaderSession() {
    if (handle_ && handle_->fpShutDown) {
        // Objects still pending stay the reader's; drain them so nothing leaks.
        handle_->fpShutDown(handle_);
    }
    if (input_) gfhost::Host::releaseStream(input_);
}

bool ReaderSession::open(const ReaderKind& kind, const std::string& path, std::string* error) {
    std::string libPath = host_.libraryPath(kind.library);
    if (!lib_.open(libPath, error)) {
        *error = "cannot load plug-in " + libPath + " (error 1): " + *error;
        return false;
    }
    using StartFn = void* (*)(_GFTPIOobj*, _GFTPprofile*);
    auto start = reinterpret_cast<StartFn>(lib_.symbol(kind.startEntry));
    if (!start) {
        *error = std::string("plug-in ") + kind.library + " has no entry point " + kind.startEntry + " (error 1)";
        return false;
    }
    kind_ = &kind;
    input_ = host_.fileStream(path, "rb");
    host_.genServices()->nLastError = 0;
    handle_ = static_cast<SourceHandle*>(start(input_, &profile_));
    if (!handle_) {
        const uint32_t word = host_.genServices()->nLastError;
        *error = refusalReason(kind, path, word) + " (error " + std::to_string(word) + ")";
        return false;
    }
    endMissing_ = kind.endMissing ? kind.endMissing(path) : nullptr;
    return true;
}

_GFTPobject* ReaderSession::next() { return handle_ && handle_->fpGetObject ? handle_->fpGetObject(handle_) : nullptr; }

bool ReaderSession::gotoPage(int page) {
    return handle_ && handle_->fpGotoPage && handle_->fpGotoPage(handle_, page) == 1;
}

std::vector<std::string> ReaderSession::pageNames() {
    std::vector<std::string> names;
    uint32_t count = 0;
    char** list = nullptr;
    if (handle_ && kind_ && kind_->hasPageNames && handle_->fpGetPageNames &&
        handle_->fpGetPageNames(handle_, &count, &list) == 1 && list)
        for (uint32_t i = 0; i < count; ++i) names.push_back(list[i] ? list[i] : "");
    return names;
}

void ReaderSession::destroy(_GFTPobject* o) {
    if (o) profile_.pObjServices->GFdestroyObject(profile_.pObjServices, o);
}

EmfTarget::~EmfTarget() {
    if (handle_ && handle_->fpShutDown) handle_->fpShutDown(handle_);
}

bool EmfTarget::open(_GFTPIOobj* firstOutput, int (*progress)(void*), std::string* error) {
    std::string libPath = host_.libraryPath("metascribe");
    if (!lib_.open(libPath, error)) {
        *error = "cannot load plug-in " + libPath + " (error 1): " + *error;
        return false;
    }
    using StartFn = void* (*)(_GFTPIOobj*, _GFTPprofile*, int (*)(void*));
    auto start = reinterpret_cast<StartFn>(lib_.symbol("startTrgEMF"));
    if (!start) {
        *error = "plug-in metascribe has no entry point startTrgEMF (error 1)";
        return false;
    }
    handle_ = static_cast<TargetHandle*>(start(firstOutput, &profile_, progress));
    if (!handle_) {
        // The stream's own failure names the cause; else the error word does.
        const int e = gfhost::Host::streamErrno(firstOutput);
        const uint32_t word = host_.genServices()->nLastError;
        *error = "EMF writer refused to start: ";
        *error += e ? strerror(e) : word ? "error " + std::to_string(word) : std::string("no reason given");
        return false;
    }
    return true;
}

// The writer's drawing context sees each object first (it keeps the pictures
// of texture objects for the fills that follow).
int EmfTarget::put(_GFTPobject* o) {
    gfhostDrawContextObject(handle_, o);
    return handle_->fpPutObject(handle_, o);
}

}  // namespace filterhost
