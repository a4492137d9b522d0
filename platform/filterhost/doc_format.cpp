/*
 * Parses the line-based DOC text into a DocModel, and turns chunks into a flat byte form and back.
 * parseDoc reads a line at a time, and its Builder carries modes, font, size, alignment and
 * character set from line to line. Tokens go into the open chunk, which copies that state when it
 * opens; breaks, page ends, zones and the end of an outermost table close it. Names, links,
 * bookmarks and styles are stored in the model, and tokens refer to them by number. The flat form
 * has no line numbers, so only parsed chunks can be traced back to the DOC text.
 */
#include "platform/filterhost/doc_format.h"

#include "common/i18n.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace filterhost {

int DocChunk::lineAt(size_t offset) const {
    int line = 0;
    for (const auto& [at, l] : lines) {
        if (at > offset) break;
        line = l;
    }
    return line;
}

// Null means the fact was not given, as opposed to given but empty. The pointer belongs to the
// model and is valid until that fact changes.
const char* DocModel::fact(const char* key) const {
    auto it = facts.find(key);
    return it == facts.end() ? nullptr : it->second.c_str();
}

// Resolves \\, \n, \t and \xHH in one pass, so a doubled backslash before an n gives a backslash
// and an n, not a newline. Unknown escapes and a backslash at the very end stay as they are.
std::string unescapeDocText(const std::string& s) {
    std::string r;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c != '\\' || i + 1 >= s.size()) {
            r += c;
            continue;
        }
        char n = s[i + 1];
        if (n == '\\') {
            r += '\\';
            ++i;
        } else if (n == 'n') {
            r += '\n';
            ++i;
        } else if (n == 't') {
            r += '\t';
            ++i;
        } else if (n == 'x' && i + 3 < s.size() + 0 && isxdigit(static_cast<unsigned char>(s[i + 2])) &&
                   isxdigit(static_cast<unsigned char>(s[i + 3]))) {
            // Both digits have to be there: \x41 gives A, while \x4 at the end of the text is kept
            // literally. With the loop's own step, four characters are consumed.
            r += char(strtol(s.substr(i + 2, 2).c_str(), nullptr, 16));
            i += 3;
        } else {
            // Only the backslash is written; the character after it is handled in the next round.
            r += c;
        }
    }
    return r;
}

namespace {

// The state of a parse between lines. Chunks open only when something is put into them, so lines
// that merely change the model or the character set leave no empty chunk.
struct Builder {
    DocModel* doc;
    DocChunk cur;
    bool open = false;
    // Holds chunk attribute bits as modeBit returns them, not the mode codes that go into tokens.
    uint32_t modes = 0;
    int32_t font = 0, size = 12, align = 0;
    int tableDepth = 0;
    int line = 0;
    // The character set that text lines declare: DOC text is UTF-8 unless a
    // "charset N" line names another (0: the host's default set).
    uint32_t textCharSet = RQCS_UTF8;

    // Returns the open chunk, or opens one with the state as it is now. Later changes do not reach
    // a chunk already open, which is why parseDoc appends a token before it updates the state: the
    // chunk starts with the old value and the token makes the change.
    DocChunk& chunk() {
        if (!open) {
            cur = DocChunk{};
            cur.attributes = modes;
            cur.font = font;
            cur.size = size;
            cur.align = align;
            open = true;
        }
        return cur;
    }
    // Does nothing without an open chunk, unless a page ends: then an empty chunk is made to carry
    // the mark.
    void close(bool endsPage = false) {
        if (!open) {
            if (!endsPage) return;
            chunk();
        }
        cur.endsPage = endsPage;
        doc->chunks.push_back(std::move(cur));
        open = false;
    }
    // Opens the chunk at once, since the zone has to be set on it. The zone holds for this chunk
    // alone, because chunk() does not carry it over to the next.
    void openZone(uint32_t zone) {
        close();
        chunk().zone = zone;
    }
    // Appends a token: identifier, u32 size, payload.
    void charSetToken() {
        // Two bytes are enough, as the charset line accepts nothing above RQCS_FROM_OPTIONS.
        token(charSetTokenID, {uint8_t(textCharSet), uint8_t(textCharSet >> 8), 0, 0});
    }
    // The size counts the header too: the 8-byte payload of a font line gives 13. The line entry
    // is made before any byte is added, so its offset is that of the identifier.
    void token(uint8_t id, const std::vector<uint8_t>& payload) {
        DocChunk& c = chunk();
        c.lines.emplace_back(c.bytes.size(), line);
        c.bytes.push_back(id);
        uint8_t sz[4];
        cnvPutU32(sz, uint32_t(payload.size() + CNV_HEADER_SIZE));
        c.bytes.insert(c.bytes.end(), sz, sz + 4);
        c.bytes.insert(c.bytes.end(), payload.begin(), payload.end());
    }
    // Adds bytes without a header of their own and without checking them; the whole run is put
    // down to one DOC line.
    void raw(const std::vector<uint8_t>& bytes) {
        DocChunk& c = chunk();
        c.lines.emplace_back(c.bytes.size(), line);
        c.bytes.insert(c.bytes.end(), bytes.begin(), bytes.end());
    }
};

void put32(std::vector<uint8_t>* p, uint32_t v) {
    uint8_t b[4];
    cnvPutU32(b, v);
    p->insert(p->end(), b, b + 4);
}
void put64(std::vector<uint8_t>* p, uint64_t v) {
    put32(p, uint32_t(v));
    put32(p, uint32_t(v >> 32));
}

// Accepts a word only if all of it is a decimal number between lo and hi; "12x" stops at the x and
// fails. errno has to be cleared first, since strtoll sets it on overflow but never resets it.
// *out is written on success only.
bool number(const std::string& w, int64_t lo, int64_t hi, int64_t* out) {
    if (w.empty()) return false;
    errno = 0;
    char* end = nullptr;
    long long v = strtoll(w.c_str(), &end, 10);
    if (errno || *end || v < lo || v > hi) return false;
    *out = v;
    return true;
}

// Splits "keyword n1 n2 rest" where the numbers are taken while `numbers` allows.
std::vector<std::string> words(const std::string& s) {
    // Runs of blanks are lost here, so this serves keywords and numbers; free text is taken from
    // the line by restAfter.
    std::vector<std::string> r;
    std::istringstream in(s);
    std::string w;
    while (in >> w) r.push_back(w);
    return r;
}

// The text after the keyword and `skip` blank-separated words.
std::string restAfter(const std::string& line, size_t skip) {
    // The loop runs skip + 1 times, as the keyword is a word too. "fontname 2 My Font" with skip 1
    // leaves " My Font"; one blank is dropped, and further ones would belong to the text.
    size_t p = 0;
    for (size_t k = 0; k <= skip; ++k) {
        while (p < line.size() && line[p] == ' ') ++p;
        while (p < line.size() && line[p] != ' ') ++p;
    }
    if (p < line.size()) ++p;  // one blank
    return p <= line.size() ? unescapeDocText(line.substr(p)) : std::string();
}

// Returns 0 for an unknown name, which the caller treats as an error.
uint32_t modeCode(const std::string& name) {
    if (name == "bold") return 0x1;
    if (name == "italic") return 0x2;
    if (name == "underline") return 0x4;
    if (name == "strike") return 0x8;
    if (name == "super") return 0x10;
    if (name == "sub") return 0x20;
    if (name == "hidden") return 0x100;
    return 0;
}
// The chunk attribute bit of a mode code.
uint32_t modeBit(uint32_t code) {
    // Bold, italic, underline and strike have the same value as code and as attribute bit; the
    // other three have to be translated.
    switch (code) {
    case 0x10: return CNV_ATTR_SUPER;
    case 0x20: return CNV_ATTR_SUB;
    case 0x100: return CNV_ATTR_HIDDEN;
    default: return code;
    }
}

// Finds a name or adds it, so the same name always gets the same number and a link may come before
// its anchor. With the names a and b and base 1, b gives 2 and a new c gives 3.
uint32_t idOf(std::vector<std::string>* names, const std::string& n, uint32_t base) {
    for (size_t i = 0; i < names->size(); ++i)
        if ((*names)[i] == n) return uint32_t(i) + base;
    names->push_back(n);
    return uint32_t(names->size() - 1) + base;
}

}  // namespace

// Stops at the first bad line and reports its number and the reason. The model then keeps what was
// read so far, except for the chunk still open.
bool parseDoc(const std::string& text, DocModel* doc, int* lineOut, std::string* error, const std::vector<int>* cuts) {
    Builder b;
    b.doc = doc;
    std::istringstream in(text);
    std::string line;
    auto fail = [&](const std::string& why) {
        *lineOut = b.line;
        *error = why;
        return false;
    };
    size_t nextCut = 0;
    while (std::getline(in, line)) {
        ++b.line;
        while (cuts && nextCut < cuts->size() && (*cuts)[nextCut] <= b.line) {
            if ((*cuts)[nextCut++] == b.line) b.close();
        }
        // Lines ending in CR LF are accepted; otherwise the CR would end up in the text.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> w = words(line);
        if (w.empty() || w[0][0] == '#') continue;
        const std::string& k = w[0];
        // A missing word fails like a malformed one, so the callers need no check of the word
        // count.
        auto num = [&](size_t i, int64_t lo, int64_t hi, int64_t* v) { return i < w.size() && number(w[i], lo, hi, v); };
        int64_t a = 0, c = 0, d = 0;
        std::vector<uint8_t> p;
        if (k == "title" || k == "author" || k == "description" || k == "keywords" || k == "file" || k == "created") {
            doc->facts[k] = restAfter(line, 0);
        } else if (k == "fontname") {
            if (!num(1, INT32_MIN, INT32_MAX, &a)) return fail("fontname needs a font index");
            doc->fonts[int32_t(a)] = restAfter(line, 1);
        } else if (k == "charset") {
            if (!num(1, 0, RQCS_FROM_OPTIONS, &a)) return fail("charset needs a character set number 0 to 101");
            // Produces no token itself; it takes effect with the charset token in front of the
            // next text.
            b.textCharSet = uint32_t(a);
        } else if (k == "text") {
            // Each text is preceded by its character set, so it does not depend on an earlier text
            // in the chunk.
            b.charSetToken();
            std::string t = restAfter(line, 0);
            // The length is in bytes after unescaping, not in characters.
            put32(&p, uint32_t(t.size()));
            p.insert(p.end(), t.begin(), t.end());
            b.token(textTokenID, p);
        } else if (k == "para") {
            static const char* const al[] = {"left", "right", "center", "justify"};
            int align = -1;
            for (int i = 0; i < 4; ++i)
                if (w.size() > 1 && w[1] == al[i]) align = i;
            if (align < 0) return fail("para needs left, right, center or justify");
            int64_t ind[3] = {0, 0, 0};
            // Indents are given all together or not at all: five words with the keyword and the
            // alignment, or just those two.
            if (w.size() > 2 && (w.size() != 5 || !num(2, INT32_MIN, INT32_MAX, &ind[0]) ||
                                 !num(3, INT32_MIN, INT32_MAX, &ind[1]) || !num(4, INT32_MIN, INT32_MAX, &ind[2])))
                return fail("para takes three indents in twips");
            for (int64_t v : ind) put32(&p, uint32_t(v));
            p.push_back(uint8_t(align));
            b.token(paraInfoTokenID, p);
            b.align = align;
        } else if (k == "tab") {
            b.token(tabTokenID, {});
        } else if (k == "on" || k == "off") {
            uint32_t code = w.size() == 2 ? modeCode(w[1]) : 0;
            if (!code) return fail(k + " needs bold, italic, underline, strike, super, sub or hidden");
            // The bit 0x8000 switches a mode on: bold goes out as 0x8001 for "on" and as 1 for
            // "off".
            put32(&p, k == "on" ? 0x8000 | code : code);
            b.token(modeTokenID, p);
            if (k == "on")
                b.modes |= modeBit(code);
            else
                b.modes &= ~modeBit(code);
        } else if (k == "space") {
            if (!num(1, 0, UINT32_MAX, &a) || !num(2, 0, UINT32_MAX, &c)) return fail("space needs before and after");
            put32(&p, uint32_t(a));
            put32(&p, uint32_t(c));
            b.token(paraSpaceTokenID, p);
        } else if (k == "table" || k == "/table") {
            // A closing line writes the same token as an opening one, but with a cell count of 0.
            size_t n = k == "table" ? w.size() - 1 : 0;
            if (k == "table" && n == 0) return fail("table needs cell widths");
            if (n > 4096) return fail("too many cells");
            put32(&p, uint32_t(n));
            for (size_t i = 0; i < n; ++i) {
                if (!num(i + 1, 0, INT32_MAX, &a)) return fail("cell widths are twips");
                put32(&p, uint32_t(a));
            }
            p.insert(p.end(), 16, 0);
            put32(&p, 0);  // indent
            p.push_back(1);  // border
            // Checked before the depth is lowered, so tableDepth cannot become negative.
            if (k == "/table" && b.tableDepth == 0) return fail("/table without table");
            b.token(rowDefnTokenID, p);
            if (k == "table") {
                ++b.tableDepth;
            } else if (--b.tableDepth == 0) {
                // Only the end of the outermost table closes the chunk; nested tables stay
                // together with the one around them.
                b.close();
            }
        } else if (k == "cell") {
            b.token(nextCellTokenID, {});
        } else if (k == "merge") {
            if (!num(1, 0, UINT32_MAX, &a)) return fail("merge needs a cell count");
            put32(&p, uint32_t(a));
            b.token(cellMergeTokenID, p);
        } else if (k == "page") {
            b.token(pageBreakTokenID, {});
            // Closed after the token is added, so the break belongs to the chunk whose page it
            // ends.
            b.close(true);
        } else if (k == "break") {
            b.token(paraBreakTokenID, {});
            b.close();
        } else if (k == "line") {
            b.token(lineBreakTokenID, {});
        } else if (k == "font") {
            if (!num(1, INT32_MIN, INT32_MAX, &a) || !num(2, INT32_MIN, INT32_MAX, &c)) return fail("font needs an index and a size");
            put32(&p, uint32_t(a));
            put32(&p, uint32_t(c));
            b.token(setFontTokenID, p);
            b.font = int32_t(a);
            b.size = int32_t(c);
        } else if (k == "color" || k == "background") {
            if (w.size() != 2 || w[1].size() != 6 || w[1].find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
                return fail(k + " needs RRGGBB");
            uint32_t rgb = uint32_t(strtoul(w[1].c_str(), nullptr, 16));
            // Swaps red and blue, so that red ends up in the lowest byte: FF8000 becomes 0080FF.
            uint32_t bgr = (rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16;
            p.push_back(k == "color" ? 0 : 1);
            put64(&p, bgr);
            b.token(setColorTokenID, p);
        } else if (k == "link" || k == "linkto" || k == "anchor" || k == "/link") {
            // Kind 0 ends a link, 2 sets an anchor, and 1 starts a link of either form. "link"
            // puts an index into the model's links in ref, "linkto" a bookmark number in target.
            uint8_t kind = k == "/link" ? 0 : k == "anchor" ? 2 : 1;
            uint32_t ref = 0, target = 0;
            if (k == "link") {
                // Links count from 0 and each line adds an entry, even for a repeated address.
                // Bookmarks count from 1, so a target of 0 cannot be mistaken for a bookmark.
                ref = uint32_t(doc->links.size());
                doc->links.push_back(restAfter(line, 0));
            } else if (k == "linkto") {
                target = idOf(&doc->bookmarks, restAfter(line, 0), 1);
            } else if (k == "anchor") {
                ref = idOf(&doc->bookmarks, restAfter(line, 0), 1);
            }
            p.push_back(kind);
            put32(&p, ref);
            p.insert(p.end(), 16, 0);
            put32(&p, target);
            b.token(hotSpotTokenID, p);
        } else if (k == "list" || k == "/list") {
            if (k == "list" && (w.size() != 2 || (w[1] != "bullet" && w[1] != "number")))
                return fail("list needs bullet or number");
            p.push_back(k == "/list" ? 0 : 1);
            // The two bytes tell the three cases apart: 1 1 for bullets, 1 0 for numbers, 0 0 for
            // the end.
            p.push_back(k == "list" && w[1] == "bullet" ? 1 : 0);
            p.insert(p.end(), 4, 0);
            b.token(listingTokenID, p);
        } else if (k == "heading") {
            if (!num(1, 1, 6, &a)) return fail("heading needs a level 1 to 6");
            put32(&p, uint32_t(a));
            b.token(headingTokenID, p);
            // A heading line yields a whole paragraph: heading, character set, text and paragraph
            // break. Unlike a "break" line, it leaves the chunk open.
            std::string t = restAfter(line, 1);
            b.charSetToken();
            std::vector<uint8_t> tp;
            put32(&tp, uint32_t(t.size()));
            tp.insert(tp.end(), t.begin(), t.end());
            b.token(textTokenID, tp);
            b.token(paraBreakTokenID, {});
        } else if (k == "charstyle" || k == "parastyle" || k == "/parastyle") {
            // Style ids count from 1; a character style without a name asks
            // for an id the host has no style of, which ends the current one.
            uint32_t id = 0xFFFFFFFF;
            if (k != "/parastyle") {
                std::string name = restAfter(line, 0);
                if (name.empty() && k == "charstyle") {
                    id = 0x7FFFFFFF;
                } else {
                    size_t i = 0;
                    while (i < doc->styles.size() && doc->styles[i].name != name) ++i;
                    // The first mention of a style adds it under its name alone; later mentions
                    // find it and get the same id.
                    if (i == doc->styles.size()) doc->styles.push_back(DocStyle{name, {}, {}});
                    id = uint32_t(i + 1);
                }
            }
            p.push_back(k == "charstyle" ? 2 : 1);
            put32(&p, id);
            b.token(styleTokenID, p);
        } else if (k == "zone" || k == "/zone") {
            std::string name = k == "zone" ? restAfter(line, 0) : "";
            p.push_back(k == "zone" ? 1 : 0);
            // The end of a zone has the same layout with an empty name: a 0 byte and a length of
            // 0.
            put32(&p, uint32_t(name.size()));
            p.insert(p.end(), name.begin(), name.end());
            b.token(zoneTokenID, p);
        } else if (k == "picture") {
            if (!num(1, 0, INT32_MAX, &a) || !num(2, 0, INT32_MAX, &c)) return fail("picture needs a width and a height");
            std::string path = restAfter(line, 2);
            // A zero byte can get in through \x00. The path ends with a zero byte in the token, so
            // one inside it would cut the path short and shift where width and height are read.
            if (path.empty() || path.find('\0') != std::string::npos) return fail("picture needs a path");
            p.insert(p.end(), path.begin(), path.end());
            p.push_back(0);
            put32(&p, uint32_t(a));
            put32(&p, uint32_t(c));
            b.token(pictureTokenID, p);
        } else if (k == "pagenum" || k == "date") {
            p.push_back(k == "pagenum" ? 3 : 5);
            p.push_back(0);
            b.token(pageObjTokenID, p);
            // The host's own rendering of the field follows the token; single-byte
            // tokens, so that a walk without the handler steps over it.
            b.raw(std::vector<uint8_t>(k == "pagenum" ? 20 : 80, singleByteTokenID));
        } else if (k == "raw") {
            std::string hex;
            // The words are joined before they are split into pairs, so "03 FF" and "03FF" mean
            // the same.
            for (size_t i = 1; i < w.size(); ++i) hex += w[i];
            if (hex.size() % 2 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
                return fail("raw needs hexadecimal bytes");
            std::vector<uint8_t> bytes;
            for (size_t i = 0; i < hex.size(); i += 2) bytes.push_back(uint8_t(strtoul(hex.substr(i, 2).c_str(), nullptr, 16)));
            b.raw(bytes);
        } else if (k == "header" || k == "footer" || k == "footnote") {
            b.openZone(k == "header" ? 1 : k == "footer" ? 2 : 4);
        } else {
            return fail("unknown directive " + k);
        }
        (void)d;
    }
    // The text need not end with a break; whatever is still open becomes the last chunk.
    b.close();
    return true;
}

// Writes each chunk as six 32-bit numbers, 24 bytes in all, followed by its token bytes. The page
// end mark and the line entries are not written, so they do not survive a round trip.
std::string serializeChunks(const std::vector<DocChunk>& chunks) {
    std::string r;
    auto put = [&](uint32_t v) {
        uint8_t b[4];
        cnvPutU32(b, v);
        r.append(reinterpret_cast<char*>(b), 4);
    };
    for (const DocChunk& c : chunks) {
        put(uint32_t(c.bytes.size()));
        put(c.zone);
        put(c.attributes);
        put(uint32_t(c.font));
        put(uint32_t(c.size));
        put(uint32_t(c.align));
        r.append(reinterpret_cast<const char*>(c.bytes.data()), c.bytes.size());
    }
    return r;
}

// The counterpart of serializeChunks. Chunks are appended to the vector without clearing it, and
// those read before a failure stay there. Empty data is valid and adds nothing.
bool parseChunks(const uint8_t* data, size_t size, std::vector<DocChunk>* chunks) {
    size_t pos = 0;
    while (pos < size) {
        if (size - pos < 24) return false;
        const uint8_t* h = data + pos;
        uint32_t n = cnvU32(h);
        // Compared with what is left rather than added to pos, so a huge n cannot overflow; the
        // check above keeps the subtraction from wrapping. With 30 bytes left, n may be 6 at most.
        if (n > size - pos - 24) return false;
        DocChunk c;
        c.zone = cnvU32(h + 4);
        c.attributes = cnvU32(h + 8);
        c.font = cnvI32(h + 12);
        c.size = cnvI32(h + 16);
        c.align = cnvI32(h + 20);
        c.bytes.assign(h + 24, h + 24 + n);
        chunks->push_back(std::move(c));
        pos += 24 + size_t(n);
    }
    return true;
}

}  // namespace filterhost
