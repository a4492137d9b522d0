#include "platform/filterhost/command_line.h"

#include <sys/stat.h>

#include <cstring>

#ifndef DOCSUITE_VERSION
#define DOCSUITE_VERSION "unknown"
#endif

namespace filterhost {

namespace {

struct CommandHelp {
    const char* name;
    const char* synopsis;  // after "filterhost [options] "
    const char* text;      // what it does, lines indented by the caller
};

const CommandHelp kCommands[] = {
    {"info", "info [--json] FILE", "format code, page count, page size, page rectangle, page names"},
    {"dump", "dump [--json] FILE [--page N]", "every drawing object, one line each (a JSON object with --json)"},
    {"text", "text FILE",
     "the text of each page as UTF-8 (tabs and line breaks kept), pages separated by a form feed"},
    {"convert", "convert FILE OUTDIR", "one EMF file per page: OUTDIR/page-0001.emf and on"},
    {"mail", "mail [--json] FILE [--extract DIR]",
     "the sub-files of a mail container (TNEF, MIME, S/MIME);\n--extract writes each into DIR under its name"},
    {"markup",
     "markup html|xml [--css none|inline|external] [--attributes] [--encoding N] [--no-options]\n"
     "       [--highlight TERM]... [--revisions] [--option FIELD=N]... [--tokens FILE] DOC OUT",
     "a DOC token file through the HTML or XML converter into OUT"},
    {"chart", "chart [--log FILE] SPEC OUT.emf",
     "a chart description (SPEC, see samples/sample.chart) laid out by\nplotsmith into one EMF file; prints one "
     "JSON line of the layout's\nresult, failed calls, objects drawn, view and plot area; --log\nwrites the 3-D "
     "world's call log"},
    {"export", "export [--xml] [--frame] [--db] [--no-pid] [--templates DIR] [--config FILE] INPUT OUTDIR",
     "INPUT through the export driver into OUTDIR/STEM.htm (STEM.xml with\n--xml); prints "
     "{\"result\",\"error\",\"output\",\"files\"} as JSON"},
    {"extract", "extract [--json] FILE OUTDIR",
     "every sub-file of a container (a notebook's embedded files, a\nmessage's attachments) to "
     "OUTDIR/subfile-NNNN; one line each:\nINDEX KIND SIZE WRITTEN STATUS NAME; exit status 1 when one is\nnot "
     "written"},
    {"help", "help [COMMAND]", "this text, or one command's usage"},
};

const char kOptions[] =
    "options:\n"
    "  --password PW             document password handed to the reader\n"
    "  --config FILE             configuration values ([section] key=value)\n"
    "  --plugins DIR             where plug-ins are loaded from (default: beside filterhost)\n"
    "  --data DIR                host data directory (character maps)\n"
    "  --pictures DIR            keep the picture streams a reader fills in DIR\n"
    "  --graphics                ask the reader for drawn pages (the options word at 0x130; DWG layouts)\n"
    "  --                        the end of the options: what follows is a file, even when it starts with -\n"
    "  --help                    this text; COMMAND --help: that command's usage\n"
    "  --version                 the version\n";

const CommandHelp* find(const std::string& name) {
    for (const CommandHelp& c : kCommands)
        if (name == c.name) return &c;
    return nullptr;
}

// Text with each line but the first started by indent.
void printIndented(FILE* out, const char* text, const char* indent) {
    for (const char* p = text; *p; ++p) {
        fputc(*p, out);
        if (*p == '\n') fputs(indent, out);
    }
}

}  // namespace

bool isCommand(const std::string& command) { return find(command) != nullptr; }

bool printHelp(FILE* out, const char* command) {
    if (command) {
        const CommandHelp* c = find(command);
        if (!c) return false;
        fputs("usage: filterhost [options] ", out);
        printIndented(out, c->synopsis, "  ");
        fputs("\n\n  ", out);
        printIndented(out, c->text, "  ");
        fputs("\n\n", out);
        fputs(kOptions, out);
        return true;
    }
    fputs("usage: filterhost [options] COMMAND FILE [ARGS]\n\ncommands:\n", out);
    // Each synopsis, then its text from column 28: on the same line when the
    // synopsis leaves room, else on the next.
    const char kTextColumn[] = "                            ";
    for (const CommandHelp& c : kCommands) {
        fputs("  ", out);
        printIndented(out, c.synopsis, "  ");
        const size_t width = strlen(c.synopsis);
        if (strchr(c.synopsis, '\n') || width > 40)
            fprintf(out, "\n%s", kTextColumn);
        else
            fprintf(out, "%*s", width < 26 ? int(26 - width) : 2, "");
        printIndented(out, c.text, kTextColumn);
        fputc('\n', out);
    }
    fputc('\n', out);
    fputs(kOptions, out);
    return true;
}

int usageError(const std::string& command, const std::string& why) {
    const std::string help = isCommand(command) ? "filterhost help " + command : std::string("filterhost help");
    fprintf(stderr, "filterhost: %s (see '%s')\n", why.c_str(), help.c_str());
    return 2;
}

void printVersion(FILE* out) { fprintf(out, "filterhost (docsuite) %s\n", DOCSUITE_VERSION); }

bool inputIsReadable(const std::string& path, std::string* why) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return true;
    if (S_ISREG(st.st_mode)) return true;
    *why = S_ISDIR(st.st_mode)                          ? "is a directory, not a file"
           : S_ISFIFO(st.st_mode)                       ? "is a FIFO, not a file"
           : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "is a device, not a file"
                                                        : "is not a regular file";
    return false;
}

}  // namespace filterhost
