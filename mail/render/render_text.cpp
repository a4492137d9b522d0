// The message rendered as text: the header block, then the plain-text body.
#include <cstdio>
#include <ctime>
#include <string>

#include "mail/render/attachment_names.h"
#include "mail/render/render.h"
#include "mail/render/writer.h"
#include "mail/subfiles/metadata.h"
#include "mail/subfiles/names.h"
#include "mail/tnef/text_convert.h"
#include "mail/tnef/input.h"
#include "mail/tnef/tnef.h"

namespace wrapsack {
namespace {

constexpr uint64_t kUnixEpochFileTime = 116444736000000000ull;

const MetadataValue* entry(const TnefContext* c, int index) {
    return c->defaultMetadata && index < c->defaultMetadataCount ? c->defaultMetadata[index] : nullptr;
}

bool wideLines(uint32_t O, uint32_t M) { return O == CHARSET_UCS2 || (O == 0 && (M == 0 || M == CHARSET_UCS2)); }

std::string importanceWord(const MetadataValue* v) {
    if (v && v->bPresent && v->nType == RQMETA_INT32) {
        int32_t n = int32_t(v->nValue);
        if (n == 0) return "Low";
        if (n == 2) return "High";
    }
    return "Normal";
}

// Sent and Importance lines in UTF-16 are converted from windows-1252.
std::string widen(TnefContext* c, const std::string& s) {
    std::string w;
    if (toUtf16(c->services, CHARSET_WINDOWS_1252, s, &w)) return w;
    for (char ch : s) {
        w.push_back(ch);
        w.push_back(0);
    }
    return w;
}

}  // namespace

int32_t tnefConvertFileTimeToString(const uint64_t* fileTime, char* out) {
    if (!out) return 0;
    uint64_t t = fileTime ? *fileTime : 0;
    time_t seconds = t >= kUnixEpochFileTime ? time_t(uint32_t((t - kUnixEpochFileTime) / 10000000ull)) : 0;
    char buf[64] = {0};
    struct tm tmv;
    if (!localtime_r(&seconds, &tmv) || !asctime_r(&tmv, buf)) buf[0] = 0;
    size_t n = strnlen(buf, sizeof buf);
    if (n && buf[n - 1] == '\n') buf[--n] = 0;
    memcpy(out, buf, n + 1);
    return 1;
}

uint32_t tnefOutputStrHeaderToIOobj(TnefContext* c, TnefAttachment* m, int32_t index, uint32_t O,
                                    _GFTPIOobj64* output) {
    if (index != META_FROM && (index < META_TO || index > META_SUBJECT)) return 0;
    const MetadataValue* v = entry(c, index);
    if (!v || !v->bPresent || !v->pValue) return 0;
    Writer w(output);
    std::string label = std::string(defaultMetadataLabel(index)) + ": ";
    const auto* p = static_cast<const uint8_t*>(v->pValue);
    uint32_t M = m->charset;
    if (v->nType == RQMETA_STRING16) {
        c->outputCharset = CHARSET_UCS2;
        size_t n = trimmedLength(p, v->nLength, true);
        if (n == 0) return 0;
        if (wideLines(O, M)) {
            w.wide(label.c_str());
            w.bytes(p, n);
            w.wide("\r\n");
        } else {
            uint32_t len = 0;
            char* t = tnefUnicodeToX(c, p, int32_t(n), &len, O ? O : M);
            if (t) {
                w.text(label);
                w.bytes(t, len);
                w.text("\r\n");
                Heap::services(c->services).free(t);
            }
        }
        if (O) c->textConverted = 1;
    } else if (v->nType == RQMETA_STRING8) {
        size_t n = trimmedLength(p, v->nLength, false);
        if (n == 0) return 0;
        std::string value(reinterpret_cast<const char*>(p), n), converted;
        if (M == O || O == 0 || M == 0) {
            w.text(label);
            w.text(value);
            w.text("\r\n");
        } else if (O == CHARSET_UCS2) {
            if (toUtf16(c->services, M, value, &converted)) {
                w.wide(label.c_str());
                w.text(converted);
                w.wide("\r\n");
            }
            c->textConverted = 1;
        } else {
            if (convertBytes(c->services, M, O, value, &converted) && !converted.empty()) {
                w.text(label);
                w.text(converted);
                w.text("\r\n");
            }
            c->textConverted = 1;
        }
    }
    return 0;
}

uint32_t tnefSaveMsgHeadersToIOobj(TnefContext* c, TnefAttachment* m, _GFTPIOobj64* output) {
    const uint32_t O = c->outputCharset;
    const uint32_t M = m->charset;
    Writer w(output);
    tnefOutputStrHeaderToIOobj(c, m, META_FROM, O, output);
    auto line = [&](const std::string& text) {
        // Sent and Importance follow the block's form: UTF-16 once a UTF-16
        // value has been written and the message's set allows it.
        uint32_t K = c->outputCharset;
        if (O == CHARSET_UCS2 || (O == 0 && K == CHARSET_UCS2 && (M == 0 || M == CHARSET_UCS2))) {
            w.text(widen(c, text));
            c->textConverted = 1;
        } else {
            w.text(text);
        }
    };
    const MetadataValue* sent = entry(c, META_SENT);
    if (sent && sent->bPresent && sent->nType == RQMETA_TIME && sent->pValue) {
        uint64_t t;
        memcpy(&t, sent->pValue, 8);
        char date[64];
        tnefConvertFileTimeToString(&t, date);
        line(std::string("Sent: ") + date + "\r\n");
    }
    for (int i = META_TO; i <= META_SUBJECT; ++i) tnefOutputStrHeaderToIOobj(c, m, i, O, output);
    line("Importance: " + importanceWord(entry(c, META_PRIORITY)) + "\r\n" + (c->recordCount < 2 ? "\r\n" : ""));
    bool widePrefix = false;
    Heap heap = Heap::services(c->services);
    for (int32_t i = 1; i < c->recordCount; ++i) {
        TnefAttachment* r = tnefRecord(c, i);
        const char* prefix = i == 1 ? "Attachments: " : "; ";
        // A UTF-16 name stays UTF-16 where the lines may be, and is converted
        // to the output's set otherwise.
        auto wide = [&](const uint8_t* p, size_t n) {
            if (wideLines(O, M)) return std::string(reinterpret_cast<const char*>(p), n);
            uint32_t len = 0;
            char* t = tnefUnicodeToX(c, p, int32_t(n), &len, O ? O : M);
            std::string converted = t ? std::string(t, len) : std::string();
            heap.free(t);
            c->textConverted = 1;
            return converted;
        };
        auto narrow = [](const uint8_t* p, size_t n) { return std::string(reinterpret_cast<const char*>(p), n); };
        bool wideForm = false;
        const std::string name = listedName(c, heap, r, i, r->title, wide, narrow, &wideForm);
        if (wideForm && wideLines(O, M)) {
            w.wide(prefix);
            widePrefix = widePrefix || i == 1;
        } else {
            w.text(prefix);
        }
        w.text(name);
    }
    if (widePrefix) w.wide("\r\n\r\n");
    else w.text("\r\n\r\n");
    c->outputCharset = O;
    return 0;
}

uint32_t tnefSaveMsgAsText(TnefContext* c, TnefAttachment* m, _GFTPIOobj64* output) {
    if (!c->bodyOnly) tnefSaveMsgHeadersToIOobj(c, m, output);
    if (m->dataLength == 0) return MAIL_OK;
    if (!seekTo(c->input, m->dataPosition)) return MAIL_MALFORMED;
    const uint32_t M = m->charset, O = c->outputCharset;
    if (M == 0 || O == 0 || O == M) {
        int64_t copied = 0;
        copyStream(c->input, output, m->dataLength, &copied);
        return MAIL_OK;
    }
    std::string body(size_t(m->dataLength), '\0'), converted;
    int64_t got = readFully(c->input, body.data(), m->dataLength);
    body.resize(size_t(std::max<int64_t>(got, 0)));
    Writer w(output);
    if (convertBytes(c->services, M, O, body, &converted)) {
        w.text(converted);
        c->textConverted = 1;
    }
    return MAIL_OK;
}

uint32_t tnefExtractMsgToIOobj(TnefContext* c, TnefAttachment* m, _GFTPIOobj64* output) {
    if (!c->preferRichBody && m->dataPosition > 0) return tnefSaveMsgAsText(c, m, output);
    VarLenPos v{};
    if ((!tnefGetOneVarLenMAPIPropPos(m, PR_BODY_HTML_A, &v) && v.length > 0) ||
        (!tnefGetOneVarLenMAPIPropPos(m, PR_BODY_HTML_BIN, &v) && v.length > 0))
        return tnefSaveMsgAsHTMLRTF(c, m, RENDER_HTML, output);
    if (!tnefGetOneVarLenMAPIPropPos(m, PR_RTF_COMPRESSED, &v) && v.length > 0)
        return tnefSaveMsgAsHTMLRTF(c, m, RENDER_RTF, output);
    return tnefSaveMsgAsText(c, m, output);
}

}  // namespace wrapsack
