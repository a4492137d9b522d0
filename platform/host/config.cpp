// Configuration values by section and key, read from an INI-style file, and
// the other small general services: text to UTF-16, time, host options.
#include <cctype>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/host/host_state.h"

namespace gfhost {

namespace {
std::string trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}
}  // namespace

bool parseIni(const std::string& path, std::map<std::string, std::map<std::string, std::string>>* out) {
    std::ifstream in(path);
    if (!in) return false;
    std::string line, section;
    while (std::getline(in, line)) {
        std::string t = trim(line);
        if (t.empty() || t[0] == ';' || t[0] == '#') continue;
        if (t.front() == '[' && t.back() == ']') {
            section = trim(t.substr(1, t.size() - 2));
            continue;
        }
        size_t eq = t.find('=');
        if (eq == std::string::npos) continue;
        (*out)[section][trim(t.substr(0, eq))] = trim(t.substr(eq + 1));
    }
    return true;
}

namespace {

int getConfigValue(tag_TPZAPIServices* g, const char* section, const char* key, const char* def, char* buf,
                   int32_t size, int32_t) {
    if (!buf || size <= 0) return 0;
    const std::string* value = nullptr;
    Host::State* s = stateOf(g);
    if (s && section && key) {
        auto sec = s->config.find(section);
        if (sec != s->config.end()) {
            auto k = sec->second.find(key);
            if (k != sec->second.end()) value = &k->second;
        }
    }
    const char* v = value ? value->c_str() : (def ? def : "");
    size_t n = strnlen(v, size_t(size) - 1);
    memcpy(buf, v, n);
    buf[n] = 0;
    return value ? 1 : 0;
}

// Text in the host's single-byte code page (Latin-1) to zero-terminated UTF-16.
// The caller's buffer holds two bytes per input byte plus the terminator.
uint16_t* xToUnicode(tag_TPZAPIServices*, const char* in, uint16_t* out, int32_t, int32_t bigEndian) {
    if (!in || !out) return nullptr;
    size_t i = 0;
    for (; in[i]; ++i) {
        uint16_t c = static_cast<unsigned char>(in[i]);
        out[i] = bigEndian ? uint16_t((c << 8) | (c >> 8)) : c;
    }
    out[i] = 0;
    return out;
}

void timeToFileTime(int64_t t, uint64_t* ft) {
    if (!ft) return;
    // FILETIME counts 100 ns intervals since 1601-01-01.
    constexpr int64_t kEpochDiff = 11644473600LL;
    int64_t v = t + kEpochDiff;
    *ft = v < 0 ? 0 : uint64_t(v) * 10000000ULL;
}

// One entry per option id: setting an option again replaces its value, so a
// reader that asks for the same option on every page keeps the list at one.
int setHostOption(tag_TPZAPIServices* g, const HostOption* o) {
    Host::State* s = stateOf(g);
    if (!s || !o) return -1;
    for (HostOption& kept : s->hostOptions)
        if (kept.nOptionID == o->nOptionID) {
            kept = *o;
            return 0;
        }
    s->hostOptions.push_back(*o);
    return 0;
}

}  // namespace

void installConfigSlots(tag_TPZAPIServices* g) {
    g->fpGetConfigValue = getConfigValue;
    g->fpXtoUNICODE = xToUnicode;
    g->fpTimeToFileTime = timeToFileTime;
    g->fpSetHostOption = setHostOption;
}

}  // namespace gfhost
