// filterhost: a command-line document-filtering host. It loads reader and
// target plug-ins by file name and drives them as a host application would.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/filterhost/chart_command.h"
#include "platform/filterhost/commands.h"
#include "platform/filterhost/container.h"
#include "platform/filterhost/export_command.h"
#include "platform/filterhost/markup_command.h"

namespace {

const char kUsage[] =
    "usage: filterhost [options] COMMAND FILE [ARGS]\n"
    "\n"
    "commands:\n"
    "  info [--json] FILE        format code, page count, page size, page rectangle, page names\n"
    "  dump [--json] FILE [--page N]  every drawing object, one line each (a JSON object with --json)\n"
    "  text FILE                 the text of each page as UTF-8 (tabs and line breaks kept), pages separated by a form feed\n"
    "  convert FILE OUTDIR       one EMF file per page: OUTDIR/page-0001.emf and on\n"
    "  mail [--json] FILE [--extract DIR]  the sub-files of a mail container (TNEF, MIME, S/MIME);\n"
    "                            --extract writes each into DIR under its name\n"
    "  markup html|xml [--css none|inline|external] [--attributes] [--encoding N] [--no-options]\n"
    "         [--highlight TERM]... [--revisions] [--option FIELD=N]... [--tokens FILE] DOC OUT\n"
    "                            a DOC token file through the HTML or XML converter into OUT\n"
    "  chart [--log FILE] SPEC OUT.emf  a chart description (SPEC, see samples/sample.chart) laid out by\n"
    "                            plotsmith into one EMF file; prints one JSON line of the layout's\n"
    "                            result, failed calls, objects drawn, view and plot area; --log\n"
    "                            writes the 3-D world's call log\n"
    "  export [--xml] [--frame] [--db] [--no-pid] [--templates DIR] [--config FILE] INPUT OUTDIR\n"
    "                            INPUT through the export driver into OUTDIR/STEM.htm (STEM.xml with\n"
    "                            --xml); prints {\"result\",\"error\",\"output\",\"files\"} as JSON\n"
    "  extract [--json] FILE OUTDIR  every sub-file of a container (a notebook's embedded files, a\n"
    "                            message's attachments) to OUTDIR/subfile-NNNN; one line each:\n"
    "                            INDEX KIND SIZE WRITTEN STATUS NAME; exit status 1 when one is\n"
    "                            not written\n"
    "\n"
    "options:\n"
    "  --password PW             document password handed to the reader\n"
    "  --config FILE             configuration values ([section] key=value)\n"
    "  --plugins DIR             where plug-ins are loaded from (default: beside filterhost)\n"
    "  --data DIR                host data directory (character maps)\n"
    "  --pictures DIR            keep the picture streams a reader fills in DIR\n"
    "  --graphics                ask the reader for drawn pages (the options word at 0x130; DWG layouts)\n"
    "  --help                    this text\n";

int usage(const char* why) {
    if (why) fprintf(stderr, "filterhost: %s\n", why);
    fputs(kUsage, why ? stderr : stdout);
    return why ? 2 : 0;
}

std::string defaultDataDir(const std::string& pluginDir) {
    const char* env = getenv("FILTERHOST_DATA");
    if (env && *env) return env;
    return pluginDir + "/data";
}

}  // namespace

int main(int argc, char** argv) {
    gfhost::HostOptions host;
    filterhost::CommandOptions o;
    std::string command, dataDir;
    std::vector<std::string> positional, markupArgs;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (command == "markup" || command == "chart" || command == "export") {  // the rest belongs to the command
            markupArgs.push_back(a);
            continue;
        }
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) return nullptr;
            (void)name;
            return argv[++i];
        };
        if (a == "--help" || a == "-h") return usage(nullptr);
        if (a == "--json") {
            o.json = true;
        } else if (a == "--graphics") {
            host.graphics = true;
        } else if (a == "--password" || a == "--config" || a == "--plugins" || a == "--pictures" || a == "--page" ||
                   a == "--data" || a == "--extract") {
            const char* v = value(a.c_str());
            if (!v) return usage((a + " needs a value").c_str());
            if (a == "--password") host.password = v;
            if (a == "--config") host.configFile = v;
            if (a == "--plugins") host.pluginDir = v;
            if (a == "--pictures") o.picturesDir = v;
            if (a == "--data") dataDir = v;
            if (a == "--extract") o.extractDir = v;
            if (a == "--page") {
                char* end = nullptr;
                long n = strtol(v, &end, 10);
                if (!*v || *end || n <= 0 || n > 1000000000) return usage("--page needs a positive page number");
                o.page = int(n);
            }
        } else if (a.size() > 1 && a[0] == '-') {
            return usage(("unknown option " + a).c_str());
        } else if (command.empty()) {
            command = a;
        } else {
            positional.push_back(a);
        }
    }
    if (command.empty()) return usage("no command given");
    if (host.pluginDir.empty()) host.pluginDir = gfhost::executableDir();
    host.dataDir = dataDir.empty() ? defaultDataDir(host.pluginDir) : dataDir;
    if (!host.configFile.empty()) {
        FILE* f = fopen(host.configFile.c_str(), "r");
        if (!f) {
            fprintf(stderr, "filterhost: %s: cannot read configuration file\n", host.configFile.c_str());
            return 1;
        }
        fclose(f);
    }
    if (host.password.size() > 255) return usage("--password is longer than 255 bytes");

    if (command == "export") {
        filterhost::ExportCommand e;
        std::string err;
        if (!filterhost::parseExportArgs(markupArgs, &e, &err)) return usage(err.c_str());
        e.pluginDir = host.pluginDir;
        return filterhost::runExport(e);
    }
    if (command == "chart") {
        filterhost::ChartOptions c;
        std::string err;
        if (!filterhost::parseChartArgs(markupArgs, &c, &err)) return usage(err.c_str());
        gfhost::Host h(host);
        return filterhost::runChartCommand(h, c);
    }
    if (command == "markup") {
        filterhost::MarkupOptions m;
        std::string err;
        if (!filterhost::parseMarkupArgs(markupArgs, &m, &err)) return usage(err.c_str());
        gfhost::Host h(host);
        return filterhost::runMarkup(h, m);
    }
    size_t need = command == "convert" || command == "extract" ? 2 : 1;
    if (command != "info" && command != "dump" && command != "text" && command != "convert" &&
        command != "mail" && command != "extract")
        return usage(("unknown command " + command).c_str());
    if (positional.size() != need) return usage(("wrong number of arguments for " + command).c_str());
    o.file = positional[0];
    if (command == "convert" || command == "extract") o.outDir = positional[1];

    gfhost::Host h(host);
    if (command == "info") return filterhost::runInfo(h, o);
    if (command == "dump") return filterhost::runDump(h, o);
    if (command == "text") return filterhost::runText(h, o);
    if (command == "mail") return filterhost::runMail(h, o);
    if (command == "extract") return filterhost::runExtract(h, o);
    return filterhost::runConvert(h, o);
}
