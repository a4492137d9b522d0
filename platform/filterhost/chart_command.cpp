#include "platform/filterhost/chart_command.h"
#include "platform/filterhost/command_line.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/filterhost/chart_spec.h"
#include "platform/filterhost/output_file.h"
#include "platform/filterhost/session.h"
#include "platform/host/object_transform.h"

namespace filterhost {
namespace {

int fail(const std::string& why) {
    fprintf(stderr, "filterhost: %s\n", why.c_str());
    return 1;
}

std::string rect(const GraphViewRect& r) {
    char b[96];
    snprintf(b, sizeof b, "[%d,%d,%d,%d]", r.x, r.y, int(int64_t(r.x) + r.width), int(int64_t(r.y) + r.height));
    return b;
}

// The whole description; false with errno set when it cannot be opened or read.
bool readDescription(const std::string& path, std::string* text) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) text->append(buffer, n);
    const bool failed = ferror(f) != 0;
    const int readError = errno;
    fclose(f);
    if (failed) errno = readError ? readError : EIO;
    return !failed;
}

}  // namespace

bool parseChartArgs(const std::vector<std::string>& args, ChartOptions* o, std::string* error) {
    std::vector<std::string> files;
    bool endOfOptions = false;
    for (size_t i = 0; i < args.size(); ++i) {
        if (takeEndOfOptions(args[i], &endOfOptions, &files)) continue;
        if (args[i] == "--log") {
            if (i + 1 >= args.size()) return *error = "--log needs a file", false;
            o->log = args[++i];
        } else if (args[i].size() > 1 && args[i][0] == '-') {
            return *error = "unknown chart option " + args[i], false;
        } else {
            files.push_back(args[i]);
        }
    }
    if (files.size() != 2) return *error = "chart needs SPEC and OUT.emf", false;
    o->spec = files[0];
    o->out = files[1];
    return true;
}

int runChartCommand(gfhost::Host& host, const ChartOptions& o) {
    std::string text;
    if (!readDescription(o.spec, &text))
        return fail(o.spec + ": cannot read the chart description: " + systemError(errno));
    chartspec::ChartSpec spec;
    std::string err;
    if (!chartspec::parse(text, &spec, &err)) return fail(o.spec + ": " + err);

    gfhost::Library engine;
    if (!engine.open(host.libraryPath("plotsmith"), &err)) return fail("cannot load plug-in plotsmith: " + err);
    auto create = reinterpret_cast<GraphCreatePlotFn>(engine.symbol("createGraphPlot"));
    if (!create) return fail("plug-in plotsmith has no entry point createGraphPlot");

    // The EMF page is the view, in the chart's plot units (twips).
    _GFTPprofile profile = host.makeProfile(36);
    const GraphViewRect& v = spec.view;
    profile.nColorFormat = 4;
    profile.dPageWidth = v.width / 1440.0;
    profile.dPageHeight = v.height / 1440.0;
    profile.rcPage[0] = v.x;
    profile.rcPage[1] = v.y;
    profile.rcPage[2] = int32_t(int64_t(v.x) + v.width);
    profile.rcPage[3] = int32_t(int64_t(v.y) + v.height);
    protectInput(o.spec);
    if (isProtectedInput(o.out, &err)) return fail(err);
    OutputFile emf(o.out);
    if (!emf.create(&err)) return fail(err);
    _GFTPIOobj* output = host.fileStream(emf.tempPath(), "wb");
    chartspec::RunResult run;
    bool written = true;
    {
        EmfTarget target(host, profile);
        if (!target.open(output, nullptr, &err)) {
            gfhost::Host::releaseStream(output);
            return fail(err);
        }
        gfhost::ObjectTransformer transform(host.objServices());
        transform.setRotatedFrames(true);  // axis titles and rotated labels
        _GFTPgfifServices* t = host.objServices();
        std::vector<_GFTPobject*> mapped;
        auto sink = [&](_GFTPobject* obj) {
            mapped.clear();
            if (!transform.process(obj, &mapped)) written = false;
            for (_GFTPobject* m : mapped)
                if (m && target.put(m) == 0) written = false;
        };
        if (!chartspec::runChart(host, create, spec, sink, &run, &err)) {
            written = false;
        } else if (_GFTPobject* end = t->GFcreateObject(t, theEndObjID)) {
            if (target.put(end) == 0) written = false;
        } else {
            written = false;
        }
    }
    const int streamError = gfhost::Host::streamErrno(output);
    gfhost::Host::releaseStream(output);
    if (!err.empty()) return fail(err);
    // The layout's result is printed only for a chart that was written whole.
    if (!written)
        return fail("cannot write " + o.out + ": " +
                    (streamError ? systemError(streamError) : std::string("the EMF writer failed")));
    if (!emf.commit(&err)) return fail(err);
    if (!o.log.empty() && !writeOutputFile(o.log, run.worldLog.data(), run.worldLog.size(), &err)) return fail(err);
    printf("{\"result\":%d,\"failed\":%lld,\"objects\":%lld,\"view\":%s,\"plot\":%s}\n", run.defineResult,
           static_cast<long long>(run.failed), static_cast<long long>(run.objects), rect(run.view).c_str(),
           rect(run.plot).c_str());
    return 0;
}

}  // namespace filterhost
