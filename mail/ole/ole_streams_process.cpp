#include "mail/ole/ole_streams_process.h"

#include <cstring>
#include <string>

#include "mail/subfiles/names.h"
#include "mail/tnef/input.h"

namespace wrapsack {
namespace {

constexpr uint32_t kCompObjTextStart = 32;
constexpr uint32_t kPackageLabelStart = 6;

bool isStopByte(uint8_t b) { return b < 0x1F || b >= 0x80 || strchr("\"*<>?|", b); }

const uint8_t* findNul(const uint8_t* from, const uint8_t* end) {
    return static_cast<const uint8_t*>(memchr(from, 0, size_t(end - from)));
}

}  // namespace

void oleLog(tag_TPZAPIServices* s, const char* text) {
    if (s && s->fpLogMessage) s->fpLogMessage(s, text);
}

int32_t isValidNameChar(char c) { return isAcceptedNameByte(uint8_t(c)) ? 1 : 0; }

int32_t FileNameCheck(char* name, int32_t length) {
    if (!name || length <= 0) return 0;
    int32_t changed = 0;
    for (int32_t i = 0; i < length; ++i) {
        uint8_t b = uint8_t(name[i]);
        char to = name[i];
        if (b < 0x20) to = '_';
        else if (b == '"') to = '\'';
        else if (b == '&') to = '$';
        else if (b == '*') to = '+';
        else if (b == '/') to = '_';
        else if (b == ':') to = ';';
        else if (b == '<') to = '[';
        else if (b == '>') to = ']';
        else if (b == '?') to = '#';
        // A backslash becomes '/'; the sanitiser every name passes afterwards
        // keeps the part after the last one.
        else if (b == '\\') to = '/';
        else if (b == '|') to = '!';
        if (to != name[i]) {
            name[i] = to;
            changed = 1;
        }
    }
    return changed;
}

uint32_t oleProcessString(tag_TPZAPIServices* s, const Heap& heap, const char* source, char** out) {
    if (!source || !out) return 0;
    if (!*source && *out) return 0;
    char* copy = heap.copy(source);
    if (!copy) {
        oleLog(s, "oleProcessString(): Failed to allocate output string from input string...");
        oleLog(s, source);
        return MAIL_NO_MEMORY;
    }
    heap.free(*out);
    *out = copy;
    return 0;
}

uint32_t oleProcessCompObjStream(tag_TPZAPIServices* s, const uint8_t* b, uint32_t n, int32_t* mainOffset) {
    *mainOffset = -1;
    if (n < kCompObjTextStart + 1) {
        oleLog(s, "oleProcessCompObjStream(): Not enough data in buffer (while skipping 1st 32 bytes).");
        return MAIL_NO_NAME;
    }
    const uint8_t* t = b + kCompObjTextStart;
    const uint8_t* nul = findNul(t, b + n);
    if (!nul) {
        oleLog(s, "oleProcessCompObjStream(): Not enough data in buffer (while getting 1st string).");
        return MAIL_NO_NAME;
    }
    std::string type(reinterpret_cast<const char*>(t), size_t(nul - t));
    if (type.empty()) {
        oleLog(s, "oleProcessCompObjStream(): No name in buffer.");
        return MAIL_NO_NAME;
    }
    auto from = [&](size_t at, const char* what) { return type.size() >= at && type.compare(at, std::string::npos, what) == 0; };
    switch (type[0]) {
    case 'A':
        if (type == "Acrobat Document") *mainOffset = 0;
        break;
    case 'Z':
        if (type.compare(0, 6, "Zolta ") == 0 && (from(6, "Solvarine 9 Presentation") || from(6, "Tabulo 9 Workbook")))
            *mainOffset = 0;
        break;
    case 'M':
        if (type.compare(0, 10, "Microsoft ") == 0 && from(10, "Graph 2000")) *mainOffset = 0;
        break;
    case 'P':
        if (type == "PBrush") *mainOffset = 4;
        break;
    case 'W':
        if (type == "Wave Sound") *mainOffset = 4;
        break;
    default: break;
    }
    return 0;
}

uint32_t oleProcessOle10NativeStreamEx(tag_TPZAPIServices* s, const Heap& heap, const uint8_t* b, uint32_t n,
                                       int32_t* mainOffset, int64_t* dataLength, char** name) {
    *mainOffset = 0;
    if (n >= 6 && b[4] == 'B' && b[5] == 'M') {
        *mainOffset = 4;
        if (dataLength) *dataLength = int64_t(n) - 4;
        return 0;
    }
    if (n < 7) {
        oleLog(s, "oleProcessOle10NativeStream(): Not enough data in buffer (while skipping 1st 6 bytes).");
        return MAIL_NO_NAME;
    }
    const uint8_t* end = b + n;
    const uint8_t* label = b + kPackageLabelStart;
    const uint8_t* nul = findNul(label, end);
    if (!nul) {
        oleLog(s, "oleProcessOle10NativeStream(): Not enough data in buffer (while skipping 1st string).");
        return MAIL_NO_NAME;
    }
    if (name) {
        std::string l(reinterpret_cast<const char*>(label), size_t(nul - label));
        FileNameCheck(l.data(), int32_t(l.size()));
        uint32_t e = oleProcessString(s, heap, l.c_str(), name);
        if (e) return e;
    }
    const uint8_t* source = nul + 1;
    nul = source < end ? findNul(source, end) : nullptr;
    if (!nul) {
        oleLog(s, "oleProcessOle10NativeStream(): Not enough data in buffer (while skipping 2nd string).");
        return MAIL_NO_NAME;
    }
    if (end - nul <= 8) {
        oleLog(s, "oleProcessOle10NativeStream(): Not enough data in buffer (while skipping 8 bytes after 2nd string).");
        return MAIL_NO_NAME;
    }
    const uint8_t* temp = nul + 1 + 8;
    nul = temp < end ? findNul(temp, end) : nullptr;
    if (!nul) {
        oleLog(s, "oleProcessOle10NativeStream(): Not enough data in buffer (while skipping 3rd string).");
        return MAIL_NO_NAME;
    }
    if (end - nul < 1 + 4 + 1) {
        oleLog(s, "oleProcessOle10NativeStream(): Not enough data in buffer (while skipping 4 bytes after 3rd string).");
        return MAIL_NO_NAME;
    }
    if (dataLength) *dataLength = le32(nul + 1);
    *mainOffset = int32_t(nul + 5 - b);
    return 0;
}

uint32_t oleProcessOle10NativeStream(tag_TPZAPIServices* s, const Heap& heap, const uint8_t* b, uint32_t n,
                                     int32_t* mainOffset, char** name) {
    return oleProcessOle10NativeStreamEx(s, heap, b, n, mainOffset, nullptr, name);
}

uint32_t oleProcessOleStream(tag_TPZAPIServices* s, const Heap& heap, const uint8_t* b, uint32_t n, int32_t which,
                             char** out, char** second) {
    int32_t seen = 0;
    uint32_t at = 0;
    for (; at + 1 < n; ++at) {
        if (b[at] == 0xAD && b[at + 1] == 0xDE && ++seen == which) break;
    }
    if (at + 1 >= n || seen != which) {
        oleLog(s, "oleProcessOleStream(): Not enough data in buffer (while finding 0xDEAD).");
        return MAIL_NO_NAME;
    }
    if (at < 3 || b[at - 3] != 0) {
        oleLog(s, "oleProcessOleStream(): Cannot find end of string in buffer.");
        return MAIL_NO_NAME;
    }
    uint32_t nul = at - 3, start = nul;
    while (start > 0 && !isStopByte(b[start - 1])) --start;
    if (start == 0) {
        oleLog(s, "oleProcessOleStream(): Cannot find start of string in buffer.");
        return MAIL_NO_NAME;
    }
    std::string text(reinterpret_cast<const char*>(b + start), nul - start);
    uint32_t e = oleProcessString(s, heap, text.c_str(), out);
    if (!e && second) e = oleProcessString(s, heap, text.c_str(), second);
    return e;
}

uint32_t oleProcessAttachDescStream(tag_TPZAPIServices*, const Heap& heap, const uint8_t* b, uint32_t n, char** name) {
    if (n < 6 || b[4] != '\r') return 0;
    const uint8_t* cr = static_cast<const uint8_t*>(memchr(b + 5, '\r', n - 5));
    if (!cr || cr == b + 5) return 0;
    std::string kept;
    for (const uint8_t* p = b + 5; p < cr; ++p)
        if (isAcceptedNameByte(*p)) kept.push_back(char(*p));
    char* copy = heap.copy(kept.data(), int64_t(kept.size()));
    if (!copy) return MAIL_NO_MEMORY;
    heap.free(*name);
    *name = copy;
    return 0;
}

uint32_t oleProcessLinkInfoStream(tag_TPZAPIServices* s, const Heap& heap, const uint8_t* b, uint32_t n, char** out) {
    if (n < 3) {
        oleLog(s, "oleProcessLinkInfoStream(): Not enough data in buffer (while skipping 1st 2 bytes).");
        return MAIL_NO_NAME;
    }
    const uint8_t* nul = findNul(b + 2, b + n);
    if (!nul) {
        oleLog(s, "oleProcessLinkInfoStream(): Not enough data in buffer (while finding string).");
        return MAIL_NO_NAME;
    }
    std::string text(reinterpret_cast<const char*>(b + 2), size_t(nul - b - 2));
    for (char& ch : text)
        if (ch == 0x1C) ch = 0;
    char* copy = heap.copy(text.data(), int64_t(text.size()));
    if (!copy) return MAIL_NO_MEMORY;
    heap.free(*out);
    *out = copy;
    return 0;
}

int32_t oleGetExternalFNameInOle10NativeStream(tag_TPZAPIServices* s, const Heap& heap, const uint8_t* b, uint32_t n,
                                               char** out) {
    if (n <= kPackageLabelStart || b[kPackageLabelStart] == 0) return 0;
    const uint8_t* end = b + n;
    const uint8_t* label = b + kPackageLabelStart;
    const uint8_t* p = findNul(label, end);
    if (!p) return 0;
    std::string labelText(reinterpret_cast<const char*>(label), size_t(p - label));
    while (p < end && *p == 0) ++p;
    if (p >= end) return 0;
    const uint8_t* source = p;
    p = findNul(source, end);
    if (!p || p == source) return 0;
    std::string sourceText(reinterpret_cast<const char*>(source), size_t(p - source));
    while (p < end && *p == 0) ++p;
    if (end - p < 4) return 0;
    p += 4;
    const uint8_t* third = p;
    p = p < end ? findNul(third, end) : nullptr;
    if (!p) return 0;
    std::string thirdText(reinterpret_cast<const char*>(third), size_t(p - third));
    size_t trailing = size_t(end - p - 1);
    if (trailing > 2) return 0;
    for (const uint8_t* q = p + 1; q < end; ++q)
        if (*q) return 0;
    if (!oleProcessString(s, heap, sourceText.c_str(), out)) return 1;
    if (!thirdText.empty() && !oleProcessString(s, heap, thirdText.c_str(), out)) return 1;
    return oleProcessString(s, heap, labelText.c_str(), out) ? 0 : 1;
}

}  // namespace wrapsack
