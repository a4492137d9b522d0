// Recognition by content: DOC token files, RTF, HTML and plain text (class 1,
// served by the word-processing exporter), and the mail containers TNEF,
// MIME and binary S/MIME (PKCS #7).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/container_reader.h"
#include "platform/exporters/html_text.h"
#include "platform/exporters/rtf_text.h"
#include "platform/hubcore/hubcore.h"

namespace hubcore {

bool readAll(_GFTPIOobj* s, std::string* out) {
    out->clear();
    if (!s || !s->qnReadFunc || !s->qnSeekFunc) return false;
    if (s->qnOpenFunc) s->qnOpenFunc(s);
    if (!s->qnSeekFunc(s, 0, GFSEEK_SET)) return false;
    char buf[65536];
    for (;;) {
        int n = s->qnReadFunc(s, buf, sizeof buf);
        if (n <= 0) break;
        out->append(buf, size_t(n));
    }
    s->qnSeekFunc(s, 0, GFSEEK_SET);
    return true;
}

namespace {

bool startsWithHeader(const std::string& d) {
    static const char* const names[] = {"From:", "MIME-Version:", "Received:", "Return-Path:", "Content-Type:",
                                        "Subject:", "Date:", "Message-ID:", "To:", "X-", "Delivered-To:", "From "};
    for (const char* n : names)
        if (d.compare(0, strlen(n), n) == 0) return true;
    return false;
}

// Text: no control byte but tab, the line and page ends, the shift bytes and
// escape of ISO-2022 texts and the end-of-file mark (any 8-bit character set
// is text too). Binary data, such as a signed or encrypted blob, is not.
bool isText(const std::string& d) {
    for (unsigned char ch : d) {
        if (ch >= 0x20) continue;
        if (ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r' || ch == 0x0E || ch == 0x0F ||
            ch == 0x1A || ch == 0x1B)
            continue;
        return false;
    }
    return true;
}

// The first line of a DOC file may pose as another document: "#!doc
// format=200 class=1 version=3 reader=PDF" reports those values, so that the
// exporter choice can be driven with DOC text. Format 200 reads as "PDF"
// unless a reader is named.
bool docIdentity(const std::string& d, FileFormatInfo* info) {
    info->nClass = kClassWord;
    info->nFormatID = kFormatDoc;
    const std::string first = d.substr(0, d.find('\n'));
    size_t at = 5;
    while (at < first.size()) {
        while (at < first.size() && first[at] == ' ') ++at;
        size_t end = first.find(' ', at);
        if (end == std::string::npos) end = first.size();
        const std::string item = first.substr(at, end - at);
        at = end;
        const size_t eq = item.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = item.substr(0, eq), value = item.substr(eq + 1);
        const uint32_t n = uint32_t(strtoul(value.c_str(), nullptr, 10));
        if (key == "format") info->nFormatID = n;
        if (key == "class") info->nClass = n;
        if (key == "version") info->nVersion = n;
        if (key == "reader") snprintf(info->szReaderName, sizeof info->szReaderName, "%s", value.c_str());
        if (key == "protection") info->nProtection = n;
        if (key == "restriction") info->nRestriction = n;
    }
    if (info->nFormatID == 200 && !info->szReaderName[0]) snprintf(info->szReaderName, sizeof info->szReaderName, "PDF");
    return true;
}

}  // namespace

bool recognise(FileFormatInfo* info) {
    _GFTPIOobj* s = info->pStream;
    if (!s || !s->qnReadFunc) return false;
    if (s->qnOpenFunc) s->qnOpenFunc(s);
    if (!s->qnSeekFunc || !s->qnSeekFunc(s, 0, GFSEEK_SET)) return false;
    char head[4096];
    int n = s->qnReadFunc(s, head, sizeof head);
    s->qnSeekFunc(s, 0, GFSEEK_SET);
    std::string d(head, size_t(n > 0 ? n : 0));
    auto set = [&](uint32_t cls, uint32_t format) {
        info->nClass = cls;
        info->nFormatID = format;
        return true;
    };
    if (d.size() >= 4 && memcmp(d.data(), "\x78\x9F\x3E\x22", 4) == 0) return set(kClassMail, kFormatTnef);
    if (d.compare(0, 5, "#!doc") == 0) return docIdentity(d, info);
    if (isPkcs7ContentInfo(reinterpret_cast<const uint8_t*>(d.data()), d.size())) return set(kClassMail, kFormatSmime);
    // RTF, as a message holding only a compressed RTF body renders to (its
    // decompressed text may end in a NUL byte), and HTML.
    if (solo::isRtf(d)) return set(kClassWord, kFormatRtf);
    if (solo::isHtml(d)) return set(kClassWord, kFormatHtml);
    if (startsWithHeader(d) && d.find(':') != std::string::npos) return set(kClassMail, kFormatMime);
    // An empty stream is an empty text (a message without a body).
    if (isText(d)) return set(kClassWord, kFormatText);
    return false;
}

}  // namespace hubcore
