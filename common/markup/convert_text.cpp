// One text run from the document's character set into the output character
// set, escaped for the output encoding.
#include <cstring>

#include "common/markup/markup_escape.h"

namespace {

tagRQCharSet defaultOutputCharSet(tag_TPZAPIServices* s) {
    uint32_t saved = s->nOutCharSet;
    s->nOutCharSet = 0;
    if (s->fpSetOutputCharSet) s->fpSetOutputCharSet(s, 0);
    uint32_t def = s->nOutCharSet;
    s->nOutCharSet = saved;
    return def;
}

// A services-heap copy of in, NUL-terminated (two zero bytes, for wide text).
char* copyOf(tag_TPZAPIServices* s, const tag_RQ_I18NSTR* in, int32_t* length) {
    int32_t n = in->pcString && in->nLength > 0 ? in->nLength : 0;
    char* block = static_cast<char*>(xmlHeapAlloc(s, int64_t(n) + 2));
    if (!block) return nullptr;
    if (n) memcpy(block, in->pcString, size_t(n));
    *length = n;
    return block;
}

// Converts in from `source` into nOutCharSet with the two-call protocol.
char* convertRun(tag_TPZAPIServices* s, tagRQCharSet source, tag_RQ_I18NSTR* in, int32_t* length) {
    if (!s->fpYtoX) return nullptr;
    tag_RQ_I18NSTR measure{nullptr, 0, 0};
    if (!s->fpYtoX(s, source, in, &measure, '?') || measure.nLength < 0 || measure.nLength > INT32_MAX - 2)
        return nullptr;
    char* work = static_cast<char*>(xmlHeapAlloc(s, int64_t(measure.nLength) + 2));
    if (!work) return nullptr;
    tag_RQ_I18NSTR conv{work, measure.nLength, 0};
    if (!s->fpYtoX(s, source, in, &conv, '?') || conv.nLength < 0 || conv.nLength > measure.nLength) {
        xmlHeapFree(s, work);
        return nullptr;
    }
    *length = conv.nLength;
    return work;
}

}  // namespace

bool xmlBodyTextForeign(const tag_TPZAPIServices* s, const tag_RQXSAOpenStreamOptions* options,
                        tagRQCharSet textCharSet) {
    tagRQCharSet set = textCharSet;
    if (set == 0 && options && options->bDocCharSet) set = options->nDocCharSet;
    return s && set && set != RQCS_FROM_OPTIONS && s->nOutCharSet && set != s->nOutCharSet;
}

int xmlConvertText(tag_TPZAPIServices* s, const tag_RQXSAOpenStreamOptions* options, tag_RQ_I18NSTR* in,
                   tag_RQ_I18NSTR* out, tagRQCharSet charset, int convert) {
    if (!s || !in || !out) return 0;
    tagRQCharSet source = charset;
    if (source == RQCS_FROM_OPTIONS) {
        convert = 1;
        source = 0;
    }
    if (source == 0) {
        if (options && options->bDocCharSet && options->nDocCharSet)
            source = options->nDocCharSet;
        else
            source = defaultOutputCharSet(s);
    }
    char* work = nullptr;
    int32_t workLen = 0;
    tagRQCharSet textSet = source;  // the character set of the work buffer
    if (convert) {
        if (source == RQCS_UNICODE && s->bUnicodeBigEndian && in->pcString && in->nLength > 0) {
            // Bring big-endian two-byte text into the host's byte order, in place.
            uint32_t saved = s->nOutCharSet;
            s->nOutCharSet = RQCS_UNICODE;
            int ok = s->fpUNICODEtoX && s->fpUNICODEtoX(s, in, in, '?', 1);
            s->nOutCharSet = saved;
            if (!ok) return 0;
        }
        if (source != s->nOutCharSet) {
            work = convertRun(s, source, in, &workLen);
            if (!work) return 0;
            textSet = s->nOutCharSet;
        }
    }
    uint32_t encoding = options && options->bOutputEncoding ? options->nOutputEncoding : 7;
    // Text that needed no conversion is escaped from where it lies; only the
    // markup-escaping service's path drops controls in place, in a copy.
    const bool inPlace = encoding == RQCS_WINDOWS_1252 && s->fpEscapeMarkup;
    if (!work && (inPlace || !in->pcString)) {
        work = copyOf(s, in, &workLen);
        if (!work) return 0;
    }
    tag_RQ_I18NSTR w = work ? tag_RQ_I18NSTR{work, workLen, 0} : tag_RQ_I18NSTR{in->pcString, in->nLength, 0};
    int ok = 0;
    if (encoding == RQCS_UTF7) {
        ok = xmlUTF7toXML(s, &w, out);
    } else if (encoding == RQCS_UTF8) {
        ok = xmlUTF8toXML(s, &w, out);
    } else if (encoding == RQCS_UNICODE || encoding == RQCS_UTF16) {
        ok = xmlEscapeWide(s, &w, out, encoding);
    } else if (encoding == RQCS_WINDOWS_1252 && s->fpEscapeMarkup) {
        // The markup-escaping service; the invalid control characters are
        // dropped first so that every path gives well-formed text.
        xmlRemoveInvalidControlChars(&w, &w);
        tag_RQ_I18NSTR esc{nullptr, 0, 0};
        ok = s->fpEscapeMarkup(s, &w, &esc, 0);
        if (ok) *out = esc;
    } else {
        ok = xmlEscapeBytes(s, &w, out, textSet);
    }
    xmlHeapFree(s, work);
    return ok ? 1 : 0;
}
