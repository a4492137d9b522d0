/*
 * Runs one export: an input document goes through a driver library loaded at run time and comes
 * out as HTML or XML in OUTDIR. The arguments are parsed into an ExportCommand, from which the run
 * builds a configuration file, a template set and the flag word. The driver writes its main output
 * through a stream of callbacks that remember the first failure, and its files go to a staging
 * folder. After a successful conversion they are renamed into OUTDIR. Reasons for failure go to
 * stderr, the result goes to stdout as one JSON line, and the driver context is shut down before
 * any file is moved.
 */
#include "platform/filterhost/export_command.h"
#include "platform/filterhost/command_line.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "common/export_records.h"
#include "common/open_for_writing.h"
#include "platform/filterhost/commands.h"
#include "platform/filterhost/error_words.h"
#include "platform/filterhost/output_file.h"

namespace filterhost {

namespace {

// Slots run from 0 to 43, the last one setSlot can place; the two numbers have to change together.
constexpr int kClientTemplates = 44;
constexpr uint32_t kFlagNoPid = 0x1, kFlagDatabase = 0x8, kFlagHtml = 0x2000, kFlagFrame = 0x4000;

// The export API as filterhost calls it, looked up by name.
struct Api {
    void* lib = nullptr;
    void* (*init)(void*, const char*, void*, uint32_t*, uint32_t) = nullptr;
    void (*shutdown)(void*) = nullptr;
    uint32_t (*convert)(void*, void*, _GFTPIOobj*, OutputStream*, TemplateSet*, ExportOptions*, void**,
                        ExportCallbacks*, uint32_t, uint32_t*) = nullptr;
    char** (*fileList)(void*, uint32_t*) = nullptr;
    int (*inCreate)(void*, const char*, void*) = nullptr;
    int (*inFree)(void*, void*) = nullptr;
    int64_t (*dispatch)(void*, int32_t, void*) = nullptr;
};

// F is deduced from the field, so the cast follows the declaration in Api. dlsym checks no
// signature: a field declared differently from the driver's function would still bind and then be
// called wrongly.
template <class F>
bool bindSym(void* lib, const char* name, F* f) {
    *f = reinterpret_cast<F>(dlsym(lib, name));
    return *f != nullptr;
}

// The Api may be used only after true: the chain stops at the first missing name and leaves the
// later pointers null.
bool loadApi(const std::string& dir, Api* a, std::string* error) {
    std::string path = dir + "/liboutfitter.so";
    // RTLD_NOW resolves the driver's undefined functions at load time, so a missing dependency is
    // reported here and not in the middle of a conversion.
    a->lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!a->lib) {
        const char* e = dlerror();
        *error = e ? e : "cannot load the export driver";
        return false;
    }
    bool ok = bindSym(a->lib, "rqxInit", &a->init) && bindSym(a->lib, "rqxShutdown", &a->shutdown) &&
              bindSym(a->lib, "rqxConvertStream", &a->convert) && bindSym(a->lib, "rqxGetConvertFileList", &a->fileList) &&
              bindSym(a->lib, "rqxFileToInputStreamCreate", &a->inCreate) &&
              bindSym(a->lib, "rqxFileToInputStreamFree", &a->inFree) &&
              bindSym(a->lib, "rqxExport", &a->dispatch);
    if (!ok) *error = "the export driver lacks an entry point";
    return ok;
}

std::string baseName(const std::string& p) {
    size_t s = p.find_last_of('/');
    return s == std::string::npos ? p : p.substr(s + 1);
}

// Drops the last extension only: "in/report.tar.gz" gives "report.tar". A leading dot does not
// count as one, so ".profile" stays whole and the stem is not empty.
std::string stemOf(const std::string& p) {
    std::string b = baseName(p);
    size_t dot = b.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? b : b.substr(0, dot);
}

// False means the file could not be opened, and *out is then untouched. An empty file gives true
// with an empty text, which lets an empty template differ from an absent one.
bool readFile(const std::string& path, std::string* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    *out = s.str();
    return true;
}

// The configuration the services read: the user's file, then the container
// options of the export command.
bool writeConfig(const std::string& user, const ScratchFile& file) {
    std::string text;
    // An empty path means the user gave no configuration, which is no failure; a named file that
    // cannot be opened is.
    if (!user.empty() && !readFile(user, &text)) return false;
    // The leading newline keeps the section header on a line of its own when the user's file does
    // not end with one.
    text += "\n[ContainerOptions]\nbConvertEML=1\nbConvertMSG=1\n";
    FILE* f = file.ok() ? docsuite::OpenForWriting(file.path().c_str(), "wb") : nullptr;
    if (!f) return false;
    const bool written = fwrite(text.data(), 1, text.size(), f) == text.size();
    // fclose stands first so that the file is closed even after a short write. It also flushes the
    // buffer, so a full disk may show only here.
    return fclose(f) == 0 && written;
}

// Spreads the flat slot number over the fields of the set: slot 34 goes to apszPageFile[1], slot
// 40 to apszLeaf[2]. Only the pointer is stored, so the text must outlive the set's use. Slots
// above 43 are ignored; a negative one would index before the array.
void setSlot(TemplateSet* t, int slot, const char* text) {
    if (slot < 32) t->apszTemplates[slot] = text;
    else if (slot == 32) t->pszTemplate32 = text;
    else if (slot == 33 || slot == 34) t->apszPageFile[slot - 33] = text;
    else if (slot == 35) t->pszTemplate35 = text;
    else if (slot == 36 || slot == 37) t->apszExtra[slot - 36] = text;
    else if (slot >= 38 && slot <= 43) t->apszLeaf[slot - 38] = text;
}

// Why an input file cannot be opened, in the system's words.
std::string inputError(const std::string& path) {
    // The file is opened again just to obtain an errno. If that works, the system has no objection
    // and the refusal was the driver's.
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return systemError(errno);
    fclose(f);
    return "the export driver cannot read it";
}

// The client's output stream over a file, which keeps the first failure's
// errno: the driver does not look at every result of its writes and closes.
struct WatchedOutput {
    OutputStream stream{};
    std::string path;
    FILE* file = nullptr;
    // Holds an errno only while failed is set.
    int error = 0;
    bool failed = false;

    explicit WatchedOutput(std::string p) : path(std::move(p)) {
        // The stream carries a pointer to this object, by which the static callbacks find it
        // again, so the object must not be copied or moved while the stream is in use.
        stream = {this, open, write, seek, tell, close};
    }
    // Closes what is still open when finish() was not reached; after finish() the pointer is null
    // and nothing is closed twice.
    ~WatchedOutput() {
        if (file) fclose(file);
    }
    // True when every write and close succeeded; the file is closed.
    bool finish() {
        if (file) close(&stream);
        return !failed;
    }

private:
    static WatchedOutput* self(OutputStream* s) { return static_cast<WatchedOutput*>(s->pPrivate); }
    // Must run directly after the failing call, before anything else can change errno. The 0 it
    // returns is the failure value of the callbacks that pass it on.
    int fail() {
        if (!failed) error = errno;
        failed = true;
        return 0;
    }
    static int open(OutputStream* s, const char* mode) {
        WatchedOutput* w = self(s);
        // A second open replaces the first file. If closing that one fails, the failure is kept
        // even though the new open may succeed.
        if (w->file && fclose(w->file) != 0) w->fail();
        w->file = docsuite::OpenForWriting(w->path.c_str(), mode && *mode ? mode : "wb");
        return w->file ? 1 : w->fail();
    }
    static uint32_t write(OutputStream* s, const void* bytes, uint32_t n) {
        WatchedOutput* w = self(s);
        // An empty write, a null buffer or a stream that is not open gives 0 without being
        // recorded, since no system call failed and errno would mean nothing.
        if (!w->file || (!bytes && n) || n == 0) return 0;
        size_t k = fwrite(bytes, 1, n, w->file);
        if (k != n) w->fail();
        return uint32_t(k);
    }
    static int seek(OutputStream* s, int64_t off, int origin) {
        WatchedOutput* w = self(s);
        if (!w->file) return 0;
        // Origin 1 counts from the current position and 2 from the end; any other value counts
        // from the start.
        return fseeko(w->file, off_t(off), origin == 2 ? SEEK_END : origin == 1 ? SEEK_CUR : SEEK_SET) == 0 ? 1
                                                                                                           : w->fail();
    }
    static int64_t tell(OutputStream* s) {
        WatchedOutput* w = self(s);
        return w->file ? int64_t(ftello(w->file)) : -1;
    }
    static int close(OutputStream* s) {
        WatchedOutput* w = self(s);
        if (!w->file) return 0;
        const int r = fclose(w->file) == 0 ? 1 : w->fail();
        // Cleared even when fclose failed, because the FILE is gone either way and a second fclose
        // on it would be undefined.
        w->file = nullptr;
        return r;
    }
};

// The hidden folder an export is written into.
class Staging {
public:
    // Has to succeed before dir() or publish() is called, since both dereference folder_. The
    // folder lies inside OUTDIR so that publish can rename: a rename does not work across file
    // systems.
    bool make(const std::string& outDir, std::string* error) {
        if (!makeFolder(outDir, error)) return false;
        outDir_ = outDir;
        folder_ = std::make_unique<ScratchFolder>(outDir, ".filterhost-export");
        if (!folder_->ok()) {
            *error = "cannot write into " + outDir + ": " + systemError(folder_->error());
            return false;
        }
        return true;
    }
    // Moves a produced file (a name relative to the folder) into OUTDIR.
    bool publish(const std::string& name, std::string* error) {
        const std::string from = dir() + "/" + name, to = outDir_ + "/" + name;
        size_t slash = name.rfind('/');
        // A name may contain folders: for "img/a.png" the folder OUTDIR/img must exist before the
        // rename.
        if (slash != std::string::npos && !makeFolder(outDir_ + "/" + name.substr(0, slash), error)) return false;
        // Asked before the rename, which would silently replace an existing file. Exporting
        // "report.htm" as HTML into its own folder yields that same name.
        if (isProtectedInput(to, error)) return false;
        if (rename(from.c_str(), to.c_str()) != 0) {
            *error = "cannot write " + to + ": " + systemError(errno);
            return false;
        }
        return true;
    }
    const std::string& dir() const { return folder_->path(); }

private:
    std::string outDir_;
    std::unique_ptr<ScratchFolder> folder_;
};

}  // namespace

// Slots 31 to 43 have no built-in text and give null. Both tables need exactly 31 entries in the
// same order, as one index serves both. List openers and closers pair up across slots: 13 with 25,
// and 14 to 18 with 26 to 30, so changing one side alone leaves the markup unbalanced.
const char* builtinTemplate(int slot, bool xml) {
    static const char* const html[] = {
        /* 0 */ "<!DOCTYPE html>\n<html><head><meta charset=\"$CHARSET\"><title>$SUMMARY01</title>$STYLESHEET</head>\n"
                "<body>\n$TOC",
        /* 1 */ "</body></html>\n",
        /* 2 */ "<a id=\"$ANCHOR\"></a>\n", /* 3 */ "\n", /* 4 */ "<a id=\"$ANCHOR\"></a>\n", /* 5 */ "\n",
        /* 6 */ "<a id=\"$ANCHOR\"></a>\n",
        /* 7 (end of the last page, and level-1 headings) */ "<a id=\"$ANCHOR\"></a>\n",
        /* 8-12 */ "<a id=\"$ANCHOR\"></a>\n", "<a id=\"$ANCHOR\"></a>\n", "<a id=\"$ANCHOR\"></a>\n",
        "<a id=\"$ANCHOR\"></a>\n", "<a id=\"$ANCHOR\"></a>\n",
        /* 13 */ "<ul class=\"toc\">\n",
        /* 14-18 */ "<li><ul>\n", "<li><ul>\n", "<li><ul>\n", "<li><ul>\n", "<li><ul>\n",
        /* 19-24 */ "<li><a href=\"#$ANCHOR\">$TOCTE</a></li>\n", "<li><a href=\"#$ANCHOR\">$TOCTE</a></li>\n",
        "<li><a href=\"#$ANCHOR\">$TOCTE</a></li>\n", "<li><a href=\"#$ANCHOR\">$TOCTE</a></li>\n",
        "<li><a href=\"#$ANCHOR\">$TOCTE</a></li>\n", "<li><a href=\"#$ANCHOR\">$TOCTE</a></li>\n",
        /* 25 */ "</ul>\n",
        /* 26-30 */ "</ul></li>\n", "</ul></li>\n", "</ul></li>\n", "</ul></li>\n", "</ul></li>\n",
    };
    static const char* const xmlSet[] = {
        /* 0 */ "<Contents>$TOC</Contents>",
        /* 1 */ "",
        /* 2-6 */ "<Anchor id=\"$ANCHOR\"/>", "", "<Anchor id=\"$ANCHOR\"/>", "", "<Anchor id=\"$ANCHOR\"/>",
        /* 7-12 */ "<Anchor id=\"$ANCHOR\"/>", "<Anchor id=\"$ANCHOR\"/>", "<Anchor id=\"$ANCHOR\"/>",
        "<Anchor id=\"$ANCHOR\"/>", "<Anchor id=\"$ANCHOR\"/>", "<Anchor id=\"$ANCHOR\"/>",
        /* 13 */ "<List>",
        /* 14-18 */ "<Item><List>", "<Item><List>", "<Item><List>", "<Item><List>", "<Item><List>",
        /* 19-24 */ "<Item ref=\"$ANCHOR\">$TOCTE</Item>", "<Item ref=\"$ANCHOR\">$TOCTE</Item>",
        "<Item ref=\"$ANCHOR\">$TOCTE</Item>", "<Item ref=\"$ANCHOR\">$TOCTE</Item>", "<Item ref=\"$ANCHOR\">$TOCTE</Item>",
        "<Item ref=\"$ANCHOR\">$TOCTE</Item>",
        /* 25 */ "</List>",
        /* 26-30 */ "</List></Item>", "</List></Item>", "</List></Item>", "</List></Item>", "</List></Item>",
    };
    if (slot < 0 || slot > 30) return nullptr;
    return xml ? xmlSet[slot] : html[slot];
}

// Options and positional words may be mixed in any order. On false, *o may already hold some of
// the options.
bool parseExportArgs(const std::vector<std::string>& args, ExportCommand* o, std::string* error) {
    std::vector<std::string> pos;
    bool endOfOptions = false;
    for (size_t i = 0; i < args.size(); ++i) {
        if (takeEndOfOptions(args[i], &endOfOptions, &pos)) continue;
        const std::string& a = args[i];
        if (a == "--xml") o->xml = true;
        else if (a == "--frame") o->frame = true;
        else if (a == "--db") o->db = true;
        else if (a == "--no-pid") o->noPid = true;
        else if (a == "--templates" || a == "--config") {
            // The next word is taken as the value whatever it looks like, so "--templates --xml"
            // names a folder "--xml". A repeated option keeps its last value.
            if (i + 1 >= args.size()) {
                *error = a + " needs a value";
                return false;
            }
            (a == "--templates" ? o->templatesDir : o->configFile) = args[++i];
        } else if (a.size() > 1 && a[0] == '-') {
            *error = "unknown export option " + a;
            return false;
        } else {
            // A lone "-" arrives here too, because the option test asks for more than one
            // character.
            pos.push_back(a);
        }
    }
    if (pos.size() != 2) {
        *error = "export needs INPUT and OUTDIR";
        return false;
    }
    o->input = pos[0];
    // Trailing slashes go, since later paths are joined with "/": "out//" becomes "out", while "/"
    // stays as it is.
    o->outDir = pos[1];
    while (o->outDir.size() > 1 && o->outDir.back() == '/') o->outDir.pop_back();
    return true;
}

// Returns the exit code, 0 or 1. Failures before the staging step print only to stderr; from that
// step on, each outcome also prints the JSON line.
int runExport(const ExportCommand& o) {
    Api api;
    std::string error;
    if (!loadApi(o.pluginDir, &api, &error)) {
        fprintf(stderr, "filterhost: %s\n", error.c_str());
        return 1;
    }
    const ScratchFile configFile("filterhost-export");
    const std::string& config = configFile.path();
    if (!writeConfig(o.configFile, configFile)) {
        fprintf(stderr, "filterhost: %s: cannot read configuration file\n", o.configFile.c_str());
        return 1;
    }
    struct stat st {};
    // Checked up front because a missing template file merely leaves its slot null: a mistyped
    // folder would otherwise pass as a set with no templates.
    if (!o.templatesDir.empty() && (stat(o.templatesDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) {
        fprintf(stderr, "filterhost: %s: no such template folder\n", o.templatesDir.c_str());
        return 1;
    }
    // Sized once and not grown afterwards, so the c_str() pointers placed in the set stay valid
    // through the conversion.
    std::vector<std::string> texts(kClientTemplates);
    TemplateSet templates{};
    for (int slot = 0; slot < kClientTemplates; ++slot) {
        const char* t = nullptr;
        if (!o.templatesDir.empty()) {
            // With a template folder the built-in texts are not mixed in: without a "5.tpl", slot
            // 5 stays null.
            if (readFile(o.templatesDir + "/" + std::to_string(slot) + ".tpl", &texts[size_t(slot)]))
                t = texts[size_t(slot)].c_str();
        } else {
            t = builtinTemplate(slot, o.xml);
        }
        setSlot(&templates, slot, t);
    }
    // HTML is the default and XML is the absence of its bit: a plain --frame run gives 0x2000 |
    // 0x4000 = 0x6000, and --xml --db gives 0x8.
    uint32_t flags = (o.xml ? 0 : kFlagHtml) | (o.frame ? kFlagFrame : 0) | (o.db ? kFlagDatabase : 0) |
                     (o.noPid ? kFlagNoPid : 0);
    // The driver writes into a hidden folder inside OUTDIR; the files it
    // lists move to OUTDIR once the export is complete, and the folder goes.
    Staging staging;
    if (!staging.make(o.outDir, &error)) {
        fprintf(stderr, "filterhost: %s\n", error.c_str());
        printf("{\"result\":0,\"error\":%u,\"output\":\"\",\"files\":[]}\n", unsigned(GFERR_OUTPUT));
        return 1;
    }
    protectInput(o.input);
    uint32_t err = 0;
    void* ctx = api.init(const_cast<char*>(config.c_str()), o.pluginDir.c_str(), nullptr, &err, flags);
    if (!ctx) {
        fprintf(stderr, "filterhost: the export driver could not start: %s\n", errorWordText(err).c_str());
        printf("{\"result\":0,\"error\":%u,\"output\":\"\",\"files\":[]}\n", err);
        return 1;
    }
    VolumeRecord volume{};
    if (o.db) api.dispatch(ctx, 4099, &volume);
    const std::string stem = stemOf(o.input);
    // "in/report.docx" becomes "report.htm", or "report.xml" with --xml.
    const std::string outName = stem + (o.xml ? ".xml" : ".htm");
    const std::string outPath = staging.dir() + "/" + outName;
    _GFTPIOobj* input = nullptr;
    WatchedOutput out(outPath);
    uint32_t result = 0;
    std::string why;
    if (!api.inCreate(ctx, o.input.c_str(), &input)) {
        // There is no early return here: result stays 0, and the run goes on to the shutdown and
        // the JSON line at the end.
        err = GFERR_MALFORMED;
        why = o.input + ": cannot open file: " + inputError(o.input);
    } else {
        ExportOptions options{};
        const std::string source = baseName(o.input);
        // The options borrow these strings; source and the staging path both live past the convert
        // call.
        options.pszSourceName = const_cast<char*>(source.c_str());
        options.pszOutputDir = const_cast<char*>(staging.dir().c_str());
        options.bColours = options.bFontMarkup = options.bFontFace = 1;
        options.nOutputEncoding = 53;
        options.bOutputEncoding = 1;
        // Reset so that a value found after the call was set during it and not left over from
        // earlier work.
        errno = 0;
        result = api.convert(ctx, nullptr, input, &out.stream, &templates, &options, nullptr, nullptr, 0, &err);
        // An output the driver could not open or write: the system's error of
        // its last failing call names the cause.
        const int cause = errno;
        if (!result) why = o.input + ": the export failed: " + errorWordText(err);
        // Other error words get no system reason, because errno may then stem from some harmless
        // call inside the driver.
        if (!result && (err == GFERR_OUTPUT || err == GFERR_IO) && cause) why += ": " + systemError(cause);
    }
    std::vector<std::string> produced;
    uint32_t count = 0;
    // The names are copied into strings while the context still exists, as it is shut down before
    // they are used.
    char** list = api.fileList(ctx, &count);
    for (uint32_t i = 0; list && i < count; ++i) {
        std::string f = list[i];
        // Makes names relative to the staging folder: with "/out/tmp" as the folder,
        // "/out/tmp/img/a.png" becomes "img/a.png". The extra 1 covers the slash.
        if (f.compare(0, staging.dir().size() + 1, staging.dir() + "/") == 0) f.erase(0, staging.dir().size() + 1);
        produced.push_back(f);
    }
    // finish() stands on the left so that the file is closed after a failed conversion too. It
    // must precede publishing, since the close flushes the last bytes and may fail. A reason
    // already found is not overwritten.
    if (!out.finish() && result) {
        why = "cannot write " + o.outDir + "/" + outName + ": " + systemError(out.error);
        result = 0;
        err = GFERR_IO;
    }
    // The input is freed first because that call still needs the context.
    if (input) api.inFree(ctx, &input);
    api.shutdown(ctx);
    // Only a complete export reaches OUTDIR; what a failed one wrote goes
    // with the hidden folder.
    std::string files;
    if (result) {
        if (!staging.publish(outName, &why)) {
            result = 0;
            err = GFERR_IO;
        }
        for (const std::string& f : produced) {
            if (!result) break;
            // A name outside the folder stays where the driver put it.
            const bool inside = !f.empty() && f[0] != '/' && f.find("..") == std::string::npos;
            // The main output has already been moved, so renaming it again would fail when the
            // driver lists it as well. It is still reported in the files array, as are names
            // outside the folder.
            if (inside && f != outName && !staging.publish(f, &why)) {
                result = 0;
                err = GFERR_IO;
                break;
            }
            files += std::string(files.empty() ? "" : ",") + "\"" + jsonEscape(f) + "\"";
        }
    }
    if (!result) {
        // A publish may fail after some names were collected; a failed result reports none.
        files.clear();
        fprintf(stderr, "filterhost: %s\n", why.c_str());
    }
    printf("{\"result\":%u,\"error\":%u,\"output\":\"%s\",\"files\":[%s]}\n", result, err,
           result ? jsonEscape(outName).c_str() : "", files.c_str());
    fflush(stdout);
    return result ? 0 : 1;
}

}  // namespace filterhost
