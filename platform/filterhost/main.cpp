// filterhost: a command-line document-filtering host. It loads reader and
// target plug-ins by file name and drives them as a host application would.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/filterhost/chart_command.h"
#include "platform/filterhost/command_line.h"
#include "platform/filterhost/commands.h"
#include "platform/filterhost/container.h"
#include "platform/filterhost/export_command.h"
#include "platform/filterhost/markup_command.h"
#include "platform/filterhost/output_file.h"

namespace {

// A usage error of the command being parsed.
std::string g_command;
// Passes on the command word seen so far, which is empty while options before the command are
// being read.
int usage(const std::string& why) { return filterhost::usageError(g_command, why); }

// The input of a command may not be a directory, a FIFO or a device.
int refuseInput(const std::string& path, const std::string& why) {
    fprintf(stderr, "filterhost: %s: %s\n", path.c_str(), why.c_str());
    return 1;
}

// An environment variable that is set but empty counts as unset.
std::string defaultDataDir(const std::string& pluginDir) {
    const char* env = getenv("FILTERHOST_DATA");
    if (env && *env) return env;
    return pluginDir + "/data";
}

// Reads the whole command line first, then checks help, the command word, the configuration file,
// the password length and the input, and creates a Host only after those checks. Returns the exit
// status: 2 for usage errors as the tests expect them, 1 for files that cannot be used.
int runCommand(int argc, char** argv) {
    gfhost::HostOptions host;
    filterhost::CommandOptions o;
    std::string command, dataDir;
    std::vector<std::string> positional, markupArgs;
    bool endOfOptions = false, help = false;
    // A word that is no option: the command first, then its arguments.
    auto takeWord = [&](const std::string& a) {
        if (command.empty()) {
            command = a;
            g_command = a;
        } else {
            positional.push_back(a);
        }
    };
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // From here on the words go unread to the command's own parser, so host options such as
        // --plugins must stand before markup, chart or export. "--" is passed on too, because that
        // parser needs to see it, and a --help after it is an ordinary word.
        if (command == "markup" || command == "chart" || command == "export") {  // the rest belongs to the command
            if (a == "--help" && !endOfOptions) {
                help = true;
                continue;
            }
            if (a == "--") endOfOptions = true;
            markupArgs.push_back(a);
            continue;
        }
        // A lone "-" is a word, not an option.
        if (endOfOptions || a == "-") {
            takeWord(a);
            continue;
        }
        if (a == "--") {
            endOfOptions = true;
            continue;
        }
        // Moves i past the value, so the loop does not read it again. The value is taken as it
        // stands: "--password --json" sets the password to "--json".
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (a == "--help" || a == "-h") {
            help = true;
            continue;
        }
        if (a == "--version") {
            filterhost::printVersion(stdout);
            return 0;
        }
        if (a == "--json") {
            o.json = true;
        } else if (a == "--graphics") {
            host.graphics = true;
        } else if (a == "--password" || a == "--config" || a == "--plugins" || a == "--pictures" || a == "--page" ||
                   a == "--data" || a == "--extract") {
            const char* v = value();
            if (!v) return usage(a + " needs a value");
            if (a == "--password") host.password = v;
            if (a == "--config") host.configFile = v;
            if (a == "--plugins") host.pluginDir = v;
            if (a == "--pictures") o.picturesDir = v;
            if (a == "--data") dataDir = v;
            if (a == "--extract") o.extractDir = v;
            if (a == "--page") {
                char* end = nullptr;
                long n = strtol(v, &end, 10);
                // "3x" stops at the x and "" has no digits, so both are refused. An overflowing
                // number comes back as the largest long, which the upper bound catches; the bound
                // also makes the cast to int exact.
                if (!*v || *end || n <= 0 || n > 1000000000) return usage("--page needs a positive page number");
                o.page = int(n);
            }
        } else if (a.size() > 1 && a[0] == '-') {
            return usage("unknown option " + a);
        } else {
            takeWord(a);
        }
    }
    // "help [COMMAND]", "--help" and "COMMAND --help".
    if (command == "help" || help) {
        // "help convert" and "convert --help" both give the topic convert. This comes before the
        // argument count is checked, so help works without a file.
        const std::string topic = command == "help" ? (positional.empty() ? "" : positional[0]) : command;
        if (!topic.empty() && !filterhost::isCommand(topic)) return usage("unknown command " + topic);
        filterhost::printHelp(stdout, topic.empty() ? nullptr : topic.c_str());
        return 0;
    }
    if (command.empty()) return usage("no command given");
    if (!filterhost::isCommand(command)) return usage("unknown command " + command);
    if (host.pluginDir.empty()) host.pluginDir = gfhost::executableDir();
    // Must follow the line that fills in the plug-in folder, since the default data folder is
    // built from it.
    host.dataDir = dataDir.empty() ? defaultDataDir(host.pluginDir) : dataDir;
    if (!host.configFile.empty()) {
        // Opened only to learn whether it can be read, so that a wrong path ends here with a
        // message of its own.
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
        if (!filterhost::parseExportArgs(markupArgs, &e, &err)) return usage(err);
        if (!filterhost::inputIsReadable(e.input, &err)) return refuseInput(e.input, err);
        // This command gets no Host from here; of the host options only the plug-in folder is
        // handed on.
        e.pluginDir = host.pluginDir;
        return filterhost::runExport(e);
    }
    if (command == "chart") {
        filterhost::ChartOptions c;
        std::string err;
        if (!filterhost::parseChartArgs(markupArgs, &c, &err)) return usage(err);
        if (!filterhost::inputIsReadable(c.spec, &err)) return refuseInput(c.spec, err);
        gfhost::Host h(host);
        return filterhost::runChartCommand(h, c);
    }
    if (command == "markup") {
        filterhost::MarkupOptions m;
        std::string err;
        if (!filterhost::parseMarkupArgs(markupArgs, &m, &err)) return usage(err);
        if (!filterhost::inputIsReadable(m.doc, &err)) return refuseInput(m.doc, err);
        gfhost::Host h(host);
        return filterhost::runMarkup(h, m);
    }
    // The two commands that write files take an input and an output folder, the others only an
    // input.
    size_t need = command == "convert" || command == "extract" ? 2 : 1;
    if (positional.size() != need) return usage("wrong number of arguments for " + command);
    o.file = positional[0];
    std::string why;
    if (!filterhost::inputIsReadable(o.file, &why)) return refuseInput(o.file, why);
    if (command == "convert" || command == "extract") o.outDir = positional[1];
    // Comes before the Host and the command run, so the input is registered before either can
    // write. runMarkup registers its own document.
    filterhost::protectInput(o.file);

    gfhost::Host h(host);
    if (command == "info") return filterhost::runInfo(h, o);
    if (command == "dump") return filterhost::runDump(h, o);
    if (command == "text") return filterhost::runText(h, o);
    if (command == "mail") return filterhost::runMail(h, o);
    if (command == "extract") return filterhost::runExtract(h, o);
    // Whatever matched nothing above runs as convert, so a word added to isCommand needs its own
    // branch before this line.
    return filterhost::runConvert(h, o);
}

}  // namespace

int main(int argc, char** argv) {
    int status = runCommand(argc, argv);
    // What a command printed counts only once it reached standard output: a
    // failed write (a full disk, a closed pipe) fails the command.
    errno = 0;
    bool flushed = fflush(stdout) == 0;
    // Read at once, before another library call can change errno.
    int err = errno;
    // ferror also reports a write that failed before this last flush; errno may then be 0, and the
    // general text is printed.
    if (!flushed || ferror(stdout)) {
        fprintf(stderr, "filterhost: cannot write standard output: %s\n",
                err ? strerror(err) : "a write failed");
        // An earlier failure keeps its own status, such as 2 for a usage error.
        if (status == 0) status = 1;
    }
    return status;
}
