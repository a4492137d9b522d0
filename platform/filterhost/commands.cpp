#include "platform/filterhost/commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/filterhost/container.h"
#include "platform/filterhost/describe.h"
#include "platform/filterhost/error_words.h"
#include "platform/filterhost/output_file.h"
#include "platform/filterhost/summary.h"
#include "platform/filterhost/text_layout.h"
#include "platform/host/object_transform.h"

namespace filterhost {

namespace {

void fail(const CommandOptions& o, const std::string& why) { fprintf(stderr, "filterhost: %s: %s\n", o.file.c_str(), why.c_str()); }

// A document the reader opened with no page (a limit it met, such as a page
// tree too deep, may leave nothing): why it is an error, or "" when it has
// pages.
std::string emptyDocument(ReaderSession& s) {
    if (s.profile().nPages >= 1) return "";
    const uint32_t word = s.host().genServices()->nLastError;
    return "the document has no pages" + (word ? ": " + errorWordText(word) : std::string());
}

// The reader reads what is left of a cut file without a word: say that the
// pages may lack what was cut off.
void warnIfEndMissing(const ReaderSession& s, const CommandOptions& o) {
    if (const char* what = s.endMissing())
        fail(o, std::string("the file's end is missing (") + what +
                    "): it may be cut short, and what is read of it may be incomplete");
}

// Starts the reader on o.file; prints the reason and returns false on failure.
bool openReader(ReaderSession& s, const CommandOptions& o) {
    std::string err;
    const ReaderKind* kind = detectReader(o.file, &err);
    if (!kind) {
        // A mail container has no pages: say which commands read it.
        if (const ContainerKind* c = detectContainerFile(o.file))
            err = std::string("a mail container (") + c->reader +
                  "), not a paged document (error 7): list it with `filterhost mail`, extract it with "
                  "`filterhost extract` or `filterhost mail --extract DIR`, export it with `filterhost export`";
        fail(o, err);
        return false;
    }
    if (!s.open(*kind, o.file, &err)) {
        fail(o, err);
        return false;
    }
    if (const std::string empty = emptyDocument(s); !empty.empty()) {
        fail(o, empty);
        return false;
    }
    warnIfEndMissing(s, o);
    return true;
}


// Keeps a texture object's picture when asked to; never fails the command.
void keepPicture(const CommandOptions& o, const _GFTPobject* obj) {
    if (o.picturesDir.empty() || obj->objectID != textureObjID || !obj->u.texture.pStream) return;
    std::string err;
    if (!savePicture(o.picturesDir, obj->u.texture.pStream, &err)) fprintf(stderr, "filterhost: %s\n", err.c_str());
}

}  // namespace

std::string jsonEscape(const std::string& v) {
    std::string r;
    // Length of a well-formed UTF-8 sequence at i, or 0.
    auto utf8At = [&](size_t i) -> size_t {
        uint8_t b = uint8_t(v[i]);
        size_t n = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
        if (n == 0 || i + n > v.size()) return 0;
        for (size_t k = 1; k < n; ++k)
            if ((uint8_t(v[i + k]) & 0xC0) != 0x80) return 0;
        return n;
    };
    for (size_t i = 0; i < v.size(); ++i) {
        char c = v[i];
        uint8_t b = uint8_t(c);
        if (c == '"' || c == '\\') {
            r += '\\';
            r += c;
        } else if (b < 0x20) {
            char e[8];
            snprintf(e, sizeof e, "\\u%04x", b);
            r += e;
        } else if (b < 0x80) {
            r += c;
        } else if (size_t n = utf8At(i)) {
            r.append(v, i, n);
            i += n - 1;
        } else {
            // A byte that is not UTF-8 (a name in a legacy code page): as the
            // Latin-1 character of the same number.
            char e[8];
            snprintf(e, sizeof e, "\\u%04x", b);
            r += e;
        }
    }
    return r;
}

bool savePicture(const std::string& dir, _GFTPIOobj* s, std::string* error) {
    std::string name = s->pszName ? s->pszName : "";
    // The name comes from a plug-in reading an untrusted file: keep it to a
    // plain file name inside dir.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
        *error = "picture stream with an unusable name skipped";
        return false;
    }
    if (s->qnOpenFunc && !s->qnOpenFunc(s)) {
        *error = "picture stream " + name + " cannot be opened";
        return false;
    }
    if (s->qnSeekFunc) s->qnSeekFunc(s, 0, GFSEEK_SET);
    std::vector<char> bytes;
    char buf[65536];
    int n;
    while (s->qnReadFunc && (n = s->qnReadFunc(s, buf, sizeof buf)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    if (s->qnSeekFunc) s->qnSeekFunc(s, 0, GFSEEK_SET);
    if (!makeFolder(dir, error)) return false;
    return writeOutputFile(dir + "/" + name, bytes.data(), bytes.size(), error);
}

int runInfo(gfhost::Host& host, const CommandOptions& o) {
    if (const ContainerKind* container = detectContainerFile(o.file)) return runContainerInfo(host, o, *container);
    ReaderSession s(host, 0);
    std::string err;
    uint32_t word = 0;
    const ReaderKind* kind = detectReader(o.file, &err, &word);
    if (!kind || !s.open(*kind, o.file, &err)) {
        if (o.json) {
            std::string reader = "null";
            if (kind) {
                // Appended piece by piece: GCC 12 at -O3 warns falsely about a
                // literal-plus-string sum here.
                reader = '"';
                reader += kind->library;
                reader += '"';
            }
            if (kind) word = host.genServices()->nLastError;
            // The message without the "(error N)" the error word already gives.
            std::string message = err;
            size_t cut = message.rfind(" (error ");
            if (cut != std::string::npos && message.back() == ')') message.erase(cut);
            printf("{\"file\":\"%s\",\"reader\":%s,\"error\":%u,\"message\":\"%s\"}\n", jsonEscape(o.file).c_str(),
                   reader.c_str(), word, jsonEscape(message).c_str());
        }
        fail(o, err);
        return 1;
    }
    const _GFTPprofile& p = s.profile();
    std::vector<std::string> names = s.pageNames();
    if (o.json) {
        printf("{\"file\":\"%s\",\"reader\":\"%s\",\"format\":%u,\"pages\":%d,\"page_width_in\":%.6g,"
               "\"page_height_in\":%.6g,\"rc_page\":[%d,%d,%d,%d],\"page_names\":[",
               jsonEscape(o.file).c_str(), kind->library, p.nFormatID, p.nPages, p.dPageWidth, p.dPageHeight, p.rcPage[0],
               p.rcPage[1], p.rcPage[2], p.rcPage[3]);
        for (size_t i = 0; i < names.size(); ++i) printf("%s\"%s\"", i ? "," : "", jsonEscape(names[i]).c_str());
        std::string summary = summaryJson(s);
        if (!summary.empty()) printf("],\"summary\":%s}\n", summary.c_str());
        else printf("]}\n");
    } else {
        printf("file: %s\nreader: %s\nformat: %u (%s)\npages: %d\npage size: %.4g x %.4g in\nrcPage: %d %d %d %d\npage names:",
               o.file.c_str(), kind->library, p.nFormatID, kind->format, p.nPages, p.dPageWidth, p.dPageHeight, p.rcPage[0],
               p.rcPage[1], p.rcPage[2], p.rcPage[3]);
        for (const auto& n : names) printf(" %s", n.c_str());
        printf("\n");
    }
    // A reader that met a limit and left no page has failed.
    if (p.nPages < 1 && host.genServices()->nLastError != 0) {
        fail(o, emptyDocument(s));
        return 1;
    }
    warnIfEndMissing(s, o);
    return 0;
}

int runDump(gfhost::Host& host, const CommandOptions& o) {
    ReaderSession s(host, 0);
    if (!openReader(s, o)) return 1;
    int pages = s.profile().nPages;
    if (o.page != 0 && !s.gotoPage(o.page)) {
        fail(o, "page " + std::to_string(o.page) + " is outside 1 to " + std::to_string(pages));
        return 1;
    }
    bool be = s.profile().bBigEndianUnicode != 0;
    int page = o.page ? o.page : 1;
    if (!o.json) printf("page %d\n", page);
    while (_GFTPobject* obj = s.next()) {
        keepPicture(o, obj);
        if (o.json)
            printf("%s\n", describeObjectJson(obj, page, be).c_str());
        else
            printf("  %s\n", describeObject(obj, be).c_str());
        bool pageEnd = obj->objectID == nxtPageObjID;
        bool docEnd = obj->objectID == theEndObjID;
        s.destroy(obj);
        if (docEnd || (pageEnd && (o.page != 0 || page >= pages))) break;
        if (pageEnd) {
            ++page;
            if (!o.json) printf("page %d\n", page);
        }
    }
    return 0;
}

int runText(gfhost::Host& host, const CommandOptions& o) {
    ReaderSession s(host, 0);
    if (!openReader(s, o)) return 1;
    int pages = s.profile().nPages;
    bool be = s.profile().bBigEndianUnicode != 0;
    int page = 1;
    // Objects are mapped to the page's logical units as for conversion, so
    // that positions and the attributes' sizes share one unit.
    gfhost::ObjectTransformer transform(host.objServices());
    std::vector<TextRun> runs;
    TextRun attributes;  // the text attributes in force
    // Text frames (38 to 48) print as their structure says: runs and bullets
    // as UTF-8, tabs as tabs, line breaks and paragraph ends as new lines,
    // each frame on lines of its own after the page's laid-out text.
    std::string frames;
    auto frameObject = [&](const _GFTPobject* obj) {
        switch (obj->objectID) {
        case textStringObjID: appendObjectTextUtf8(frames, obj, be); break;
        case bulletObjID:
            appendObjectTextUtf8(frames, obj, be);
            frames += ' ';
            break;
        case tabObjID: frames += '\t'; break;
        case lineBreakObjID:
        case textParaObjID: frames += '\n'; break;
        case textEndObjID:
            if (!frames.empty() && frames.back() != '\n') frames += '\n';
            break;
        default: break;
        }
    };
    bool anyText = false;  // a page written so far held more than blanks
    // Each page is written when it ends: memory holds one page's text,
    // whatever the page count.
    auto writePage = [&](bool last) {
        std::string text = layoutPage(runs);
        runs.clear();
        if (!frames.empty() && frames.back() != '\n') frames += '\n';
        text += frames;
        frames.clear();
        if (!last) text += '\f';
        anyText = anyText || text.find_first_not_of(" \t\r\n\f") != std::string::npos;
        fwrite(text.data(), 1, text.size(), stdout);
    };
    std::vector<_GFTPobject*> mapped;
    bool done = false;
    while (!done) {
        _GFTPobject* in = s.next();
        if (!in) break;
        keepPicture(o, in);
        if (in->objectID >= textStartObjID && in->objectID <= textEndObjID) {
            frameObject(in);
            s.destroy(in);
            continue;
        }
        mapped.clear();
        if (!transform.process(in, &mapped)) {
            fail(o, "out of memory on page " + std::to_string(page));
            for (_GFTPobject* obj : mapped) s.destroy(obj);
            return 1;
        }
        for (_GFTPobject* obj : mapped) {
            if (done) {
                s.destroy(obj);
                continue;
            }
            if (obj->objectID == textAttObjID) {
                attributes.height = obj->u.textAtt.nHeight;
                attributes.escapement = obj->u.textAtt.nEscapement;
                const TextFontRecord* font = obj->u.textAtt.pFont;
                attributes.face = font ? faceKindOf(font->szFaceName, font->nPitch == 1) : FaceKind::Serif;
                attributes.bold = font && font->bBold;
                ++attributes.attributes;
            } else if (obj->objectID == textObjID) {
                TextRun& r = runs.emplace_back(attributes);
                const int32_t* b = obj->u.text.rcBox;
                r.x = b[0];
                r.y = b[1];
                r.hasExtent = b[2] != b[0] || b[3] != b[1];
                r.endX = b[2];
                r.endY = b[3];
                appendObjectTextUtf8(r.text, obj, be);
            } else if (obj->objectID == appendTextObjID && !runs.empty()) {
                appendObjectTextUtf8(runs.back().text, obj, be);
            }
            const bool pageEnd = obj->objectID == nxtPageObjID;
            const bool docEnd = obj->objectID == theEndObjID;
            s.destroy(obj);
            if (pageEnd || docEnd) {
                writePage(docEnd || page >= pages);
                if (docEnd || page >= pages) {
                    done = true;
                    continue;
                }
                ++page;
            }
        }
    }
    if (!runs.empty() || !frames.empty()) writePage(true);
    // Nothing at all of a file that lost its end: the text was cut off, which
    // is not a page without text.
    if (s.endMissing() && !anyText) {
        fail(o, "no text could be read from what is left of the file");
        return 1;
    }
    return 0;
}

namespace {

std::string pagePath(const std::string& dir, int n) {
    char name[32];
    snprintf(name, sizeof name, "/page-%04d.emf", n);
    return dir + name;
}

// Removes the page files an earlier, longer conversion left in dir: the
// regular files named as convert names pages, numbered above pages.
void removeStalePages(const CommandOptions& o, int pages) {
    std::error_code ec;
    std::vector<long> stale;
    for (const auto& e : std::filesystem::directory_iterator(o.outDir, ec)) {
        const std::string name = e.path().filename().string();
        if (name.size() < 13 || name.compare(0, 5, "page-") != 0 || name.compare(name.size() - 4, 4, ".emf") != 0)
            continue;
        const std::string digits = name.substr(5, name.size() - 9);
        if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9) continue;
        const long n = strtol(digits.c_str(), nullptr, 10);
        std::error_code kind;
        if (n > pages && pagePath(o.outDir, int(n)) == o.outDir + "/" + name && e.is_regular_file(kind) &&
            !e.is_symlink(kind))
            stale.push_back(n);
    }
    if (stale.empty()) return;
    std::sort(stale.begin(), stale.end());
    size_t removed = 0;
    for (long n : stale) {
        const std::string path = pagePath(o.outDir, int(n));
        if (unlink(path.c_str()) == 0) ++removed;
        else fprintf(stderr, "filterhost: cannot remove %s: %s\n", path.c_str(), strerror(errno));
    }
    if (removed)
        fprintf(stderr, "filterhost: %s: removed %zu page file%s of an earlier conversion (page %ld to %ld)\n",
                o.outDir.c_str(), removed, removed == 1 ? "" : "s", stale.front(), stale.back());
}

}  // namespace

int runConvert(gfhost::Host& host, const CommandOptions& o) {
    ReaderSession s(host, 36);
    if (!openReader(s, o)) return 1;
    std::string err;
    if (!makeFolder(o.outDir, &err)) {
        fail(o, err);
        return 1;
    }
    int pages = s.profile().nPages;
    // Each page goes to a temporary file that takes its page-NNNN.emf name
    // once the writer has closed it whole. The writer closes each page's
    // stream; the stream objects stay the host's (a next-page object only
    // lends its stream to the writer) and are released once the writer is
    // shut down.
    std::vector<std::unique_ptr<OutputFile>> files;
    std::vector<_GFTPIOobj*> outputs;
    auto startPage = [&](int n) -> _GFTPIOobj* {
        files.push_back(std::make_unique<OutputFile>(pagePath(o.outDir, n)));
        if (!files.back()->create(&err)) return nullptr;
        outputs.push_back(host.fileStream(files.back()->tempPath(), "wb"));
        return outputs.back();
    };
    // The cause of a page's failure, in the system's words where it has them.
    auto pageFailed = [&](int n) {
        const int e = n <= int(outputs.size()) ? gfhost::Host::streamErrno(outputs[size_t(n - 1)]) : 0;
        fail(o, "cannot write " + pagePath(o.outDir, n) + ": " +
                    (e ? systemError(e) : std::string("the EMF writer failed")) + " (page " + std::to_string(n) +
                    " of " + std::to_string(pages) + "); conversion stopped");
    };
    int status = 0;
    bool finished = false;
    int page = 1;
    {
        _GFTPIOobj* first = startPage(1);
        if (!first) {
            fail(o, err);
            return 1;
        }
        EmfTarget target(s);
        if (!target.open(first, nullptr, &err)) {
            fail(o, err);
            for (_GFTPIOobj* out : outputs) gfhost::Host::releaseStream(out);
            return 1;
        }
        // Readers send coordinates with matrix objects; the host maps them to
        // the page's logical units before the writer sees them.
        gfhost::ObjectTransformer transform(host.objServices());
        bool tty = isatty(2);
        // Hands one mapped object to the writer; true when the conversion ends.
        auto put = [&](_GFTPobject* obj) {
            bool pageEnd = obj->objectID == nxtPageObjID;
            bool last = pageEnd && page >= pages;
            if (pageEnd && !last) {
                _GFTPIOobj* next = startPage(page + 1);
                if (!next) {
                    s.destroy(obj);
                    fail(o, err);
                    status = 1;
                    return true;
                }
                obj->u.nextPage.pNextStream = next;
            }
            int r = target.put(obj);
            if (r == 0) {
                // The first failure ends the conversion: a full disk or a
                // removed folder fails every later page too.
                pageFailed(page);
                status = 1;
                return true;
            }
            // The writer has closed the page's file whole.
            if (pageEnd || r == 2) {
                if (!files[size_t(page - 1)]->commit(&err)) {
                    fail(o, err);
                    status = 1;
                    return true;
                }
                if (tty) fprintf(stderr, "page %d of %d written\n", page, pages);
                ++page;
            }
            finished = r == 2 || last;
            return finished;
        };
        std::vector<_GFTPobject*> mapped;
        bool done = false;
        while (!done) {
            _GFTPobject* in = s.next();
            if (!in) break;
            keepPicture(o, in);
            mapped.clear();
            bool ok = transform.process(in, &mapped);
            size_t i = 0;
            while (i < mapped.size() && !done) done = put(mapped[i++]);
            for (; i < mapped.size(); ++i) s.destroy(mapped[i]);
            if (!ok) {
                fail(o, "out of memory on page " + std::to_string(page));
                status = 1;
                break;
            }
        }
    }
    for (_GFTPIOobj* out : outputs) gfhost::Host::releaseStream(out);
    if (status == 0 && !finished) {
        fail(o, "the reader ended on page " + std::to_string(page) + " of " + std::to_string(pages) +
                    "; the pages before it were written");
        status = 1;
    }
    if (status == 0) removeStalePages(o, pages);
    return status;
}

}  // namespace filterhost
