// Stand-in for the outside EML reader the mail container reader loads by
// name: a MIME message opened with GMime and presented through the
// container-reader interface. Sub-file 0 is the message (extracted with flag
// value 2: its body text); then every leaf part and nested message in order.
#include <gmime/gmime.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/cnv_interface.h"
#include "common/container_reader.h"
#include "common/i18n.h"
#include "platform/mimesack/header_text.h"

namespace {

constexpr uint32_t kOk = 0, kNoMemory = 2, kMalformed = 4, kStream = 16, kNotFound = 20, kBadArgument = 34;
constexpr uint32_t kFlagBody = 2;
constexpr int64_t kMaxMessage = int64_t(1) << 30;

struct Part {
    GMimeObject* object = nullptr;  // null for the message itself
    std::string name;
    uint32_t kind = RQSUBFILE_MESSAGE;
    std::vector<uint8_t> data;  // decoded content
    uint32_t error = 0;         // kMalformed when the part is cut short
    uint32_t flags = 0;         // RQSUBFILE_FLAG_UNFINISHED when the message ends before the part's end shows
};

struct MimeReader {
    std::vector<uint8_t> bytes;
    size_t tokenAt = 0;        // how much of the body the token reader has given
    uint32_t bodyCharSet = 0;  // the body part's character set, 0 when unknown
    bool crlf = false;         // the message's lines end in CR LF
    GMimeMessage* message = nullptr;
    std::vector<Part> parts;
    bool lostPart = false;  // parts holds one the message cuts before anything of it came
    ~MimeReader() {
        if (message) g_object_unref(message);
    }
};

std::vector<uint8_t> drain(GMimeStream* mem) {
    GByteArray* a = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(mem));
    std::vector<uint8_t> out;
    if (a && a->len) out.assign(a->data, a->data + a->len);
    return out;
}

// Where a leaf's raw content ends in `source`: the line break before the next "--" line belongs to that delimiter, CR LF or
// LF alone. GMime takes the break to be as long as the one after the
// multipart's first delimiter, so a message whose lines end now in CR LF,
// now in LF (a body saved on Unix under headers written for the wire) lost
// the content's last byte before an LF, or kept a CR before a CR LF.
gint64 contentEnd(const std::vector<uint8_t>& source, gint64 start, gint64 end) {
    if (end < start || end >= gint64(source.size())) return end;
    const size_t e = size_t(end);
    // The delimiter line GMime stopped before: its "--" within three bytes.
    size_t d = e + 1;
    while (d <= e + 3 && d + 1 < source.size() && !(source[d - 1] == '\n' && source[d] == '-' && source[d + 1] == '-')) ++d;
    if (d > e + 3 || d + 1 >= source.size()) return end;
    size_t fixed = d - 1;
    if (fixed > size_t(start) && source[fixed - 1] == '\r') --fixed;
    return fixed < size_t(start) ? end : gint64(fixed);
}

// The "=" a base64 body whose last group its writer left unpadded lacks
// (GMime drops the bytes of such a group): none when the body holds any.
std::string missingPadding(const std::vector<uint8_t>& source, gint64 start, gint64 end) {
    if (start < 0 || end < start || end > gint64(source.size())) return "";
    size_t digits = 0;
    for (gint64 i = start; i < end; ++i) {
        const uint8_t c = source[size_t(i)];
        if (c == '=') return "";
        if (g_ascii_isalnum(c) || c == '+' || c == '/') ++digits;
    }
    return digits % 4 == 2 ? "==" : digits % 4 == 3 ? "=" : "";
}

// Sets every leaf's raw content, in attached messages too, to end where its
// delimiter begins in `source`, the message GMime parsed (the leaves' content
// streams are stretches of it), and pads a base64 body left unpadded.
void mendContentEnds(GMimeObject* top, const std::vector<uint8_t>& source) {
    std::vector<GMimeObject*> pending{top};
    while (!pending.empty()) {
        GMimeObject* o = pending.back();
        pending.pop_back();
        if (!o) continue;
        if (GMIME_IS_MULTIPART(o)) {
            GMimeMultipart* m = GMIME_MULTIPART(o);
            for (int i = 0, n = g_mime_multipart_get_count(m); i < n; ++i) pending.push_back(g_mime_multipart_get_part(m, i));
            continue;
        }
        if (GMIME_IS_MESSAGE_PART(o)) {
            GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(o));
            if (inner) pending.push_back(g_mime_message_get_mime_part(inner));
            continue;
        }
        if (!GMIME_IS_PART(o)) continue;
        GMimeDataWrapper* w = g_mime_part_get_content(GMIME_PART(o));
        GMimeStream* raw = w ? g_mime_data_wrapper_get_stream(w) : nullptr;
        if (!raw || !raw->super_stream) continue;
        const gint64 end = contentEnd(source, raw->bound_start, raw->bound_end);
        const GMimeContentEncoding encoding = g_mime_data_wrapper_get_encoding(w);
        const std::string padding =
            encoding == GMIME_CONTENT_ENCODING_BASE64 ? missingPadding(source, raw->bound_start, end) : "";
        if (end == raw->bound_end && padding.empty()) continue;
        GMimeStream* whole;
        if (padding.empty()) {
            whole = g_mime_stream_substream(raw->super_stream, raw->bound_start, end);
        } else {
            whole = g_mime_stream_mem_new();
            g_mime_stream_write(whole, reinterpret_cast<const char*>(source.data() + raw->bound_start),
                                size_t(end - raw->bound_start));
            g_mime_stream_write_string(whole, padding.c_str());
            g_mime_stream_reset(whole);
        }
        GMimeDataWrapper* mended = g_mime_data_wrapper_new_with_stream(whole, encoding);
        g_mime_part_set_content(GMIME_PART(o), mended);
        g_object_unref(mended);
        g_object_unref(whole);
    }
}

// A part's decoded bytes; an attached message as it stands in the message,
// its lines ending as the message's do (GMime writes LF unless told).
std::vector<uint8_t> decodedContent(GMimeObject* o, bool crlf = false) {
    GMimeStream* mem = g_mime_stream_mem_new();
    if (GMIME_IS_PART(o)) {
        GMimeDataWrapper* w = g_mime_part_get_content(GMIME_PART(o));
        if (w) g_mime_data_wrapper_write_to_stream(w, mem);
    } else if (GMIME_IS_MESSAGE_PART(o)) {
        GMimeMessage* m = g_mime_message_part_get_message(GMIME_MESSAGE_PART(o));
        if (m) {
            GMimeFormatOptions* format = g_mime_format_options_new();
            g_mime_format_options_set_newline_format(format, crlf ? GMIME_NEWLINE_FORMAT_DOS : GMIME_NEWLINE_FORMAT_UNIX);
            g_mime_object_write_to_stream(GMIME_OBJECT(m), format, mem);
            g_mime_format_options_free(format);
        }
    }
    std::vector<uint8_t> out = drain(mem);
    g_object_unref(mem);
    return out;
}

bool isAttachment(GMimeObject* o) {
    GMimeContentDisposition* d = g_mime_object_get_content_disposition(o);
    return d && g_mime_content_disposition_is_attachment(d);
}

// The stretch of the message a leaf's raw content takes, before it is mended;
// false when GMime keeps the content elsewhere.
bool rawBounds(GMimeObject* leaf, gint64* start, gint64* end) {
    GMimeDataWrapper* w = GMIME_IS_PART(leaf) ? g_mime_part_get_content(GMIME_PART(leaf)) : nullptr;
    GMimeStream* raw = w ? g_mime_data_wrapper_get_stream(w) : nullptr;
    if (!raw || !raw->super_stream) return false;
    *start = raw->bound_start;
    *end = raw->bound_end;
    return true;
}

// Where the last "--boundary" line of the message's bytes starts (the
// boundary at the start of a line, then blanks or the line's end, or the end
// of the bytes); npos when none.
size_t lastDelimiter(const std::vector<uint8_t>& bytes, const char* boundary) {
    if (!boundary || !*boundary) return std::string::npos;
    const std::string delimiter = std::string("--") + boundary;
    auto end = bytes.end();
    while (true) {
        auto at = std::find_end(bytes.begin(), end, delimiter.begin(), delimiter.end());
        if (at == end) return std::string::npos;
        auto after = at + std::ptrdiff_t(delimiter.size());
        while (after != bytes.end() && (*after == ' ' || *after == '\t')) ++after;
        const bool lineStart = at == bytes.begin() || at[-1] == '\n';
        if (lineStart && (after == bytes.end() || *after == '\r' || *after == '\n')) return size_t(at - bytes.begin());
        end = at + std::ptrdiff_t(delimiter.size()) - 1;
    }
}

// True when the message ends inside the header of the part after the last
// "--boundary" line of its bytes: no empty line follows that line.
bool headerCut(const std::vector<uint8_t>& bytes, const char* boundary) {
    const size_t delimiter = lastDelimiter(bytes, boundary);
    if (delimiter == std::string::npos) return false;
    auto at = bytes.begin() + std::ptrdiff_t(delimiter);
    auto line = std::find(at, bytes.end(), uint8_t('\n'));
    if (line == bytes.end()) return true;
    for (auto i = line; i != bytes.end(); ++i) {
        if (*i != '\n') continue;
        auto next = i + 1;
        if (next != bytes.end() && *next == '\r') ++next;
        if (next == bytes.end()) return true;
        if (*next == '\n') return false;
    }
    return true;
}

// How the last part of a multipart whose closing boundary never came ends.
// It is cut short when it is base64 (the message ends inside it) or when the
// message ends inside its header. (Mailers that leave out a closing boundary
// after text parts are common enough that a text part there is taken as
// whole.) When a delimiter follows its content, it is whole, and the part
// that delimiter starts is the one the message cuts: GMime keeps none of a
// part whose header ends inside a field's name.
enum class LastPart { Whole, Cut, NextCut };

LastPart lastPartEnd(GMimeObject* parent, GMimeObject* part, const std::vector<uint8_t>& bytes) {
    if (!parent || !GMIME_IS_MULTIPART(parent) || !GMIME_IS_PART(part)) return LastPart::Whole;
    GMimeMultipart* m = GMIME_MULTIPART(parent);
    const int n = g_mime_multipart_get_count(m);
    if (m->write_end_boundary || n == 0 || g_mime_multipart_get_part(m, n - 1) != part) return LastPart::Whole;
    const char* boundary = g_mime_multipart_get_boundary(m);
    const size_t delimiter = lastDelimiter(bytes, boundary);
    gint64 start = 0, end = 0;
    if (delimiter != std::string::npos && rawBounds(part, &start, &end) && gint64(delimiter) >= end)
        return LastPart::NextCut;
    return g_mime_part_get_content_encoding(GMIME_PART(part)) == GMIME_CONTENT_ENCODING_BASE64 ||
                   headerCut(bytes, boundary)
               ? LastPart::Cut
               : LastPart::Whole;
}

// True when the leaf's encoded content shows that it ends early: base64
// with a lone digit after its last whole quantum (never written so), or with
// two or three there when the message also ends inside that line (a writer
// that leaves the padding out still ends its line); uuencoded data without
// its "end" line.
bool encodingEndsEarly(GMimeObject* leaf, const std::vector<uint8_t>& source, bool midLine) {
    gint64 start = 0, end = 0;
    if (!GMIME_IS_PART(leaf) || !rawBounds(leaf, &start, &end) || start < 0 || end < start ||
        end > gint64(source.size()))
        return false;
    const GMimeContentEncoding encoding = g_mime_part_get_content_encoding(GMIME_PART(leaf));
    if (encoding == GMIME_CONTENT_ENCODING_BASE64) {
        size_t digits = 0;
        for (gint64 i = start; i < end; ++i) {
            const uint8_t c = source[size_t(i)];
            if (c == '=') return false;
            if (g_ascii_isalnum(c) || c == '+' || c == '/') ++digits;
        }
        return digits % 4 == 1 || (midLine && digits % 4 != 0);
    }
    if (encoding == GMIME_CONTENT_ENCODING_UUENCODE) {
        for (gint64 line = start; line < end;) {
            gint64 next = line;
            while (next < end && source[size_t(next)] != '\n') ++next;
            gint64 text = next;
            while (text > line && (source[size_t(text - 1)] == '\r' || source[size_t(text - 1)] == ' ')) --text;
            if (text - line == 3 && memcmp(source.data() + line, "end", 3) == 0) return false;
            line = next + 1;
        }
        return true;
    }
    return false;
}

// Where the message's last byte lies: the sub-file whose data holds it (null:
// the message itself), and whether the structure around it is still open
// there: a multipart whose closing delimiter never came, a header that no
// empty line ended (its part has no content, and GMime ends it at the end).
struct EndOfData {
    GMimeObject* holder = nullptr;
    bool open = false;
    bool encodingCut = false;  // the holder's encoding shows that it ends early
};

EndOfData endOfData(GMimeMessage* message, const std::vector<uint8_t>& source, bool midLine) {
    EndOfData e;
    GMimeObject* o = g_mime_message_get_mime_part(message);
    if (!o) {
        e.open = true;
        return e;
    }
    while (true) {
        if (GMIME_IS_MULTIPART(o)) {
            GMimeMultipart* m = GMIME_MULTIPART(o);
            // After its closing delimiter the end lies in what encloses it.
            // (One without a boundary, its header cut before it, has none.)
            if (m->write_end_boundary && g_mime_object_get_content_type_parameter(o, "boundary")) return e;
            e.open = true;
            const int n = g_mime_multipart_get_count(m);
            if (n == 0) return e;
            o = g_mime_multipart_get_part(m, n - 1);
        } else if (GMIME_IS_MESSAGE_PART(o)) {
            // An attached message is one sub-file, all of it.
            if (!e.holder) e.holder = o;
            GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(o));
            o = inner ? g_mime_message_get_mime_part(inner) : nullptr;
            if (!o) {
                e.open = true;
                return e;
            }
        } else {
            if (!e.holder) e.holder = o;
            gint64 start = 0, end = 0;
            if (GMIME_IS_PART(o) && rawBounds(o, &start, &end) && start == end && end == gint64(source.size()))
                e.open = true;
            if (e.holder == o) e.encodingCut = encodingEndsEarly(o, source, midLine);
            return e;
        }
    }
}

// A message cut short shows it where its data ends inside a line while the
// structure around that end is still open, or where the encoding of the part
// at the end shows it (see encodingEndsEarly). A part there of which nothing
// came (a header the cut ends, a multipart cut before its first part) is cut
// short (kMalformed: not given as whole); one that holds something is given
// with RQSUBFILE_FLAG_UNFINISHED. A message that ends at a line break there
// is taken as whole: writers that leave out a closing delimiter, or write a
// header without a body and the empty line, are common enough.
void markEndOfData(MimeReader* r, const EndOfData& e, bool midLine) {
    if ((!(e.open && midLine) && !e.encodingCut) || r->lostPart) return;
    size_t at = 0;
    for (size_t i = 1; i < r->parts.size() && e.holder; ++i)
        if (r->parts[i].object == e.holder) at = i;
    Part& p = r->parts[at];
    if (p.error) return;
    // The message itself is empty without a part when the cut took all of its body.
    const bool nothing = at == 0 ? r->parts.size() == 1 && p.data.empty() : p.data.empty();
    if (nothing) p.error = kMalformed;
    else p.flags |= RQSUBFILE_FLAG_UNFINISHED;
}

// The raw value of a header of the part, as it was written.
std::string rawHeader(GMimeObject* part, const char* name) {
    GMimeHeaderList* list = g_mime_object_get_header_list(part);
    GMimeHeader* h = list ? g_mime_header_list_get_header(list, name) : nullptr;
    const char* v = h ? g_mime_header_get_raw_value(h) : nullptr;
    return v ? v : "";
}

// The part's file name decoded from its encoded words one word at a time,
// from the parameter GMime takes it from: the disposition's filename, else
// the content type's name. False when that parameter holds no encoded word
// (or GMime took the name from its RFC 2231 form).
bool wordByWordName(GMimeObject* part, std::string* name) {
    std::string value;
    GMimeContentDisposition* d = g_mime_object_get_content_disposition(part);
    GMimeContentType* ct = g_mime_object_get_content_type(part);
    GMimeParam* inDisposition =
        d ? g_mime_param_list_get_parameter(g_mime_content_disposition_get_parameters(d), "filename") : nullptr;
    GMimeParam* used = inDisposition ? inDisposition
                       : ct          ? g_mime_param_list_get_parameter(g_mime_content_type_get_parameters(ct), "name")
                                     : nullptr;
    if (!used || g_mime_param_get_encoding_method(used) == GMIME_PARAM_ENCODING_METHOD_RFC2231) return false;
    const std::string header = rawHeader(part, inDisposition ? "Content-Disposition" : "Content-Type");
    return mimesack::rawParameter(header, inDisposition ? "filename" : "name", &value) &&
           mimesack::decodeEncodedWords(value, name);
}

void collect(GMimeObject* parent, GMimeObject* part, gpointer user) {
    auto* r = static_cast<MimeReader*>(user);
    if (GMIME_IS_MULTIPART(part)) return;
    Part p;
    p.object = part;
    const char* fn = GMIME_IS_PART(part) ? g_mime_part_get_filename(GMIME_PART(part)) : nullptr;
    // An attached message is named by its disposition as a leaf part is.
    if (!fn) fn = g_mime_object_get_content_disposition_parameter(part, "filename");
    if (!fn) {
        GMimeContentType* ct = g_mime_object_get_content_type(part);
        fn = ct ? g_mime_content_type_get_parameter(ct, "name") : nullptr;
    }
    std::string raw;
    if (fn) {
        // GMime joins the text of neighbouring base64 words before it decodes
        // them and stops at the first word's padding: a long name that a
        // mailer wrote as several words lost all but its first.
        std::string words;
        if (wordByWordName(part, &words)) {
            raw = words;
            fn = raw.c_str();
        }
    }
    if (!fn) {
        // A content type GMime could not take keeps its name parameter in the header only.
        const char* h = g_mime_object_get_header(part, "Content-Type");
        std::string header = h ? h : "";
        size_t at = header.find("name=");
        if (at != std::string::npos) {
            size_t v = at + 5;
            bool quoted = v < header.size() && header[v] == '"';
            if (quoted) ++v;
            size_t end = quoted ? header.find('"', v) : header.find_first_of("; \t", v);
            raw = header.substr(v, end == std::string::npos ? std::string::npos : end - v);
            if (!raw.empty()) fn = raw.c_str();
        }
    }
    p.name = fn && *fn ? fn : "part" + std::to_string(r->parts.size());
    bool attachment = (fn && *fn) || isAttachment(part);
    p.kind = attachment ? RQSUBFILE_ATTACHMENT : RQSUBFILE_INLINE_IMAGE;
    p.data = decodedContent(part, r->crlf);
    const LastPart end = lastPartEnd(parent, part, r->bytes);
    if (end == LastPart::Cut) p.error = kMalformed;
    r->parts.push_back(std::move(p));
    if (end == LastPart::NextCut) {
        // The part the last delimiter starts, of which nothing came.
        Part lost;
        lost.name = "part" + std::to_string(r->parts.size());
        lost.kind = RQSUBFILE_INLINE_IMAGE;
        lost.error = kMalformed;
        r->parts.push_back(std::move(lost));
        r->lostPart = true;
    }
}

// The host's number of a MIME charset name (GMime's canonical form of it):
// the names of the host's table and a few aliases; 0 when it numbers none.
uint32_t charSetNumber(const char* name) {
    const char* canon = g_mime_charset_canon_name(name);
    static const struct {
        const char* name;
        uint32_t id;
    } kAliases[] = {{"us-ascii", 7}, {"iso-8859-1", 7}, {"utf8", 53}, {"shift-jis", 1}, {"sjis", 1}, {"cp932", 1}};
    for (const auto& k : kAliases)
        if (g_ascii_strcasecmp(canon, k.name) == 0 || g_ascii_strcasecmp(name, k.name) == 0) return k.id;
    for (tagRQCharSet id = 1; id <= RQCS_LAST; ++id) {
        const char* n = rqCharSetName(id);
        if (n && (g_ascii_strcasecmp(canon, n) == 0 || g_ascii_strcasecmp(name, n) == 0)) return id;
    }
    return 0;
}

struct Text {
    std::vector<uint8_t> bytes;
    uint32_t charSet = 0;
    bool found = false;
};

// A text part's decoded bytes in the set its charset parameter names, with
// the host's number of that set. Text in a set the host does not number is
// given in UTF-8; without a charset, or in one that cannot be read, the
// bytes are given as they stand and the set is 0.
Text partText(GMimeObject* o) {
    Text t;
    t.bytes = decodedContent(o);
    t.found = true;
    const char* name = o ? g_mime_object_get_content_type_parameter(o, "charset") : nullptr;
    if (!name || !*name) return t;
    t.charSet = charSetNumber(name);
    if (!t.charSet && mimesack::toUtf8(name, &t.bytes)) t.charSet = RQCS_UTF8;
    return t;
}

constexpr int kMaxEnclosing = 16;  // messages inside messages whose texts are read
// Multiparts nested deeper than this are refused: GMime stops nesting at
// 1,024 levels and takes the rest as no part at all, so a deeper message
// would lose its content without a word.
constexpr int kMaxMultipartDepth = 1000;

// The deepest nesting of multiparts under top (0 for a leaf), walked
// without recursion; stops counting once past `limit`.
int multipartDepth(GMimeObject* top, int limit) {
    std::vector<std::pair<GMimeObject*, int>> pending{{top, 0}};
    int deepest = 0;
    while (!pending.empty()) {
        auto [o, d] = pending.back();
        pending.pop_back();
        if (!o || !GMIME_IS_MULTIPART(o)) continue;
        deepest = std::max(deepest, d + 1);
        if (deepest > limit) return deepest;
        GMimeMultipart* m = GMIME_MULTIPART(o);
        for (int i = 0, n = g_mime_multipart_get_count(m); i < n; ++i) pending.push_back({g_mime_multipart_get_part(m, i), d + 1});
    }
    return deepest;
}

void collectLeaf(GMimeObject*, GMimeObject* part, gpointer user) {
    if (!GMIME_IS_MULTIPART(part)) static_cast<std::vector<GMimeObject*>*>(user)->push_back(part);
}

// A message's text: its first text/plain part, else its first text part.
// A multipart message with no text of its own (a digest, a forward of
// messages) reads as the texts of the messages it encloses, a blank line
// between them; the character set is the one those that name one share.
Text textOf(GMimeMessage* m, int depth) {
    Text t;
    std::vector<GMimeObject*> leaves;
    g_mime_message_foreach(m, collectLeaf, &leaves);
    for (int pass = 0; pass < 2; ++pass) {
        for (GMimeObject* o : leaves) {
            if (!GMIME_IS_PART(o) || isAttachment(o)) continue;
            GMimeContentType* ct = g_mime_object_get_content_type(o);
            if (!ct || !g_mime_content_type_is_type(ct, "text", pass == 0 ? "plain" : "*")) continue;
            return partText(o);
        }
    }
    // A message that is wholly another message is left as that message.
    if (depth >= kMaxEnclosing || !GMIME_IS_MULTIPART(g_mime_message_get_mime_part(m))) return t;
    bool mixed = false;
    for (GMimeObject* o : leaves) {
        if (!GMIME_IS_MESSAGE_PART(o) || isAttachment(o)) continue;
        GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(o));
        Text e = inner ? textOf(inner, depth + 1) : Text{};
        if (!e.found) continue;
        if (e.charSet && t.charSet && e.charSet != t.charSet) mixed = true;
        if (!t.charSet) t.charSet = e.charSet;
        if (t.found) {
            // The next text starts after a blank line.
            if (t.bytes.empty() || t.bytes.back() != '\n') t.bytes.push_back('\n');
            t.bytes.push_back('\n');
        }
        t.bytes.insert(t.bytes.end(), e.bytes.begin(), e.bytes.end());
        t.found = true;
    }
    if (mixed) t.charSet = 0;
    return t;
}

bool readAll(_GFTPIOobj* in, std::vector<uint8_t>* out) {
    if (!in || !in->qnOpenFunc || !in->qnReadFunc || !in->qnOpenFunc(in)) return false;
    if (in->qnSeekFunc) in->qnSeekFunc(in, 0, GFSEEK_SET);
    uint8_t buf[65536];
    int n;
    while ((n = in->qnReadFunc(in, buf, sizeof buf)) > 0) {
        out->insert(out->end(), buf, buf + std::min<int>(n, int(sizeof buf)));
        if (int64_t(out->size()) > kMaxMessage) return false;
    }
    return true;
}

char* callerCopy(tag_RQCTNHeap* h, const std::string& s) {
    if (s.size() > size_t(INT32_MAX - 2)) return nullptr;
    auto* p = static_cast<char*>(h->pAllocator->fpAlloc(h->pAllocator, int32_t(s.size() + 1)));
    if (p) memcpy(p, s.c_str(), s.size() + 1);
    return p;
}

bool usableHeap(tag_RQCTNHeap* h) { return h && h->pServices && h->pAllocator && h->pAllocator->fpAlloc; }

void* emlInit(_GFTPIOobj* input, tag_TPZAPIServices*, uint32_t, void*, void*, uint32_t* error) {
    uint32_t dummy;
    if (!error) error = &dummy;
    *error = kOk;
    try {
        static bool started = [] {
            g_mime_init();
            return true;
        }();
        (void)started;
        auto* r = new MimeReader;
        // No bytes are no message (GMime takes no stream of an empty buffer).
        if (!readAll(input, &r->bytes) || r->bytes.empty()) {
            *error = kMalformed;
            return r;
        }
        const auto* firstNewline = static_cast<const uint8_t*>(memchr(r->bytes.data(), '\n', r->bytes.size()));
        r->crlf = firstNewline && firstNewline > r->bytes.data() && firstNewline[-1] == '\r';
        GMimeStream* s = g_mime_stream_mem_new_with_buffer(reinterpret_cast<const char*>(r->bytes.data()), r->bytes.size());
        GMimeParser* parser = g_mime_parser_new_with_stream(s);
        g_mime_parser_set_format(parser, GMIME_FORMAT_MESSAGE);
        r->message = g_mime_parser_construct_message(parser, nullptr);
        g_object_unref(parser);
        g_object_unref(s);
        if (!r->message) {
            *error = kMalformed;
            return r;
        }
        if (multipartDepth(g_mime_message_get_mime_part(r->message), kMaxMultipartDepth) > kMaxMultipartDepth) {
            *error = kMalformed;
            return r;
        }
        // The line the message ends in: none when its last byte ends a line.
        const bool midLine = r->bytes.back() != '\n';
        const EndOfData end = endOfData(r->message, r->bytes, midLine);
        mendContentEnds(g_mime_message_get_mime_part(r->message), r->bytes);
        Part message;
        message.name = "message.eml";
        const char* subject = g_mime_message_get_subject(r->message);
        if (subject && *subject) message.name = std::string(subject).substr(0, 40) + ".eml";
        r->parts.push_back(message);
        g_mime_message_foreach(r->message, collect, r);
        Text body = textOf(r->message, 0);
        r->parts[0].data = std::move(body.bytes);
        r->bodyCharSet = body.charSet;
        // A message of one unnamed part is that part: nothing more to list.
        GMimeObject* top = g_mime_message_get_mime_part(r->message);
        if (r->parts.size() == 2 && top && !GMIME_IS_MULTIPART(top) && r->parts[1].kind != RQSUBFILE_ATTACHMENT) {
            if (r->parts[0].data.empty()) {
                Text only = partText(r->parts[1].object);
                r->parts[0].data = std::move(only.bytes);
                r->bodyCharSet = only.charSet;
            }
            r->parts.pop_back();
        }
        markEndOfData(r, end, midLine);
        return r;
    } catch (...) {
        *error = kNoMemory;
        return nullptr;
    }
}

void emlShutdown(void* c) { delete static_cast<MimeReader*>(c); }

uint32_t emlContainerInfo(void* c, tag_RQContainerInfo* info, tag_RQCTNHeap* heap) {
    if (!c || !info || !usableHeap(heap)) return kBadArgument;
    info->nSubFiles = int32_t(static_cast<MimeReader*>(c)->parts.size());
    return kOk;
}

uint32_t emlSubFileInfo(void* c, int32_t index, tag_RQSubFileInfo* info, tag_RQCTNHeap* heap) {
    auto* r = static_cast<MimeReader*>(c);
    if (!r || !info || !usableHeap(heap) || index < 0 || size_t(index) >= r->parts.size()) return kBadArgument;
    const Part& p = r->parts[size_t(index)];
    info->pszName = callerCopy(heap, p.name);
    if (!info->pszName) return kNoMemory;
    info->nKind = p.kind;
    info->llSize = p.data.size();
    info->nError = p.error;
    info->nFlags = p.flags;
    info->nParent = index == 0 ? -1 : 0;
    if (index == 0) info->nCharSet = r->bodyCharSet;
    if (index == 0 && r->parts.size() > 1) {
        uint32_t n = uint32_t(r->parts.size() - 1);
        auto* kids = static_cast<uint32_t*>(heap->pAllocator->fpAlloc(heap->pAllocator, int32_t(n * 4)));
        if (!kids) return kNoMemory;
        for (uint32_t i = 0; i < n; ++i) kids[i] = i + 1;
        info->pChildren = kids;
        info->nChildren = n;
    }
    return kOk;
}

uint32_t emlExtract(void* c, int32_t index, _GFTPIOobj* out, tag_RQSubFileExtractInfo*, tag_RQCTNHeap*, uint32_t flags) {
    auto* r = static_cast<MimeReader*>(c);
    if (!r || !out) return kBadArgument;
    if (index < 0 || size_t(index) >= r->parts.size()) return kNotFound;
    if (!out->qnOpenFunc || !out->qnWriteFunc || !out->qnOpenFunc(out)) return kStream;
    if (out->qnSeekFunc) out->qnSeekFunc(out, 0, GFSEEK_SET);
    const std::vector<uint8_t>& d = index == 0 && (flags & kFlagBody) ? r->parts[0].data : r->parts[size_t(index)].data;
    uint32_t result = kOk;
    for (size_t at = 0; at < d.size();) {
        int k = int(std::min<size_t>(d.size() - at, 65536));
        if (out->qnWriteFunc(out, d.data() + at, k) != k) {
            result = kStream;
            break;
        }
        at += size_t(k);
    }
    out->llSize = int64_t(d.size());
    if (out->qnCloseFunc) out->qnCloseFunc(out);
    // A cut part's bytes are written, but they are not the whole part.
    const uint32_t cut = index == 0 && (flags & kFlagBody) ? 0 : r->parts[size_t(index)].error;
    return result == kOk ? cut : result;
}

// The body as converter tokens, one chunk per call: mode 3 starts again
// from the beginning with a charset token of value 0 (the caller fills in
// the part's character set), mode 2 goes on. Each line is a text token and a
// paragraph break; progress reaches 100 with the last chunk.
uint32_t emlReadBodyTokens(void* c, int32_t, uint8_t* buffer, uint32_t* length, int32_t* progress, uint32_t capacity,
                           uint32_t mode) {
    auto* r = static_cast<MimeReader*>(c);
    if (!r || !buffer || !length || !progress || capacity < 32) return kBadArgument;
    static const std::vector<uint8_t> kNone;
    const std::vector<uint8_t>& body = r->parts.empty() ? kNone : r->parts[0].data;
    uint32_t n = 0;
    auto token = [&](uint8_t id, const uint8_t* payload, uint32_t bytes, bool counted) {
        uint32_t size = 5 + (counted ? 4 : 0) + bytes;
        buffer[n] = id;
        cnvPutU32(buffer + n + 1, size);
        if (counted) cnvPutU32(buffer + n + 5, bytes);
        if (bytes) memcpy(buffer + n + size - bytes, payload, bytes);
        n += size;
    };
    if (mode == 3) {
        r->tokenAt = 0;
        uint8_t zero[4] = {};
        token(charSetTokenID, zero, 4, false);
    }
    while (r->tokenAt < body.size() && capacity - n > 14) {
        const uint8_t* at = body.data() + r->tokenAt;
        size_t left = body.size() - r->tokenAt;
        const uint8_t* nl = static_cast<const uint8_t*>(memchr(at, '\n', left));
        size_t line = nl ? size_t(nl - at) : left;
        size_t room = capacity - n - 14;  // a text token's header and a break
        size_t take = std::min(line, room);
        size_t text = take;
        if (take == line && text > 0 && at[text - 1] == '\r') --text;
        if (text) token(textTokenID, at, uint32_t(text), true);
        r->tokenAt += take;
        if (take == line && nl) {
            token(paraBreakTokenID, nullptr, 0, false);
            ++r->tokenAt;
        }
    }
    *length = n;
    *progress = body.empty() || r->tokenAt >= body.size() ? 100 : int32_t(r->tokenAt * 100 / body.size());
    return kOk;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void emlGetContainerReaderInterfaceEx(void* table) {
    if (!table) return;
    // Six container-reader slots, then the optional token reader.
    auto* t = static_cast<ContainerReaderInterface*>(table);
    t->fpInit = emlInit;
    t->fpShutdown = emlShutdown;
    t->fpGetContainerInfo = emlContainerInfo;
    t->fpGetSubFileInfo = emlSubFileInfo;
    t->fpGetSubFileMetadata = nullptr;
    t->fpExtractSubFile = emlExtract;
    reinterpret_cast<void**>(table)[6] = reinterpret_cast<void*>(emlReadBodyTokens);
}
