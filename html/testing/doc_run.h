// Runs DOC text through the webloom plug-in, loaded by file name as a host
// does, and gives the body of the output.
#pragma once
#include <cstdlib>
#include <functional>
#include <string>

#include "platform/filterhost/converter_host.h"
#include "platform/filterhost/markup_command.h"

namespace webloomtest {

// Converts DOC text to HTML through the real plug-in and returns the result with its error
// details. runDoc parses the text, builds the stream options, applies the caller's two hooks, then
// loads the plug-in from pluginDir() and converts. A parse or load failure returns early with ok
// still false.
inline std::string pluginDir() {
    const char* b = getenv("DOCSUITE_BUILD");
    return b ? std::string(b) + "/bin" : std::string("build/bin");
}

struct DocRun {
    bool ok = false;
    std::string out, error;
    int line = 0;
    uint32_t hiddenTextShown = 0;  // the services table's mark after the run
    std::string body() const {
        size_t b = out.find("<body>\n");
        size_t e = out.rfind("\n</body>");
        // 7 is the length of the opening marker. If a marker is missing, or both share one line
        // break, the whole output is returned.
        if (b == std::string::npos || e == std::string::npos || e < b + 7) return out;
        return out.substr(b + 7, e - b - 7);
    }
};

inline DocRun runDoc(const std::string& doc, const std::function<void(tag_RQXSAOpenStreamOptions*)>& adjust = {},
                     const std::function<void(tag_TPZAPIServices*)>& services = {}, bool withOptions = true,
                     const std::string& outPath = "") {
    gfhost::HostOptions ho;
    ho.pluginDir = pluginDir();
    gfhost::Host host(ho);
    DocRun r;
    filterhost::DocModel model;
    if (!filterhost::parseDoc(doc, &model, &r.line, &r.error)) return r;
    tag_RQXSAOpenStreamOptions o;
    filterhost::MarkupOptions mo;
    mo.kind = "html";
    mo.out = outPath.empty() ? "out.htm" : outPath;
    std::vector<std::string> keep;
    filterhost::buildStreamOptions(mo, &o, &keep);
    // Runs after the defaults are built, so the hook has the last word.
    if (adjust) adjust(&o);
    if (services) services(host.genServices());
    // Receives the path as given, even when empty; the out.htm name goes into the options only.
    filterhost::ConverterHost ch(host, model, outPath);
    if (!ch.loadPlugin("webloom", &r.error)) return r;
    r.ok = ch.convert(withOptions ? &o : nullptr, true, 0, &r.error, &r.line);
    r.out = ch.output();
    r.hiddenTextShown = host.genServices()->bHiddenTextShown;
    return r;
}

}  // namespace webloomtest
