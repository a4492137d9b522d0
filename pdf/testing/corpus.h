// The shared PDF corpus for tests: the files, the reference facts beside each
// one (NAME.json) and the plug-in's entry points loaded by file name, as a
// host loads them.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/gf_services.h"
#include "platform/host/host.h"
#include "platform/testing/corpus_path.h"

namespace pdftest {

struct CorpusFacts {
    bool hasPages = false;  // the reference tools agree on a page count
    int pages = 0;
    double maxW = 0, maxH = 0;  // largest page width and height, points
    bool encrypted = false;
    int revision = 0;                // of the standard security handler
    bool hasUserPassword = false;
    std::string userPassword;          // as the reference tools took it, UTF-8
    std::string userPasswordPrepared;  // its prepared form, when the facts give one
};

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The JSON string value of key, decoded to UTF-8; false when the key is
// absent or its value is not a string.
inline bool JsonString(const std::string& json, const std::string& key, std::string* out) {
    size_t at = json.find("\"" + key + "\"");
    if (at == std::string::npos) return false;
    at = json.find(':', at);
    if (at == std::string::npos) return false;
    at = json.find_first_not_of(" \t\r\n", at + 1);
    if (at == std::string::npos || json[at] != '"') return false;
    out->clear();
    auto put = [out](uint32_t c) {
        if (c < 0x80) {
            *out += static_cast<char>(c);
        } else if (c < 0x800) {
            *out += static_cast<char>(0xC0 | (c >> 6));
            *out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            *out += static_cast<char>(0xE0 | (c >> 12));
            *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *out += static_cast<char>(0x80 | (c & 0x3F));
        }
    };
    for (size_t i = at + 1; i < json.size(); ++i) {
        char c = json[i];
        if (c == '"') return true;
        if (c != '\\') {
            *out += c;
            continue;
        }
        if (++i >= json.size()) return false;
        switch (json[i]) {
            case 'n': *out += '\n'; break;
            case 't': *out += '\t'; break;
            case 'r': *out += '\r'; break;
            case 'b': *out += '\b'; break;
            case 'f': *out += '\f'; break;
            case 'u':
                if (i + 4 >= json.size()) return false;
                put(static_cast<uint32_t>(std::stoul(json.substr(i + 1, 4), nullptr, 16)));
                i += 4;
                break;
            default: *out += json[i]; break;
        }
    }
    return false;
}

inline CorpusFacts ReadFacts(const std::string& json) {
    CorpusFacts f;
    std::smatch m;
    if (std::regex_search(json, m, std::regex("\"pages\":\\s*([0-9]+)"))) {
        f.hasPages = true;
        f.pages = std::stoi(m[1]);
    }
    f.encrypted = std::regex_search(json, std::regex("\"encrypted\":\\s*\\{"));
    if (f.encrypted && std::regex_search(json, m, std::regex("\"R\":\\s*([0-9]+)"))) f.revision = std::stoi(m[1]);
    f.hasUserPassword = JsonString(json, "user_password", &f.userPassword);
    JsonString(json, "user_password_prepared", &f.userPasswordPrepared);
    size_t at = json.find("\"page_sizes_pt\"");
    if (at != std::string::npos) {
        size_t end = json.find("]\n", at);
        size_t close = json.find("],\n  \"", at);
        if (close != std::string::npos) end = close;
        std::string sizes = json.substr(at, end - at);
        std::regex pair("\\[\\s*([0-9.]+),\\s*([0-9.]+)\\s*\\]");
        for (auto it = std::sregex_iterator(sizes.begin(), sizes.end(), pair); it != std::sregex_iterator(); ++it) {
            f.maxW = std::max(f.maxW, std::stod((*it)[1]));
            f.maxH = std::max(f.maxH, std::stod((*it)[2]));
        }
    }
    return f;
}

// The bytes to put into szPassword for the user password of the facts:
// revisions 2 to 4 take the password in Latin-1 (the PDF document encoding
// for these characters), revisions 5 and 6 in UTF-8 after preparation.
inline std::string PasswordBytes(const CorpusFacts& f) {
    if (f.revision >= 5) return f.userPasswordPrepared.empty() ? f.userPassword : f.userPasswordPrepared;
    std::string latin;
    const std::string& s = f.userPassword;
    for (size_t i = 0; i < s.size(); ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            latin += static_cast<char>(c);
        } else if ((c & 0xE0) == 0xC0 && i + 1 < s.size()) {
            latin += static_cast<char>(((c & 0x1F) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3F));
            ++i;
        } else {
            latin += '?';
            while (i + 1 < s.size() && (static_cast<unsigned char>(s[i + 1]) & 0xC0) == 0x80) ++i;
        }
    }
    return latin;
}

inline std::string CorpusDir() {
    std::string d = docsuite::CorpusPdfDir();
    return d.substr(0, d.size() - 1);
}

// The names of the corpus's PDF files, sorted.
inline std::vector<std::string> CorpusFiles() {
    std::vector<std::string> files;
    DIR* d = opendir(CorpusDir().c_str());
    if (d == nullptr) return files;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n.size() > 4 && n.compare(n.size() - 4, 4, ".pdf") == 0) files.push_back(n);
    }
    closedir(d);
    std::sort(files.begin(), files.end());
    return files;
}

// The reader's entry points from the plug-in library, loaded by file name.
struct PluginEntries {
    using StartFn = void* (*)(_GFTPIOobj*, _GFTPprofile*);
    using GetFn = _GFTPobject* (*)(void*);
    using ShutFn = void (*)(void*);

    gfhost::Library lib;
    StartFn start = nullptr;
    GetFn get = nullptr;
    ShutFn shut = nullptr;

    // Loads lib<name>.so from the host's plug-in folder; false with *error set on failure.
    bool Load(const gfhost::Host& host, std::string* error, const std::string& name = "leafwright") {
        if (!lib.open(host.libraryPath(name), error)) return false;
        start = reinterpret_cast<StartFn>(lib.symbol("startSrcPDF"));
        get = reinterpret_cast<GetFn>(lib.symbol("getPDFobject"));
        shut = reinterpret_cast<ShutFn>(lib.symbol("shutDownPDFsrc"));
        if (start && get && shut) return true;
        *error = "entry points missing";
        return false;
    }
};

}  // namespace pdftest
