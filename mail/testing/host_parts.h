// The sub-files of a MIME message as `filterhost mail --json --extract`
// lists and writes them, as a user of the command sees them.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "mail/testing/digest.h"
#include "mail/testing/mail_session.h"

namespace mailtest {

struct Ours {
    std::string name;
    std::string size;
    std::string sha;
    Bytes bytes;
    std::string problem;  // how writing it out failed, or its file on disk differs from its name
};

inline Bytes readFile(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

inline void digest(Ours* o) {
    o->size = std::to_string(o->bytes.size());
    o->sha = sha256Hex(o->bytes);
}

// MIME sub-files as `filterhost mail --json --extract` lists and writes
// them: the bytes are those of the file it names, in the folder beside the
// message.
inline std::vector<Ours> hostParts(const std::string& message) {
    std::vector<Ours> list;
    const char* b = getenv("DOCSUITE_BUILD");
    const std::string folder = message + ".x";
    const std::string cmd = std::string(b ? b : "build") + "/bin/filterhost mail --json '" + message + "' --extract '" +
                            folder + "' 2>/dev/null";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        pclose(p);
    }
    nlohmann::json j = nlohmann::json::parse(out, nullptr, false);
    if (!j.is_object() || !j["subfiles"].is_array()) return list;
    for (const auto& f : j["subfiles"]) {
        if (f.value("index", 0) == 0) continue;
        Ours o;
        o.name = f.value("name", "");
        const std::string file = f.value("file", "");
        if (f.value("result", -1) != 0 || file.empty()) o.problem = "not written";
        else if (file != o.name) o.problem = "written as \"" + file + "\"";
        if (!file.empty()) o.bytes = readFile(std::filesystem::path(folder) / file);
        digest(&o);
        list.push_back(std::move(o));
    }
    return list;
}

}  // namespace mailtest
