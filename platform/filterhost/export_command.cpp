#include "platform/filterhost/export_command.h"
#include "platform/filterhost/command_line.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "common/export_records.h"
#include "platform/filterhost/commands.h"

namespace filterhost {

namespace {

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
    int (*outCreate)(void*, const char*, OutputStream*) = nullptr;
    int (*outFree)(void*, OutputStream*) = nullptr;
    int64_t (*dispatch)(void*, int32_t, void*) = nullptr;
};

template <class F>
bool bindSym(void* lib, const char* name, F* f) {
    *f = reinterpret_cast<F>(dlsym(lib, name));
    return *f != nullptr;
}

bool loadApi(const std::string& dir, Api* a, std::string* error) {
    std::string path = dir + "/liboutfitter.so";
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
              bindSym(a->lib, "rqxFileToOutputStreamCreate", &a->outCreate) &&
              bindSym(a->lib, "rqxFileToOutputStreamFree", &a->outFree) && bindSym(a->lib, "rqxExport", &a->dispatch);
    if (!ok) *error = "the export driver lacks an entry point";
    return ok;
}

std::string baseName(const std::string& p) {
    size_t s = p.find_last_of('/');
    return s == std::string::npos ? p : p.substr(s + 1);
}

std::string stemOf(const std::string& p) {
    std::string b = baseName(p);
    size_t dot = b.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? b : b.substr(0, dot);
}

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
bool writeConfig(const std::string& user, std::string* path) {
    std::string text;
    if (!user.empty() && !readFile(user, &text)) return false;
    text += "\n[ContainerOptions]\nbConvertEML=1\nbConvertMSG=1\n";
    const char* tmp = getenv("TMPDIR");
    std::string t = std::string(tmp && *tmp ? tmp : "/tmp") + "/filterhost-export-XXXXXX";
    std::vector<char> buf(t.begin(), t.end());
    buf.push_back(0);
    int fd = mkstemp(buf.data());
    if (fd < 0) return false;
    bool ok = write(fd, text.data(), text.size()) == ssize_t(text.size());
    close(fd);
    *path = buf.data();
    return ok;
}

void setSlot(TemplateSet* t, int slot, const char* text) {
    if (slot < 32) t->apszTemplates[slot] = text;
    else if (slot == 32) t->pszTemplate32 = text;
    else if (slot == 33 || slot == 34) t->apszPageFile[slot - 33] = text;
    else if (slot == 35) t->pszTemplate35 = text;
    else if (slot == 36 || slot == 37) t->apszExtra[slot - 36] = text;
    else if (slot >= 38 && slot <= 43) t->apszLeaf[slot - 38] = text;
}

}  // namespace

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
            if (i + 1 >= args.size()) {
                *error = a + " needs a value";
                return false;
            }
            (a == "--templates" ? o->templatesDir : o->configFile) = args[++i];
        } else if (a.size() > 1 && a[0] == '-') {
            *error = "unknown export option " + a;
            return false;
        } else {
            pos.push_back(a);
        }
    }
    if (pos.size() != 2) {
        *error = "export needs INPUT and OUTDIR";
        return false;
    }
    o->input = pos[0];
    o->outDir = pos[1];
    while (o->outDir.size() > 1 && o->outDir.back() == '/') o->outDir.pop_back();
    return true;
}

int runExport(const ExportCommand& o) {
    Api api;
    std::string error;
    if (!loadApi(o.pluginDir, &api, &error)) {
        fprintf(stderr, "filterhost: %s\n", error.c_str());
        return 1;
    }
    std::string config;
    if (!writeConfig(o.configFile, &config)) {
        fprintf(stderr, "filterhost: %s: cannot read configuration file\n", o.configFile.c_str());
        return 1;
    }
    struct stat st {};
    if (!o.templatesDir.empty() && (stat(o.templatesDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) {
        fprintf(stderr, "filterhost: %s: no such template folder\n", o.templatesDir.c_str());
        unlink(config.c_str());
        return 1;
    }
    std::vector<std::string> texts(kClientTemplates);
    TemplateSet templates{};
    for (int slot = 0; slot < kClientTemplates; ++slot) {
        const char* t = nullptr;
        if (!o.templatesDir.empty()) {
            if (readFile(o.templatesDir + "/" + std::to_string(slot) + ".tpl", &texts[size_t(slot)]))
                t = texts[size_t(slot)].c_str();
        } else {
            t = builtinTemplate(slot, o.xml);
        }
        setSlot(&templates, slot, t);
    }
    uint32_t flags = (o.xml ? 0 : kFlagHtml) | (o.frame ? kFlagFrame : 0) | (o.db ? kFlagDatabase : 0) |
                     (o.noPid ? kFlagNoPid : 0);
    uint32_t err = 0;
    void* ctx = api.init(const_cast<char*>(config.c_str()), o.pluginDir.c_str(), nullptr, &err, flags);
    if (!ctx) {
        unlink(config.c_str());
        printf("{\"result\":0,\"error\":%u,\"output\":\"\",\"files\":[]}\n", err);
        return 1;
    }
    VolumeRecord volume{};
    if (o.db) api.dispatch(ctx, 4099, &volume);
    const std::string stem = stemOf(o.input);
    const std::string outName = stem + (o.xml ? ".xml" : ".htm");
    const std::string outPath = o.outDir + "/" + outName;
    _GFTPIOobj* input = nullptr;
    OutputStream out{};
    uint32_t result = 0;
    if (!api.inCreate(ctx, o.input.c_str(), &input)) {
        err = 4;
    } else if (!api.outCreate(ctx, outPath.c_str(), &out)) {
        err = 5;
    } else {
        ExportOptions options{};
        const std::string source = baseName(o.input);
        options.pszSourceName = const_cast<char*>(source.c_str());
        options.pszOutputDir = const_cast<char*>(o.outDir.c_str());
        options.bColours = options.bFontMarkup = options.bFontFace = 1;
        options.nOutputEncoding = 53;
        options.bOutputEncoding = 1;
        result = api.convert(ctx, nullptr, input, &out, &templates, &options, nullptr, nullptr, 0, &err);
    }
    std::string files;
    uint32_t count = 0;
    char** list = api.fileList(ctx, &count);
    for (uint32_t i = 0; list && i < count; ++i) {
        std::string f = list[i];
        if (f.compare(0, o.outDir.size() + 1, o.outDir + "/") == 0) f.erase(0, o.outDir.size() + 1);
        files += std::string(i ? "," : "") + "\"" + jsonEscape(f) + "\"";
    }
    if (out.fpClose) api.outFree(ctx, &out);
    if (input) api.inFree(ctx, &input);
    // A failed conversion leaves no partial output behind.
    if (!result) unlink(outPath.c_str());
    printf("{\"result\":%u,\"error\":%u,\"output\":\"%s\",\"files\":[%s]}\n", result, err,
           result ? jsonEscape(outName).c_str() : "", files.c_str());
    fflush(stdout);
    api.shutdown(ctx);
    unlink(config.c_str());
    return result ? 0 : 1;
}

}  // namespace filterhost
