// Runs DOC text through the tagloom plug-in (filterhost's converter host,
// in process) or through the filterhost command, and checks outputs as XML
// with xmllint: each body is wrapped in a root element as the export
// driver's frame wraps it.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "platform/filterhost/converter_host.h"
#include "platform/filterhost/markup_command.h"
#include "platform/testing/scratch_dir.h"

namespace tagloomtest {

inline std::string pluginDir() {
    const char* b = getenv("DOCSUITE_BUILD");
    return b ? std::string(b) + "/bin" : std::string("build/bin");
}
inline std::string sourceDir() {
    const char* s = getenv("DOCSUITE_SOURCE");
    return s ? s : ".";
}

// A folder of this test process's own, removed when the process ends.
inline std::string scratch(const std::string& name) { return docsuite::testing::ScratchFolder(name); }

inline std::string shellQuoted(const std::string& s) {
    std::string r = "'";
    for (char c : s) r += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return r + "'";
}

struct CmdResult {
    int status = -1;
    std::string out;
};

inline CmdResult runCommand(const std::string& cmd, const std::string& input = "") {
    CmdResult r;
    // Tests run in parallel processes: each input file is its own.
    static int serial = 0;
    std::string in = docsuite::testing::ProcessScratch() / ("stdin-" + std::to_string(serial++));
    std::ofstream(in, std::ios::binary) << input;
    FILE* f = popen((cmd + " < " + shellQuoted(in) + " 2>&1").c_str(), "r");
    if (!f) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) r.out.append(buf, n);
    int st = pclose(f);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    remove(in.c_str());
    return r;
}

inline std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The body inside the frame's root (and page element in page mode 3).
inline std::string framed(const std::string& body, bool page = false) {
    return "<r xmlns:xlink=\"http://www.w3.org/1999/xlink\">" + std::string(page ? "<Page id=\"page1\">" : "") + body +
           (page ? "</Page>" : "") + "</r>\n";
}

// xmllint --noout on the framed body: "" when well-formed, else its report.
inline std::string xmlProblems(const std::string& body, bool page = false) {
    CmdResult r = runCommand(shellQuoted(XMLLINT_EXE) + " --noout -", framed(body, page));
    return r.status == 0 ? std::string() : r.out + "\n--- in ---\n" + framed(body, page);
}

// The text content of the framed body, as xmllint reads it.
inline std::string xmlText(const std::string& body, bool page = false) {
    return runCommand(shellQuoted(XMLLINT_EXE) + " --xpath 'string(/r)' -", framed(body, page)).out;
}

inline size_t countOf(const std::string& hay, const std::string& needle) {
    size_t n = 0;
    for (size_t at = hay.find(needle); !needle.empty() && at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
    return n;
}

struct XmlRun {
    bool ok = false;
    std::string out, error;
    int line = 0;
};

// DOC text through the plug-in with the command's default options (the
// adjust hook changes them; without options when withOptions is false).
inline XmlRun runXml(const std::string& doc, const std::function<void(tag_RQXSAOpenStreamOptions*)>& adjust = {},
                     const std::function<void(tag_TPZAPIServices*)>& services = {}, bool withOptions = true,
                     const std::string& outPath = "") {
    gfhost::HostOptions ho;
    ho.pluginDir = pluginDir();
    gfhost::Host host(ho);
    XmlRun r;
    filterhost::DocModel model;
    if (!filterhost::parseDoc(doc, &model, &r.line, &r.error)) return r;
    tag_RQXSAOpenStreamOptions o;
    filterhost::MarkupOptions mo;
    mo.kind = "xml";
    mo.out = outPath.empty() ? "out.xml" : outPath;
    std::vector<std::string> keep;
    filterhost::buildStreamOptions(mo, &o, &keep);
    if (adjust) adjust(&o);
    if (services) services(host.genServices());
    filterhost::ConverterHost ch(host, model, outPath);
    if (!ch.loadPlugin("tagloom", &r.error)) return r;
    r.ok = ch.convert(withOptions ? &o : nullptr, false, 0, &r.error, &r.line);
    r.out = ch.output();
    return r;
}

}  // namespace tagloomtest
