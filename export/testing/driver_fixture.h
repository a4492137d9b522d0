// The export driver loaded as a client loads it: liboutfitter.so from the
// build's plug-in folder, its entry points looked up by name, the stand-in
// libraries beside it. Tests read the stand-ins' call log.
#pragma once
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/export_records.h"
#include "export/context/export_api.h"
#include "export/context/context.h"
#include "platform/testing/scratch_dir.h"

namespace outfitter::testing {

// An unset or empty variable means the current directory, giving "./bin".
inline std::string binDir() {
    const char* b = getenv("DOCSUITE_BUILD");
    return std::string(b && *b ? b : ".") + "/bin";
}

// A new empty folder of the test's own, removed when the test process ends.
inline std::string tempDir(const char* what) { return docsuite::testing::NewScratchFolder(what); }

// A missing file reads as "", just like an empty one; CallLog::lines relies on this before
// anything has been logged.
inline std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces old content. The stream closes on return, so a reader that follows sees the whole text.
inline void writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Uses ls -A, so hidden names are listed but "." and ".." are not. The folder's path must not
// contain a single quote, which would end the quoting in the command. An empty result can also
// mean that the command did not start.
inline std::vector<std::string> listDir(const std::string& dir) {
    std::vector<std::string> names;
    std::string cmd = "ls -A '" + dir + "'";
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char line[4096];
        while (fgets(line, sizeof line, p)) {
            std::string s = line;
            if (!s.empty() && s.back() == '\n') s.pop_back();
            names.push_back(s);
        }
        pclose(p);
    }
    return names;
}

// How often needle occurs in hay (overlapping occurrences counted).
inline size_t occurrences(const std::string& hay, const std::string& needle) {
    size_t n = 0;
    // Moving on by one character instead of the needle's length counts overlaps: "aa" occurs three
    // times in "aaaa".
    for (size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) ++n;
    return n;
}

// The database reader's JSON line for a database file, or "" when it reports
// a problem (a test failure).
inline std::string readDatabase(const std::string& path) {
    const char* src = getenv("DOCSUITE_SOURCE");
    std::string cmd = "python3 '";
    cmd += src ? src : ".";
    cmd += "/export/testing/db_reader.py' '";
    cmd += path;
    cmd += '\'';
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return "";
    char buf[4096];
    // Reads to the end before pclose, so the script can finish writing and its exit status
    // reflects its own result.
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    int status = pclose(p);
    // The script's output becomes the failure message, which shows what it reported.
    EXPECT_EQ(status, 0) << out;
    return status == 0 ? out : "";
}

// html5lib finds no parse error in the files.
inline bool htmlParsesClean(const std::vector<std::string>& paths) {
    const char* src = getenv("DOCSUITE_SOURCE");
    // Built piece by piece: GCC 12 at -O3 reports a false overlap in a
    // literal put before a string.
    std::string cmd(1, '\'');
    cmd += src ? src : ".";
    cmd += "/html/testing/check_markup.py'";
    for (const std::string& p : paths) {
        cmd += " '";
        cmd += p;
        cmd += '\'';
    }
    // The system's Python carries the Debian html5lib package.
    for (const char* py : {"python3", "/usr/bin/python3"}) {
        // Probes for both modules first, so that an interpreter lacking them is passed over rather
        // than taken for a markup error. The first one that has them gives the final verdict.
        std::string probe = std::string(py) + " -c 'import html5lib, tinycss2' 2>/dev/null";
        if (system(probe.c_str()) != 0) continue;
        return system((std::string(py) + " " + cmd).c_str()) == 0;
    }
    // Without a usable interpreter the check fails instead of passing unnoticed.
    ADD_FAILURE() << "no Python with html5lib";
    return false;
}
inline bool htmlParsesClean(const std::string& path) { return htmlParsesClean(std::vector<std::string>{path}); }

// The stand-ins' call log of one test, in a file of its own.
class CallLog {
public:
    // The variable belongs to the whole process and must be set before the calls to be logged.
    // Keep one CallLog alive at a time: the destructor removes the variable and does not bring
    // back an earlier value.
    CallLog() : path_(tempDir("log") + "/calls") { setenv("DOCSUITE_STANDIN_LOG", path_.c_str(), 1); }
    ~CallLog() { unsetenv("DOCSUITE_STANDIN_LOG"); }
    // Reads the file afresh on each call, so the result includes whatever was logged since the
    // last one.
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        std::istringstream in(readText(path_));
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }
    // Compares whole lines, unlike indexOf, which matches only the beginning of a line.
    bool has(const std::string& line) const {
        for (const std::string& l : lines())
            if (l == line) return true;
        return false;
    }
    size_t indexOf(const std::string& prefix) const {
        std::vector<std::string> l = lines();
        for (size_t i = 0; i < l.size(); ++i)
            if (l[i].compare(0, prefix.size(), prefix) == 0) return i;
        // This is the largest size_t, so a test such as indexOf(a) < indexOf(b) also holds when b
        // is missing; check that b is present too.
        return size_t(-1);
    }
    void clear() const { unlink(path_.c_str()); }

private:
    std::string path_;
};

// The pointer types come from the API header through decltype, which does not evaluate its
// operand, so the tests need not link against the driver. There is no dlclose, so the library
// stays loaded until the process ends.
struct Driver {
    void* lib = nullptr;
    decltype(&rqxInit) init = nullptr;
    decltype(&rqxShutdown) shutdown = nullptr;
    decltype(&rqxConvertStream) convert = nullptr;
    decltype(&rqxGetConvertFileList) fileList = nullptr;
    decltype(&rqxGetStreamInfo) streamInfo = nullptr;
    decltype(&rqxGetAnchor) anchor = nullptr;
    decltype(&rqxFileToInputStreamCreate) inCreate = nullptr;
    decltype(&rqxFileToInputStreamFree) inFree = nullptr;
    decltype(&rqxFileToOutputStreamCreate) outCreate = nullptr;
    decltype(&rqxFileToOutputStreamFree) outFree = nullptr;
    decltype(&rqxGetSummaryInfoEx) summary = nullptr;
    decltype(&rqxSetStyleMapping) styleMapping = nullptr;
    decltype(&rqxValidateTemplate) validate = nullptr;
    decltype(&rqxSetStyleSheet) styleSheet = nullptr;
    decltype(&rqxGetInterface) getInterface = nullptr;
    decltype(&rqxExport) dispatch = nullptr;
    decltype(&rqxExportConfig) config = nullptr;
    decltype(&rqxVolume) volume = nullptr;

    Driver() {
        // RTLD_NOW makes an unresolved symbol fail here rather than in the middle of a test, and
        // RTLD_LOCAL keeps the driver's symbols from resolving those of libraries loaded later. On
        // failure all pointers stay null and ready() is false.
        lib = dlopen((binDir() + "/liboutfitter.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!lib) return;
        init = sym<decltype(init)>("rqxInit");
        shutdown = sym<decltype(shutdown)>("rqxShutdown");
        convert = sym<decltype(convert)>("rqxConvertStream");
        fileList = sym<decltype(fileList)>("rqxGetConvertFileList");
        streamInfo = sym<decltype(streamInfo)>("rqxGetStreamInfo");
        anchor = sym<decltype(anchor)>("rqxGetAnchor");
        inCreate = sym<decltype(inCreate)>("rqxFileToInputStreamCreate");
        inFree = sym<decltype(inFree)>("rqxFileToInputStreamFree");
        outCreate = sym<decltype(outCreate)>("rqxFileToOutputStreamCreate");
        outFree = sym<decltype(outFree)>("rqxFileToOutputStreamFree");
        summary = sym<decltype(summary)>("rqxGetSummaryInfoEx");
        styleMapping = sym<decltype(styleMapping)>("rqxSetStyleMapping");
        validate = sym<decltype(validate)>("rqxValidateTemplate");
        styleSheet = sym<decltype(styleSheet)>("rqxSetStyleSheet");
        getInterface = sym<decltype(getInterface)>("rqxGetInterface");
        dispatch = sym<decltype(dispatch)>("rqxExport");
        config = sym<decltype(config)>("rqxExportConfig");
        volume = sym<decltype(volume)>("rqxVolume");
    }
    template <class F>
    F sym(const char* name) {
        // dlsym gives null for a name the library does not export, and that null is stored without
        // a message.
        return reinterpret_cast<F>(dlsym(lib, name));
    }
    // Covers only the library and four entry points; a test that uses another one has to check
    // that pointer itself.
    bool ready() const { return lib && init && convert && dispatch && config; }
};

// The library is loaded at the first call, and all tests in the process share this one instance.
inline Driver& driver() {
    static Driver d;
    return d;
}

// The context record behind a handle (the tests share the driver's header).
inline ExportContext* ctxOf(void* h) { return static_cast<ExportContext*>(h); }

// One conversion of a document text into a folder, through the file streams
// of the API.
struct RunResult {
    // result is the driver's return value and error the code it stored; output is the main file
    // read back, and files holds the names from the driver's file list.
    uint32_t result = 0, error = 0;
    std::string output;
    std::vector<std::string> files;
};

// Writes the text to a temporary input file, converts it through the driver's file streams and
// gathers the results before cleaning up. The folder dir must already exist; the main output is
// named from stem and ext.
inline RunResult convertText(void* ctx, const std::string& docText, const std::string& dir, const std::string& stem,
                       TemplateSet* templates, ExportOptions* options = nullptr, ExportCallbacks* callbacks = nullptr,
                       const char* ext = ".htm") {
    Driver& d = driver();
    std::string in = tempDir("in") + "/" + stem + ".doc";
    writeText(in, docText);
    _GFTPIOobj* input = nullptr;
    RunResult r;
    // EXPECT is used because the ASSERT macros need a function returning void; after a failure
    // here the code still goes on to the conversion.
    EXPECT_TRUE(d.inCreate(ctx, in.c_str(), &input));
    OutputStream out{};
    std::string outPath = dir + "/" + stem + ext;
    EXPECT_TRUE(d.outCreate(ctx, outPath.c_str(), &out));
    // local and src live outside the if because the options hold pointers into src and dir that
    // must stay valid during convert. Options passed by the caller are used as they are, with no
    // defaults filled in.
    ExportOptions local{};
    std::string src = stem + ".doc";
    if (!options) {
        local.pszSourceName = src.data();
        local.pszOutputDir = const_cast<char*>(dir.c_str());
        local.bOutputEncoding = 1;
        local.nOutputEncoding = 53;
        options = &local;
    }
    r.result = d.convert(ctx, nullptr, input, &out, templates, options, nullptr, callbacks, 0, &r.error);
    uint32_t n = 0;
    char** list = d.fileList(ctx, &n);
    // The names are copied into strings, so the result does not depend on the driver's list after
    // the return.
    for (uint32_t i = 0; list && i < n; ++i) r.files.push_back(list[i]);
    // Both streams are released before the output is read back, so the file is not read while the
    // driver still holds it.
    d.outFree(ctx, &out);
    d.inFree(ctx, &input);
    r.output = readText(outPath);
    unlink(in.c_str());
    return r;
}

}  // namespace outfitter::testing
