// Escaping of UTF-7 text. Markup characters may be written directly or inside
// base64 runs ("+ADw-" is '<'); both forms come out as references, and the
// rest of a run is encoded again around them.
#include <cstring>
#include <string>
#include <vector>

#include "common/markup/markup_escape.h"

namespace {

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int base64Value(uint8_t c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Writes a run of UTF-16 units as "+base64-".
void encodeRun(const std::vector<uint16_t>& units, std::string* out) {
    if (units.empty()) return;
    out->push_back('+');
    uint32_t bits = 0;
    int nbits = 0;
    for (uint16_t u : units) {
        bits = (bits << 16) | u;
        nbits += 16;
        while (nbits >= 6) {
            nbits -= 6;
            out->push_back(kBase64[(bits >> nbits) & 63]);
        }
        bits &= (1u << nbits) - 1;
    }
    if (nbits > 0) out->push_back(kBase64[(bits << (6 - nbits)) & 63]);
    out->push_back('-');
}

}  // namespace

int xmlUTF7toXML(tag_TPZAPIServices* services, const tag_RQ_I18NSTR* in, tag_RQ_I18NSTR* out) {
    const int32_t n = in->pcString ? in->nLength : 0;
    const auto* p = reinterpret_cast<const uint8_t*>(in->pcString);
    std::string r;
    r.reserve(size_t(n) + 16);
    std::vector<uint16_t> run;
    auto emit = [&](uint32_t c) {  // one decoded unit of a base64 run
        if (xmlIsInvalidControl(c)) return;
        if (const char* ref = xmlMarkupReference(c)) {
            encodeRun(run, &r);
            run.clear();
            r.append(ref);
        } else {
            run.push_back(uint16_t(c));
        }
    };
    int32_t i = 0;
    while (i < n) {
        uint8_t c = p[i];
        if (c != '+') {
            ++i;
            if (xmlIsInvalidControl(c)) continue;
            if (const char* ref = xmlMarkupReference(c)) {
                r.append(ref);
            } else {
                r.push_back(char(c));
            }
            continue;
        }
        ++i;
        if (i < n && p[i] == '-') {  // "+-" is a plus sign
            r.append("+-");
            ++i;
            continue;
        }
        uint32_t bits = 0;
        int nbits = 0;
        while (i < n && base64Value(p[i]) >= 0) {
            bits = (bits << 6) | uint32_t(base64Value(p[i]));
            nbits += 6;
            if (nbits >= 16) {
                nbits -= 16;
                emit((bits >> nbits) & 0xFFFF);
                bits &= (1u << nbits) - 1;
            }
            ++i;
        }
        if (i < n && p[i] == '-') ++i;  // the run's terminator is absorbed
        encodeRun(run, &r);
        run.clear();
    }
    if (r.size() > size_t(INT32_MAX - 1)) return 0;
    char* block = static_cast<char*>(xmlHeapAlloc(services, int64_t(r.size()) + 1));
    if (!block) return 0;
    memcpy(block, r.data(), r.size());
    block[r.size()] = 0;
    out->pcString = block;
    out->nLength = int32_t(r.size());
    return 1;
}
