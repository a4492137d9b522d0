#include "platform/mimesack/header_text.h"

#include <errno.h>
#include <gmime/gmime.h>
#include <iconv.h>

#include <cstring>

namespace mimesack {

bool toUtf8(const char* charset, std::vector<uint8_t>* bytes) {
    iconv_t cd = iconv_open("UTF-8", g_mime_charset_iconv_name(charset));
    if (cd == iconv_t(-1)) return false;
    std::vector<uint8_t> out;
    char* in = reinterpret_cast<char*>(bytes->data());
    size_t left = bytes->size();
    char buf[4096];
    bool ok = true;
    while (left > 0 && ok) {
        char* o = buf;
        size_t room = sizeof buf;
        size_t r = iconv(cd, &in, &left, &o, &room);
        out.insert(out.end(), buf, buf + (o - buf));
        if (r == size_t(-1) && errno != E2BIG) ok = false;
    }
    iconv_close(cd);
    if (ok) bytes->swap(out);
    return ok;
}

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// From `at` (an opening quote) past the closing one: the text between,
// escapes taken and line breaks of folding dropped.
size_t quoted(const std::string& h, size_t at, std::string* value) {
    for (size_t i = at + 1; i < h.size(); ++i) {
        if (h[i] == '"') return i + 1;
        if (h[i] == '\\' && i + 1 < h.size()) ++i;
        if (h[i] != '\r' && h[i] != '\n') *value += h[i];
    }
    return h.size();
}

struct Word {
    std::string charset;
    std::string bytes;
};

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string base64Bytes(const std::string& s) {
    std::string out;
    uint32_t acc = 0;
    int bits = 0;
    for (char c : s) {
        const char* p = c ? strchr("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/", c) : nullptr;
        if (c == '=') break;
        if (!p) continue;
        acc = (acc << 6) | uint32_t(p - "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += char((acc >> bits) & 0xFF);
        }
    }
    return out;
}

std::string qBytes(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '_') {
            out += ' ';
        } else if (s[i] == '=' && i + 2 < s.size() && hexDigit(s[i + 1]) >= 0 && hexDigit(s[i + 2]) >= 0) {
            out += char(hexDigit(s[i + 1]) * 16 + hexDigit(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// The encoded word "=?charset?B|Q?text?=" at `at`: its character set
// (without a language) and bytes, and where it ends; 0 when none is there.
size_t encodedWord(const std::string& t, size_t at, Word* w) {
    if (t.compare(at, 2, "=?") != 0) return 0;
    const size_t q1 = t.find('?', at + 2);
    if (q1 == std::string::npos || q1 == at + 2 || q1 + 2 >= t.size() || t[q1 + 2] != '?') return 0;
    const char method = char(t[q1 + 1] & ~0x20);
    if (method != 'B' && method != 'Q') return 0;
    const size_t end = t.find("?=", q1 + 3);
    if (end == std::string::npos) return 0;
    const std::string payload = t.substr(q1 + 3, end - q1 - 3);
    std::string charset = t.substr(at + 2, q1 - at - 2);
    for (char c : payload + charset)
        if (blank(c) || c == '?') return 0;
    charset = charset.substr(0, charset.find('*'));
    if (charset.empty()) return 0;
    w->charset = charset;
    w->bytes = method == 'B' ? base64Bytes(payload) : qBytes(payload);
    return end + 2;
}

}  // namespace

bool rawParameter(const std::string& h, const std::string& name, std::string* value) {
    size_t i = 0;
    for (;;) {
        // To the next ';' outside quotes.
        while (i < h.size() && h[i] != ';') {
            if (h[i] == '"') {
                std::string skipped;
                i = quoted(h, i, &skipped);
            } else {
                ++i;
            }
        }
        if (i >= h.size()) return false;
        ++i;
        while (i < h.size() && blank(h[i])) ++i;
        const size_t nameAt = i;
        while (i < h.size() && h[i] != '=' && h[i] != ';' && !blank(h[i])) ++i;
        const std::string attribute = h.substr(nameAt, i - nameAt);
        while (i < h.size() && blank(h[i])) ++i;
        if (i >= h.size() || h[i] != '=') continue;
        ++i;
        while (i < h.size() && blank(h[i])) ++i;
        std::string v;
        if (i < h.size() && h[i] == '"') {
            i = quoted(h, i, &v);
        } else {
            while (i < h.size() && h[i] != ';') {
                if (h[i] != '\r' && h[i] != '\n') v += h[i];
                ++i;
            }
            while (!v.empty() && blank(v.back())) v.pop_back();
        }
        if (g_ascii_strcasecmp(attribute.c_str(), name.c_str()) == 0) {
            *value = v;
            return true;
        }
    }
}

bool decodeEncodedWords(const std::string& t, std::string* utf8) {
    struct Piece {
        bool word = false;
        Word w;
    };
    std::vector<Piece> pieces;
    bool any = false;
    for (size_t i = 0; i < t.size();) {
        Word w;
        const size_t next = encodedWord(t, i, &w);
        if (!next) {
            if (pieces.empty() || pieces.back().word) pieces.emplace_back();
            pieces.back().w.bytes += t[i++];
            continue;
        }
        any = true;
        // Blanks between two encoded words are not text.
        if (pieces.size() >= 2 && !pieces.back().word && pieces[pieces.size() - 2].word &&
            pieces.back().w.bytes.find_first_not_of(" \t\r\n") == std::string::npos)
            pieces.pop_back();
        if (!pieces.empty() && pieces.back().word && g_ascii_strcasecmp(pieces.back().w.charset.c_str(), w.charset.c_str()) == 0)
            pieces.back().w.bytes += w.bytes;
        else
            pieces.push_back({true, w});
        i = next;
    }
    if (!any) return false;
    std::string out;
    for (Piece& p : pieces) {
        if (!p.word) {
            out += p.w.bytes;
            continue;
        }
        std::vector<uint8_t> bytes(p.w.bytes.begin(), p.w.bytes.end());
        if (!toUtf8(p.w.charset.c_str(), &bytes)) return false;
        out.append(bytes.begin(), bytes.end());
    }
    *utf8 = out;
    return true;
}

}  // namespace mimesack
