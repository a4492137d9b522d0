// The message rendered as HTML or RTF: a header block in the body's form,
// then the HTML body (inline-image links resolved) or the decompressed RTF.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/i18n.h"
#include "common/markup/markup_escape.h"
#include "mail/render/attachment_names.h"
#include "mail/render/lzfu.h"
#include "mail/render/render.h"
#include "mail/render/writer.h"
#include "mail/subfiles/metadata.h"
#include "mail/subfiles/names.h"
#include "mail/tnef/text_convert.h"
#include "mail/tnef/input.h"
#include "mail/tnef/tnef.h"

namespace wrapsack {
namespace {

// Closes the elements htmlHeader opens, so that the header block ends before the body's own markup
// begins.
constexpr char kHtmlClose[] = "</font></p>\r\n</body>\r\n</html>\r\n";
constexpr char kRtfFont[] = "Arial Unicode MS";
constexpr char kAsIsLine[] = "don't need to decompress RTF, dump as is";
// Lines are gathered and written once the buffer passes this.
constexpr size_t kFlushAt = 3995;

// Null stands for "no such entry", whether the table is absent or shorter than the index; hasText,
// dateText and the importance checks all accept it.
const MetadataValue* entry(const TnefContext* c, int index) {
    return c->defaultMetadata && index < c->defaultMetadataCount ? c->defaultMetadata[index] : nullptr;
}

bool hasText(const MetadataValue* v) {
    return v && v->bPresent && v->pValue && (v->nType == RQMETA_STRING8 || v->nType == RQMETA_STRING16);
}


// Values other than 0 and 2, out-of-range ones included, read as Normal.
std::string importanceWord(int32_t n) { return n == 0 ? "Low" : n == 2 ? "High" : "Normal"; }

// An empty result means there is no usable date, and both header writers then leave out the Sent
// line. The value is copied out with memcpy because pValue need not be aligned for a 64-bit read.
std::string dateText(const MetadataValue* v) {
    if (!v || !v->bPresent || v->nType != RQMETA_TIME || !v->pValue) return "";
    uint64_t t;
    memcpy(&t, v->pValue, 8);
    char date[64];
    tnefConvertFileTimeToString(&t, date);
    return date;
}

// Markup characters of 8-bit text as references, through the services.
std::string escapeHtml(TnefContext* c, uint32_t M, const uint8_t* p, size_t n) {
    tag_TPZAPIServices* s = c->services;
    std::string in(reinterpret_cast<const char*>(p), n);
    if (s->fpEscapeMarkup) {
        // The services object is shared, so its output charset is switched to M for this one call
        // and put back before the result is looked at.
        uint32_t saved = s->nOutCharSet;
        s->nOutCharSet = M;
        tag_RQ_I18NSTR src{in.data(), int32_t(in.size()), 0};
        tag_RQ_I18NSTR out{nullptr, 0, 0};  // the service allocates a block of the size it needs
        int ok = s->fpEscapeMarkup(s, &src, &out, 0);
        s->nOutCharSet = saved;
        if (ok && out.pcString) {
            std::string r(out.pcString, size_t(std::max(out.nLength, 0)));
            Heap::services(s).free(out.pcString);
            return r;
        }
    }
    // Without the service: the markup library's references.
    std::string r;
    // Also reached when the service is there but reports failure or gives no string. It works byte
    // by byte and knows nothing of the charset.
    for (char ch : in) {
        const char* ref = xmlMarkupReference(uint8_t(ch));
        if (ref) r += ref;
        else r.push_back(ch);
    }
    return r;
}

// Writes UTF-16 as one decimal reference per unit, so the bytes 41 00 become &#65;. The result is
// plain ASCII: it needs no markup escaping and reads the same whatever charset the page declares.
// An odd last byte is ignored.
std::string numericReferences(const uint8_t* p, size_t n) {
    std::string r;
    char b[16];
    for (size_t i = 0; i + 1 < n; i += 2) {
        snprintf(b, sizeof b, "&#%u;", unsigned(le16(p + i)));
        r += b;
    }
    return r;
}

// The gathered output of the header block.
class Lines {
public:
    explicit Lines(_GFTPIOobj64* out) : w_(out) {}
    // The destructor writes what is left, so text added last reaches the output when the object
    // goes out of scope, not before.
    ~Lines() { flush(); }
    void add(const std::string& s) {
        buf_ += s;
        if (buf_.size() > kFlushAt) flush();
    }
    void flush() {
        w_.text(buf_);
        buf_.clear();
    }

private:
    Writer w_;
    std::string buf_;
};

// ---- HTML -----------------------------------------------------------------

void htmlValue(TnefContext* c, uint32_t M, int index, Lines* out) {
    // A missing or non-text entry gives no line at all, not an empty label.
    const MetadataValue* v = entry(c, index);
    if (!hasText(v)) return;
    const auto* p = static_cast<const uint8_t*>(v->pValue);
    std::string line = std::string("<b>") + defaultMetadataLabel(index) + ": </b>";
    if (v->nType == RQMETA_STRING16) {
        line += numericReferences(p, trimmedLength(p, v->nLength, true));
    } else {
        line += escapeHtml(c, M, p, trimmedLength(p, v->nLength, false));
    }
    out->add(line + "<br>\r\n");
}

void htmlHeader(TnefContext* c, TnefAttachment* m, Lines* out) {
    uint32_t M = m->charset;
    // The declared charset prefers the code page's, while the values below are escaped in M, the
    // message's own charset.
    uint32_t cs = m->codePageCharset ? m->codePageCharset : m->charset;
    // Zero, Unicode and numbers past the last known charset get no name; the meta element is then
    // written without a charset.
    const char* name = cs && cs != RQCS_UNICODE && cs <= RQCS_LAST ? rqCharSetName(cs) : nullptr;
    if (name && *name) {
        out->add(std::string("<html>\r\n<head><meta http-equiv=\"content-type\" content=\"text/html; charset=") + name +
                 "\" /></head>\r\n<body>\r\n<p><font face=\"Arial Unicode MS\" size=2>\r\n");
    } else {
        out->add("<html>\r\n<head><meta http-equiv=\"content-type\" content=\"text/html\" /></head>\r\n<body>\r\n<p><font "
                 "face=\"Arial Unicode MS\" size=2>\r\n");
    }
    htmlValue(c, M, META_FROM, out);
    std::string date = dateText(entry(c, META_SENT));
    if (!date.empty()) out->add("<b>Sent: </b>" + escapeHtml(c, M, reinterpret_cast<const uint8_t*>(date.data()), date.size()) + "<br>\r\n");
    // Relies on the META_ values from META_TO to META_SUBJECT being consecutive and in display
    // order; renumbering them changes the header.
    for (int i = META_TO; i <= META_SUBJECT; ++i) htmlValue(c, M, i, out);
    const MetadataValue* imp = entry(c, META_PRIORITY);
    if (imp && imp->bPresent && imp->nType == RQMETA_INT32) {
        out->add("<b>Importance: </b>" + importanceWord(int32_t(imp->nValue)) + "<br>\r\n" +
                 (c->recordCount < 2 ? kHtmlClose : ""));
    }
    Heap heap = Heap::services(c->services);
    // The list starts at record 1, so with fewer than two records there is no Attachments line.
    for (int32_t i = 1; i < c->recordCount; ++i) {
        TnefAttachment* r = tnefRecord(c, i);
        bool wide = false;
        // The record's name stands in for a missing title. If both are null, listedName goes on to
        // the property block and finally to rqN.tmp.
        const std::string name = listedName(
            c, heap, r, i, r->title ? r->title : r->name,
            [](const uint8_t* p, size_t n) { return numericReferences(p, n); },
            [&](const uint8_t* p, size_t n) { return escapeHtml(c, M, p, n); }, &wide);
        // The separator depends on the form of the name that follows it, which is why the name is
        // worked out first.
        if (i == 1) out->add("<b>Attachments: </b>");
        else out->add(wide ? "<b>; </b>" : "; ");
        out->add(name);
    }
    out->add(kHtmlClose);
}

// Reads a variable-length property whole from the container.
bool readProperty(TnefContext* c, TnefAttachment* m, uint32_t tag, std::vector<uint8_t>* out) {
    // A nonzero result from the lookup means the property was not found.
    VarLenPos v{};
    if (tnefGetOneVarLenMAPIPropPos(m, tag, &v) || v.length == 0) return false;
    // The length comes from the file, so it is cut to the bytes left in the container before
    // memory is set aside for it.
    int64_t n = std::min<int64_t>(v.length, bytesLeft(c, v.position));
    out->resize(size_t(n));
    int64_t got = readAt(c, v.position, out->data(), n);
    // A short read shrinks the buffer to what arrived, and a negative result empties it, which the
    // caller sees as false.
    out->resize(size_t(std::max<int64_t>(got, 0)));
    return !out->empty();
}

void htmlBody(TnefContext* c, TnefAttachment* m, _GFTPIOobj64* output) {
    VarLenPos v{};
    // The 8-bit HTML property wins if it exists and is not empty; otherwise the binary one is
    // tried.
    uint32_t tag = (!tnefGetOneVarLenMAPIPropPos(m, PR_BODY_HTML_A, &v) && v.length > 0) ? PR_BODY_HTML_A : PR_BODY_HTML_BIN;
    // With the lowest bit of inlineImages clear, no links need changing, so the body is streamed
    // from the container without being held in memory.
    if (!(c->inlineImages & 1)) {
        // The position is looked up again because tag may now name the binary property, which v
        // does not describe.
        if (tnefGetOneVarLenMAPIPropPos(m, tag, &v) || v.length == 0 || !seekTo(c->input, v.position)) return;
        int64_t copied = 0;
        copyStream(c->input, output, std::min<int64_t>(v.length, bytesLeft(c, v.position)), &copied);
        return;
    }
    std::vector<uint8_t> html;
    if (readProperty(c, m, tag, &html))
        tnefResolveImgLink(c, output, reinterpret_cast<const char*>(html.data()), int32_t(html.size()));
}

// ---- RTF ------------------------------------------------------------------

struct RtfTable {
    // One row ties a charset number to the \ansicpg and \fcharset values of the RTF header:
    // charset 1 gives \ansicpg932 and \fcharset128.
    uint32_t charset, codePage, fontCharset;
};
const RtfTable kRtfTable[] = {{1, 932, 128},  {2, 936, 134},  {3, 950, 136},  {4, 949, 129},  {5, 1250, 238},
                              {6, 1251, 204}, {8, 1253, 161}, {9, 1254, 162}, {10, 1255, 177}, {11, 1256, 178},
                              {12, 1257, 186}, {13, 1258, 163}, {41, 874, 222}};

RtfTable rtfCodes(uint32_t E) {
    for (const RtfTable& t : kRtfTable)
        if (t.charset == E) return t;
    // Charsets without a row, such as 7, fall back to code page 1252 and font charset 0.
    return {E, 1252, 0};
}

void rtfByte(std::string* out, uint8_t b) {
    if (b == '\\' || b == '{' || b == '}') out->push_back('\\');
    out->push_back(char(b));
}

std::string hex2(uint8_t b) {
    char t[8];
    snprintf(t, sizeof t, "\\'%.2x", b);
    return t;
}

// The text of a value in RTF: UTF-16 units one by one into E, 8-bit bytes as
// they are (double-byte characters as hex escapes); \ { } escaped.
std::string rtfText(TnefContext* c, uint32_t E, const uint8_t* p, size_t n, bool wideText, bool* ucGiven) {
    tag_TPZAPIServices* s = c->services;
    std::string out;
    if (wideText) {
        for (size_t i = 0; i + 1 < n; i += 2) {
            uint16_t u = le16(p + i);
            std::string bytes;
            // A unit that cannot be converted is dropped and the rest of the text goes on.
            if (!unitToX(s, u, E, &bytes)) continue;
            uint8_t b = uint8_t(bytes[0]);
            // Two bytes are required as well as a lead byte, since bytes[1] is read below.
            bool lead = s->fpIsLeadByte && s->fpIsLeadByte(s, b, E) && bytes.size() >= 2;
            char t[48];
            if (!lead) {
                if (bytes == "?") {
                    snprintf(t, sizeof t, "%s\\u%d ? ", *ucGiven ? "" : "\\uc2", int(int16_t(u)));
                    *ucGiven = true;
                    out += t;
                } else {
                    rtfByte(&out, b);
                }
            } else {
                snprintf(t, sizeof t, "%s\\u%d", *ucGiven ? "" : "\\uc2", int(int16_t(u)));
                *ucGiven = true;
                out += t + hex2(b) + hex2(uint8_t(bytes[1]));
            }
        }
        return out;
    }
    for (size_t i = 0; i < n; ++i) {
        uint8_t b = p[i];
        // A lead byte at the very end has no partner and is written as a single byte.
        if (i + 1 < n && s->fpIsLeadByte && s->fpIsLeadByte(s, b, E)) {
            out += hex2(b) + hex2(p[i + 1]);
            ++i;
        } else {
            rtfByte(&out, b);
        }
    }
    return out;
}

void rtfValue(TnefContext* c, uint32_t E, int index, Lines* out) {
    const MetadataValue* v = entry(c, index);
    if (!hasText(v)) return;
    const auto* p = static_cast<const uint8_t*>(v->pValue);
    bool wideText = v->nType == RQMETA_STRING16;
    size_t n = trimmedLength(p, v->nLength, wideText);
    // An empty UTF-16 value drops the whole line, while an empty 8-bit one still shows its label.
    if (wideText && n == 0) return;
    bool uc = false;
    out->add(std::string("\\b ") + defaultMetadataLabel(index) + ": \\b0 " + rtfText(c, E, p, n, wideText, &uc) + "\\par ");
}

void rtfHeader(TnefContext* c, TnefAttachment* m, Lines* out) {
    uint32_t M = m->charset;
    // RTF needs a concrete code page, so an unset or Unicode charset is replaced by the services'
    // default, and the values are converted to that same E.
    uint32_t E = (M == 0 || M == RQCS_UNICODE) ? defaultOutputCharset(c->services) : M;
    RtfTable t = rtfCodes(E);
    char head[160];
    // The outer { opened here is not closed in this function: rtfBody either continues inside the
    // group or closes it.
    snprintf(head, sizeof head, "{\\rtf1\\ansi\\ansicpg%u\\deff0 {\\fonttbl{\\f0\\fcharset%u %s;}}\\f0\\fs20", t.codePage,
             t.fontCharset, kRtfFont);
    out->add(head);
    rtfValue(c, E, META_FROM, out);
    std::string date = dateText(entry(c, META_SENT));
    if (!date.empty()) out->add("\\b Sent: \\b0 " + date + "\\par ");
    for (int i = META_TO; i <= META_SUBJECT; ++i) rtfValue(c, E, i, out);
    const MetadataValue* imp = entry(c, META_PRIORITY);
    if (imp && imp->bPresent && imp->nType == RQMETA_INT32)
        out->add("\\b Importance: \\b0 " + importanceWord(int32_t(imp->nValue)) + (c->recordCount < 2 ? "\\par\\par" : "\\par"));
    Heap heap = Heap::services(c->services);
    bool uc = false;
    for (int32_t i = 1; i < c->recordCount; ++i) {
        TnefAttachment* r = tnefRecord(c, i);
        out->add(i == 1 ? "\\b Attachments: \\b0 " : "; ");
        bool wide = false;
        out->add(listedName(
            c, heap, r, i, r->title, [&](const uint8_t* p, size_t n) { return rtfText(c, E, p, n, true, &uc); },
            [&](const uint8_t* p, size_t n) { return rtfText(c, E, p, n, false, &uc); }, &wide));
    }
    out->add("\\par \\par ");
}

void rtfBody(TnefContext* c, TnefAttachment* m, _GFTPIOobj64* output, bool headerWritten) {
    std::vector<uint8_t> packed, rtf;
    bool any = readProperty(c, m, PR_RTF_COMPRESSED, &packed);
    // A body that is not compressed is used as it is, with a note on the
    // standard error: the standard output is the host's listing (JSON among
    // its forms), which a line of ours would break.
    if (any && decompressRtf(packed.data(), packed.size(), &rtf) != RtfForm::Decompressed)
        fprintf(stderr, "%s\n", kAsIsLine);
    // Decides whether the body is an RTF document of its own, by its first six bytes in either
    // letter case. A missing body leaves rtf empty, which is not one.
    bool continues = rtf.size() >= 6 && strncasecmp(reinterpret_cast<const char*>(rtf.data()), "{\\rtf1", 6) == 0;
    Writer w(output);
    // Without a tell function the position counts as 0, and the body is then written whole, inside
    // the header's group if there is one.
    int64_t at = output->qnTellFunc ? output->qnTellFunc(output) : 0;
    if (at != 0 && continues) {
        // The body goes on in the group the header block opened.
        w.bytes(rtf.data() + 1, rtf.size() - 1);
    } else {
        w.bytes(rtf.data(), rtf.size());
        // A body that does not continue the header's group leaves it open: close it.
        if (headerWritten) w.text("}");
    }
}

}  // namespace

// Writes the header block unless bodyOnly is set, then the body. A format other than RENDER_HTML
// is treated as RTF, and a message without a body still returns MAIL_OK.
uint32_t tnefSaveMsgAsHTMLRTF(TnefContext* c, TnefAttachment* m, int32_t format, _GFTPIOobj64* output) {
    {
        // The inner scope matters: leaving it flushes the header before the body is written.
        // Otherwise the header would land after the body, and rtfBody would find the output
        // position still at 0.
        Lines lines(output);
        if (!c->bodyOnly) {
            if (format == RENDER_HTML) htmlHeader(c, m, &lines);
            else rtfHeader(c, m, &lines);
        }
    }
    if (format == RENDER_HTML) htmlBody(c, m, output);
    else rtfBody(c, m, output, !c->bodyOnly);
    return MAIL_OK;
}

// Copies the HTML while replacing cid: image sources with the names of the extracted files. Text
// is written lazily: copied marks how far the input has gone out, and it moves on only when a link
// is replaced. With an inline image of content id a1 named pic.png, <img src="cid:a1"> becomes
// <img src="./pic.png">.
uint32_t tnefResolveImgLink(TnefContext* c, _GFTPIOobj64* output, const char* html, int32_t length) {
    Writer w(output);
    if (!html || length <= 0) return 0;
    size_t n = size_t(length), copied = 0;
    // Compares without regard to case and checks the bounds first, because the HTML is given by
    // length and need not end in a null.
    auto ieq = [&](size_t at, const char* s) {
        size_t k = strlen(s);
        return at + k <= n && strncasecmp(html + at, s, k) == 0;
    };
    for (size_t i = 0; i < n; ++i) {
        if (html[i] != '<' || i + 4 >= n || !ieq(i, "<IMG")) continue;
        const char* gt = static_cast<const char*>(memchr(html + i, '>', n - i));
        // An unclosed tag ends the search; the final write still copies it and the rest.
        if (!gt) break;
        size_t end = size_t(gt - html);
        size_t src = std::string::npos;
        for (size_t k = i; k + 4 <= end; ++k)
            if (ieq(k, "src=")) {
                src = k + 4;
                break;
            }
        if (src == std::string::npos) continue;
        // The quote is optional. It stays in the copied part, as src now points past it.
        if (src < end && html[src] == '"') ++src;
        if (!ieq(src, "cid:")) continue;
        size_t idStart = src + 4, idEnd = idStart;
        while (idEnd < end && html[idEnd] != '"' && html[idEnd] != ' ') ++idEnd;
        // The id runs to a quote, a space or the end of the tag, and must match a record's
        // contentId exactly, case included.
        std::string id(html + idStart, idEnd - idStart);
        for (int32_t r = 1; r < c->recordCount; ++r) {
            TnefAttachment* a = tnefRecord(c, r);
            if (a->kind != ATTACH_INLINE_IMAGE || !a->contentId || id != a->contentId) continue;
            // Called before the name is used, so the link follows the sub-file's name. If no name
            // comes back, the original link stays.
            if (tnefGetSubfileName(c, a, r) != MAIL_OK || !a->name) break;
            w.bytes(html + copied, src - copied);
            // The record's name is a plain file name already; in the attribute
            // its markup characters become references.
            w.text("./" + escapeHtml(c, tnefRecord(c, 0)->charset, reinterpret_cast<const uint8_t*>(a->name), strlen(a->name)));
            copied = idEnd;
            break;
        }
        // Resumes after the tag's >, so at most one source is replaced per tag.
        i = end;
    }
    // Writes the tail after the last replaced link, or the whole HTML if none was replaced.
    w.bytes(html + copied, n - copied);
    return 0;
}

}  // namespace wrapsack
