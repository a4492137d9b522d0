// Character-set conversion services: fpYtoX, fpUNICODEtoX, fpIsLeadByte and
// fpSetOutputCharSet, with the two-call protocol (a null output text only
// measures).
#include <errno.h>
#include <iconv.h>

#include <cstring>
#include <new>
#include <string>

#include "common/ole_interface.h"
#include "platform/host/charset_codecs.h"
#include "platform/host/host_state.h"
#include "platform/host/iconv_descriptors.h"

namespace gfhost {

const char* iconvName(uint32_t cs) {
    static const char* const names[] = {
        nullptr, "CP932", "GBK", "BIG5", "EUC-KR",
        "CP1250", "CP1251", "CP1252", "CP1253", "CP1254", "CP1255", "CP1256", "CP1257", "CP1258",
        "ISO-8859-1", "ISO-8859-2", "ISO-8859-3", "ISO-8859-4", "ISO-8859-5", "ISO-8859-6", "ISO-8859-7",
        "ISO-8859-8", "ISO-8859-9", "ISO-8859-14", "ISO-8859-15",
        "CP437", "CP737", "CP775", "CP850", "CP851", "CP852", "CP855", "CP857", "CP860", "CP861", "CP862",
        "CP863", "CP864", "CP865", "CP866", "CP869", "CP874", "MACINTOSH", "CP1252", "ISO-8859-1", "ISO-8859-1",
        "IBM037", "IBM1026", "IBM500", "IBM875", nullptr, "UTF-16LE", "UTF-16", "UTF-8", "UTF-7",
        "ISO-2022-JP", "ISO-2022-CN", "ISO-2022-KR"};
    if (cs < sizeof(names) / sizeof(names[0])) return names[cs];
    switch (cs) {
    case 66: return "EUC-JP";
    case 67: return "EUC-CN";
    case 68: return "EUC-TW";
    case 69: return "EUC-KR";
    case 94: return "GB18030";
    default: return nullptr;
    }
}

bool isLeadByte(uint8_t b, uint32_t cs) {
    switch (cs) {
    case 1: return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    case 2: case 3: case 4: case 66: case 67: case 68: case 69: case 94: return b >= 0x81 && b <= 0xFE;
    default: return false;
    }
}

namespace {

// One iconv pass; an input the pass cannot take is skipped by `skip` bytes and
// `replacement` written in its place. The pass starts from the descriptor's
// initial state, as from a new descriptor.
void iconvPass(iconv_t cd, const char* in, size_t n, size_t skip, const std::string& replacement, std::string* out) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    out->clear();
    char* ip = const_cast<char*>(in);
    size_t il = n;
    char buf[4096];
    while (il > 0) {
        char* op = buf;
        size_t ol = sizeof buf;
        size_t r = iconv(cd, &ip, &il, &op, &ol);
        out->append(buf, size_t(op - buf));
        if (r != size_t(-1) || errno == E2BIG) continue;
        out->append(replacement);
        size_t k = skip < il ? skip : il;
        ip += k;
        il -= k;
    }
    char* op = buf;
    size_t ol = sizeof buf;
    iconv(cd, nullptr, nullptr, &op, &ol);  // the shift sequence back to the initial state
    out->append(buf, size_t(op - buf));
}

// Decodes `in` to UTF-32LE in `wide`, each sequence the source cannot decode
// becoming `rc`; false when there is no such set.
bool decodeToWide(const char* from, const char* in, size_t n, char32_t rc, std::string* wide) {
    const size_t skip = strncmp(from, "UTF-16", 6) == 0 ? 2 : 1;
    if (const NativeSet source = nativeSet(from); source != NativeSet::none) {
        decodeNative(source, in, n, skip, rc, wide);
        return true;
    }
    IconvDescriptor cd("UTF-32LE", from);
    if (!cd.opened()) return false;
    iconvPass(cd.get(), in, n, skip, std::string{char(rc), 0, 0, 0}, wide);
    return true;
}

// Encodes UTF-32LE text, each character the target cannot hold becoming `rc`
// as the target writes it (nothing when it cannot hold that either); false
// when there is no such set.
bool encodeWide(const char* to, const std::string& wide, char32_t rc, std::string* out) {
    const std::string rc32{char(rc), 0, 0, 0};
    std::string rep;
    if (const NativeSet target = nativeSet(to); encodesNatively(target)) {
        encodeNative(target, rc32, "", &rep);
        out->clear();
        encodeNative(target, wide, rep, out);
        return true;
    }
    IconvDescriptor cd(to, "UTF-32LE");
    if (!cd.opened()) return false;
    iconvPass(cd.get(), rc32.data(), 4, 4, "", &rep);
    iconvPass(cd.get(), wide.data(), wide.size(), 4, rep, out);
    return true;
}

}  // namespace

// Converts bytes between two iconv sets through UTF-32: a byte sequence the
// source cannot decode, and a character the target cannot hold, each become
// one replacement character. The Unicode forms, ISO-8859-1 and CP1252 are
// converted here, with the results iconv gives; iconv converts the others.
bool iconvConvert(const char* from, const char* to, const char* in, size_t n, uint32_t replacement, std::string* out) {
    const char32_t rc = replacement < 0x80 ? replacement : '?';
    std::string wide;
    return decodeToWide(from, in, n, rc, &wide) && encodeWide(to, wide, rc, out);
}

namespace {

// Stores a result under the two-call protocol.
int deliver(const std::string& r, tag_RQ_I18NSTR* out) {
    if (r.size() > size_t(INT32_MAX - 2)) return 0;
    if (!out->pcString) {
        out->nLength = int32_t(r.size());
        return 1;
    }
    if (out->nLength < 0 || r.size() > size_t(out->nLength)) return 0;
    memcpy(out->pcString, r.data(), r.size());
    out->nLength = int32_t(r.size());
    return 1;
}

int yToXConverting(tag_TPZAPIServices* g, uint32_t source, tag_RQ_I18NSTR* in, tag_RQ_I18NSTR* out,
                   uint32_t replacement) {
    if (!g || !in || !out || in->nLength < 0 || (in->nLength && !in->pcString)) return 0;
    const char* from = iconvName(source);
    const char* to = iconvName(g->nOutCharSet);
    if (!from || !to) return 0;
    std::string r;
    if (source == g->nOutCharSet) {
        r.assign(in->pcString ? in->pcString : "", size_t(in->nLength));
    } else if (!iconvConvert(from, to, in->pcString, size_t(in->nLength), replacement, &r)) {
        return 0;
    }
    return deliver(r, out);
}

int unicodeToXConverting(tag_TPZAPIServices* g, tag_RQ_I18NSTR* in, tag_RQ_I18NSTR* out, uint32_t replacement,
                         uint32_t big) {
    if (!g || !in || !out || in->nLength < 0 || (in->nLength && !in->pcString)) return 0;
    const char* to = iconvName(g->nOutCharSet);
    if (!to) return 0;
    std::string r;
    if (!iconvConvert(big ? "UTF-16BE" : "UTF-16LE", to, in->pcString, size_t(in->nLength), replacement, &r)) return 0;
    return deliver(r, out);  // in and out may be one record: r is a copy
}

// The services are called through C tables: running out of memory fails the
// call (0) with error 2 in the table's error word, and no exception reaches
// the plug-in that called it.
template <class Body>
int failingOnNoMemory(tag_TPZAPIServices* g, Body body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        if (g) g->nLastError = 2;
        return 0;
    }
}

int yToX(tag_TPZAPIServices* g, uint32_t source, tag_RQ_I18NSTR* in, tag_RQ_I18NSTR* out, uint32_t replacement) {
    return failingOnNoMemory(g, [&] { return yToXConverting(g, source, in, out, replacement); });
}

int unicodeToX(tag_TPZAPIServices* g, tag_RQ_I18NSTR* in, tag_RQ_I18NSTR* out, uint32_t replacement, uint32_t big) {
    return failingOnNoMemory(g, [&] { return unicodeToXConverting(g, in, out, replacement, big); });
}

int leadByte(tag_TPZAPIServices*, uint8_t b, uint32_t cs) { return isLeadByte(b, cs) ? 1 : 0; }

// Windows code pages as character sets (tagRQCharSet); 0 when there is none.
uint32_t charSetOfCodePage(uint32_t cp) {
    if (cp >= 1250 && cp <= 1258) return 5 + (cp - 1250);
    if (cp >= 28591 && cp <= 28599) return 14 + (cp - 28591);
    switch (cp) {
        case 932: return 1;
        case 936: return 2;
        case 950: return 3;
        case 949: return 4;
        case 437: return 25;
        case 850: return 28;
        case 852: return 30;
        case 855: return 31;
        case 857: return 32;
        case 860: return 33;
        case 861: return 34;
        case 863: return 36;
        case 864: return 37;
        case 865: return 38;
        case 866: return 39;
        case 869: return 40;
        case 874: return 41;
        case 1200: return 51;
        case 65001: return 53;
        default: return 0;
    }
}

int oleDocCodePage(tag_TPZAPIServices*, void* oleTable, void* document, uint32_t* locale, uint32_t* charset) {
    auto* table = static_cast<OLEInterface*>(oleTable);
    if (!table || !document || !table->fpGetSummaryCodePage) return 0;
    uint32_t cp = 0, lcid = 0;
    if (!table->fpGetSummaryCodePage(document, &cp, &lcid)) return 0;
    const uint32_t cs = charSetOfCodePage(cp);
    if (cs == 0) return 0;
    if (charset) *charset = cs;
    if (locale) *locale = lcid;
    return 1;
}

void setOutputCharSet(tag_TPZAPIServices* g, uint32_t cs) {
    if (!g) return;
    Host::State* s = stateOf(g);
    g->nOutCharSet = cs ? cs : (s ? s->options.defaultOutCharSet : 53);
}

}  // namespace

void installCharsetSlots(tag_TPZAPIServices* g) {
    g->fpGetOLEDocCodePage = oleDocCodePage;
    g->fpYtoX = yToX;
    g->fpUNICODEtoX = unicodeToX;
    g->fpIsLeadByte = leadByte;
    g->fpSetOutputCharSet = setOutputCharSet;
}

}  // namespace gfhost
