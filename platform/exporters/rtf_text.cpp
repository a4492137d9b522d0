/*
 * Extracts the text of an RTF document in one pass, from its first '{' to the brace that matches
 * it. A stack of groups carries the hidden flag and the fallback count. Plain characters and hex
 * escapes gather as code-page bytes, while Unicode characters and line ends go directly to the
 * output. Whatever writes directly must flush the gathered bytes first, or the text would come out
 * in the wrong order.
 */
#include "platform/exporters/rtf_text.h"

#include <iconv.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/markup/markup_text.h"

namespace solo {

namespace {

// Groups opened by these words hold no visible text.
constexpr const char* kHiddenDestinations[] = {
    "fonttbl", "colortbl", "stylesheet", "info", "pict", "object", "header", "headerl", "headerr", "headerf",
    "footer", "footerl", "footerr", "footerf", "themedata", "colorschememapping", "latentstyles", "datastore",
    "xmlnstbl", "listtable", "listoverridetable", "rsidtbl", "generator", "filetbl", "revtbl", "fldinst",
    "pgdsctbl", "mmathPr", "private", "nonshppict", "shpinst", "objdata", "bkmkstart", "bkmkend", "listtext",
    "pntext", "pntxta", "pntxtb", "ftnsep", "ftnsepc", "aftnsep", "aftnsepc", "xe", "tc", "txe", "atnid",
    "atnauthor", "annotation"};
// Bounds the group stack. Input nested deeper ends the reading, and the text found so far is still
// returned.
constexpr int kMaxGroupDepth = 512;
constexpr size_t kMaxWord = 32;

// State that a group hands down to the groups inside it and that lapses at its closing brace.
struct Group {
    bool hidden = false;
    int ucSkip = 1;  // fallback characters after a \uN
};

class Reader {
public:
    explicit Reader(const std::string& d) : d_(d) {}

    std::string run() {
        size_t i = d_.find('{');
        // Without any group there is no document, and the result is empty.
        if (i == std::string::npos) return out_;
        std::vector<Group> groups;
        while (i < d_.size()) {
            const unsigned char ch = uint8_t(d_[i]);
            if (ch == '{') {
                ++i;
                if (groups.size() >= size_t(kMaxGroupDepth)) break;
                // The new group starts as a copy of its parent, so everything nested in a hidden
                // group is hidden too, and a changed fallback count holds for inner groups.
                groups.push_back(groups.empty() ? Group{} : groups.back());
            } else if (ch == '}') {
                ++i;
                if (groups.empty()) break;
                groups.pop_back();
                if (groups.empty()) break;  // the document's end
            } else if (ch == '\\') {
                i = control(i + 1, groups);
            } else {
                ++i;
                if (ch < 0x20) continue;  // line ends of the source and control bytes
                if (!groups.empty() && !groups.back().hidden) byte(ch);
            }
        }
        // Bytes gathered since the last direct write are still waiting here.
        flush();
        return out_;
    }

private:
    // One control word or symbol after its backslash; returns the position
    // after it.
    size_t control(size_t i, std::vector<Group>& groups) {
        if (i >= d_.size() || groups.empty()) return i;
        // This refers into the vector, so nothing in this method may push or pop groups while it
        // is in use.
        Group& g = groups.back();
        const char ch = d_[i];
        if (!isalpha(uint8_t(ch))) {
            ++i;
            switch (ch) {
            case '\\':
            case '{':
            case '}':
                if (!g.hidden) byte(uint8_t(ch));
                break;
            case '\'':
                // Both digits are checked before the conversion, since std::stoi throws when it
                // finds no number. The value joins the gathered bytes and counts as a fallback
                // character like any other.
                if (i + 2 <= d_.size() && isxdigit(uint8_t(d_[i])) && isxdigit(uint8_t(d_[i + 1]))) {
                    if (!g.hidden) byte(uint8_t(std::stoi(d_.substr(i, 2), nullptr, 16)));
                    i += 2;
                }
                break;
            // Hides the rest of the group, whatever word follows.
            case '*': g.hidden = true; break;
            case '~':
                if (!g.hidden) unicode(0xA0);
                break;
            case '_':
                if (!g.hidden) byte('-');
                break;
            // A backslash before a source line end breaks the line. With "\r\n" the '\r' does so
            // and the main loop drops the '\n' as a control byte, so only one break results.
            case '\r':
            case '\n':
                if (!g.hidden) lineEnd();
                break;
            default: break;
            }
            return i;
        }
        // Letters beyond the limit are passed over but not kept. Every word compared below is
        // shorter than the limit, so a cut word matches none.
        std::string word;
        while (i < d_.size() && isalpha(uint8_t(d_[i])) && word.size() < kMaxWord) word.push_back(d_[i++]);
        while (i < d_.size() && isalpha(uint8_t(d_[i]))) ++i;
        bool hasValue = false, negative = false;
        int64_t value = 0;
        if (i < d_.size() && d_[i] == '-') {
            negative = true;
            ++i;
        }
        while (i < d_.size() && isdigit(uint8_t(d_[i]))) {
            hasValue = true;
            // Further digits are consumed but ignored once the value has nine, so it stays below
            // 1000000000 and fits the int conversions below.
            if (value < 100000000) value = value * 10 + (d_[i] - '0');
            ++i;
        }
        if (negative) value = -value;
        // One blank after a word is its delimiter, not text. It must go before the binary skip
        // below, whose count starts after it.
        if (i < d_.size() && d_[i] == ' ') ++i;
        if (word == "bin") {
            // Binary data of the stated length: skipped whole.
            size_t n = hasValue && value > 0 ? size_t(value) : 0;
            // Comparing with the bytes left avoids running past the end. The skip happens in
            // hidden groups as well, because braces inside binary data would upset the group
            // stack.
            return n > d_.size() - i ? d_.size() : i + n;
        }
        for (const char* h : kHiddenDestinations)
            if (word == h) g.hidden = true;
        // This and the fallback count are taken even in a hidden group; the empty branch after
        // them then swallows its other words. The flush converts the bytes already gathered with
        // the code page they were written in.
        if (word == "ansicpg" && hasValue && value > 0) {
            flush();
            codePage_ = int(value);
        } else if (word == "uc" && hasValue && value >= 0 && value < 16) {
            g.ucSkip = int(value);
        } else if (g.hidden) {
        } else if (word == "u" && hasValue) {
            // The number is a signed 16-bit value, so upper code units arrive negative: -10179
            // becomes 55357, which is 0xD83D.
            unicode(uint32_t(value < 0 ? value + 65536 : value) & 0xFFFF);
            // Set after the character is written, so the next bytes of text, this many, are taken
            // as its fallback and dropped.
            skip_ = g.ucSkip;
        } else if (word == "par" || word == "line" || word == "sect" || word == "page" || word == "row") {
            lineEnd();
        } else if (word == "tab" || word == "cell") {
            byte('\t');
        } else if (word == "emdash") {
            unicode(0x2014);
        } else if (word == "endash") {
            unicode(0x2013);
        } else if (word == "bullet") {
            unicode(0x2022);
        } else if (word == "lquote" || word == "rquote") {
            unicode(word[0] == 'l' ? 0x2018 : 0x2019);
        } else if (word == "ldblquote" || word == "rdblquote") {
            unicode(word[0] == 'l' ? 0x201C : 0x201D);
        }
        return i;
    }

    // A byte of text in the document's code page; the fallback bytes after
    // a \uN are dropped.
    void byte(uint8_t b) {
        if (skip_ > 0) {
            --skip_;
            return;
        }
        // Bytes wait here instead of being converted singly, because a character may span several:
        // in code page 932, \'82\'a0 is one character.
        bytes_.push_back(char(b));
    }

    void unicode(uint32_t u) {
        flush();
        // A high surrogate is held until its low half comes: 0xD83D and 0xDE00 give 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600. A half without its partner writes nothing.
        if (u >= 0xD800 && u < 0xDC00) {
            high_ = u;
            return;
        }
        if (u >= 0xDC00 && u < 0xE000) {
            if (high_) mkAppendUtf8(&out_, 0x10000 + ((high_ - 0xD800) << 10) + (u - 0xDC00));
            high_ = 0;
            return;
        }
        high_ = 0;
        mkAppendUtf8(&out_, u);
    }

    void lineEnd() {
        flush();
        // A fallback count not used up must not eat the start of the next line.
        skip_ = 0;
        out_.push_back('\n');
    }

    // The gathered code-page bytes as UTF-8: through iconv when it knows the
    // code page, else as Latin-1; a byte that does not convert becomes '?'.
    void flush() {
        if (bytes_.empty()) return;
        std::string name = "CP" + std::to_string(codePage_);
        iconv_t cd = iconv_open("UTF-8", name.c_str());
        if (cd == iconv_t(-1)) {
            for (unsigned char b : bytes_) mkAppendUtf8(&out_, b);
            bytes_.clear();
            return;
        }
        char* in = bytes_.data();
        size_t left = bytes_.size();
        std::vector<char> buf(left * 4 + 16);
        // Each round starts with an empty buffer, so a full one (E2BIG) just leads to another
        // round. On other errors one byte is given up and the converter reset, so every round
        // makes progress.
        while (left > 0) {
            char* o = buf.data();
            size_t room = buf.size();
            size_t r = iconv(cd, &in, &left, &o, &room);
            out_.append(buf.data(), size_t(o - buf.data()));
            if (r == size_t(-1) && left > 0 && errno != E2BIG) {
                out_.push_back('?');
                ++in;
                --left;
                iconv(cd, nullptr, nullptr, nullptr, nullptr);
            }
        }
        iconv_close(cd);
        bytes_.clear();
    }

    const std::string& d_;
    std::string out_;
    std::string bytes_;
    int codePage_ = 1252;
    int skip_ = 0;
    uint32_t high_ = 0;
};

}  // namespace

std::string rtfText(const std::string& data) { return Reader(data).run(); }

}  // namespace solo
