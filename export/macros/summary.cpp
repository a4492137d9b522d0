// The document summary: fetching and freeing it, and the keywords that list
// its elements and write their names and values.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "common/markup/markup_escape.h"
#include "export/macros/process.h"
#include "export/macros/strip.h"
#include "export/templates/output.h"

namespace outfitter {

namespace {

// $SUMMARY lists the elements below this index, $USERSUMMARY those from it on.
constexpr int32_t kStandardElements = 43;
// File times count steps of 100 nanoseconds from 1601; this is 1 January 1970 in such steps.
constexpr int64_t kUnixEpochTicks = 116444736000000000LL;

// Accepts both set states, 1 and 2. The lists take only state 1, so an element in state 2 can be
// written by its number, as in $SUMMARY30, but is not listed.
bool validIndex(ExportContext* c, int32_t i) {
    const tag_RQSummaryInfoEx& s = c->Summary;
    return s.pElems && i >= 0 && i < s.nElems && (s.pElems[i].bSet == 1 || s.pElems[i].bSet == 2);
}

// Converts text for the output and writes it; on failure the text itself,
// escaped, so that it cannot turn into markup.
void writeConverted(ExportContext* c, char* text, size_t n, tagRQCharSet from) {
    // The converter's string is released here in both outcomes, since a failed conversion may
    // still have left one.
    tag_TPZAPIServices* g = c->pServices;
    tag_RQ_I18NSTR in{text, int32_t(n), 0};
    tag_RQ_I18NSTR out{nullptr, 0, 0};
    if (xmlConvertText(g, &c->StreamOptions, &in, &out, from, 0) && out.pcString && out.nLength > 0) {
        writeOut(c, out.pcString, size_t(out.nLength));
        xmlHeapFree(g, out.pcString);
        return;
    }
    if (out.pcString) xmlHeapFree(g, out.pcString);
    // UTF-16 bytes cannot be escaped one by one as text, so nothing is written for them.
    if (from == RQCS_UNICODE) return;
    std::string esc;
    appendEscaped(&esc, text, n);
    writeOut(c, esc.data(), esc.size());
}

}  // namespace

// The state bits keep the keywords from fetching again for each use; they share the elements in
// c->Summary.
bool ensureSummary(ExportContext* c) {
    if (!(c->nStateBits & kStateSummaryAny)) rqxGetSummaryInfo(c, &c->Summary, 0);
    return c->Summary.pElems && c->Summary.nElems > 0;
}

// With free at 0 it fills the summary, otherwise it releases it. The state bits record how the
// fetch ended, and the release depends on them.
uint32_t rqxGetSummaryInfo(ExportContext* c, tag_RQSummaryInfoEx* summary, uint32_t free) {
    if (!c || !summary) return 0;
    tag_TPZAPIServices* g = c->pServices;
    if (!free) {
        // Here the exporter, not the reader, supplies the data: its record is converted into
        // elements between the two exporter calls. The fetched bit is set even if no exporter is
        // there to ask.
        if (c->nStateBits & kStateVolumePdf) {
            uint8_t record[248] = {};
            if (c->Exporter.fpSummaryInfo && c->hExporter) {
                c->Exporter.fpSummaryInfo(c->hExporter, record, 0);
                if (g->fpConvertSummaryInfo) g->fpConvertSummaryInfo(g, summary, record, 1, 1, g->nOutCharSet);
                c->Exporter.fpSummaryInfo(c->hExporter, record, 1);
            }
            c->nStateBits |= kStateSummaryFetched;
            return 1;
        }
        int r = g->fpGetSummaryInfo ? g->fpGetSummaryInfo(g, c->pReader, summary, 0, &c->FileInfo) : 0;
        if (!r) {
            // The emptied summary makes ensureSummary answer false, and the failed bit tells the
            // later release that there are no elements to give back.
            c->nStateBits |= kStateSummaryFailed;
            summary->nElems = 0;
            summary->pElems = nullptr;
            return 0;
        }
        c->nStateBits |= kStateSummaryFetched;
        return uint32_t(r);
    }
    // After a failed fetch only the mark is cleared; the service is not called.
    if (c->nStateBits & kStateSummaryFailed) {
        c->nStateBits &= ~kStateSummaryFailed;
        return 1;
    }
    c->nStateBits &= ~kStateSummaryFetched;
    return g->fpGetSummaryInfo ? uint32_t(g->fpGetSummaryInfo(g, c->pReader, summary, 1, &c->FileInfo)) : 0;
}

// An element's name is held in pcType. It is escaped because it is plain text going into markup.
void rqxSummaryName(ExportContext* c, int32_t i) {
    if (!validIndex(c, i)) return;
    const char* name = c->Summary.pElems[i].pcType;
    if (!name || !*name) return;
    std::string esc;
    appendEscaped(&esc, name, strlen(name));
    writeOut(c, esc.data(), esc.size());
}

// Depending on nType, uValue is the value itself (integer, boolean) or the address of the data
// (both string types and the file time).
void rqxSummaryValue(ExportContext* c, int32_t i) {
    if (!validIndex(c, i)) return;
    RQSumInfoElemEx& e = c->Summary.pElems[i];
    tag_TPZAPIServices* g = c->pServices;
    char buf[64];
    switch (e.nType) {
    case RQSUM_STRING8: {
        auto* text = reinterpret_cast<char*>(e.uValue);
        if (!text || !*text) return;
        size_t n = strlen(text);
        const uint32_t cs = g->nOutCharSet;
        // Outside sets 51 to 54, tabs and line breaks become blanks and trailing blanks are cut,
        // in the stored text itself. A text of blanks alone then writes nothing.
        if (cs < 51 || cs > 54) {
            for (size_t k = 0; k < n; ++k) {
                uint8_t ch = uint8_t(text[k]);
                if (ch >= 0x80 && g->fpIsLeadByte && g->fpIsLeadByte(g, ch, cs)) {
                    ++k;
                    continue;
                }
                if (ch >= 9 && ch <= 13) text[k] = ' ';
            }
            while (n && text[n - 1] == ' ') text[--n] = 0;
            if (!n) return;
        }
        writeConverted(c, text, n, cs);
        return;
    }
    case RQSUM_INTEGER: {
        // The value is stored unsigned; the cast brings back the sign of negative numbers.
        int k = snprintf(buf, sizeof buf, "%ld", long(int64_t(e.uValue)));
        writeOut(c, buf, size_t(k));
        return;
    }
    case RQSUM_FILETIME: {
        const auto* v = reinterpret_cast<const uint8_t*>(e.uValue);
        if (!v || (v[0] == 0 && v[1] == 0 && v[4] == 0 && v[5] == 0)) return;
        int64_t ticks;
        // Copying the bytes avoids reading through a pointer that may not be aligned for a 64-bit
        // number.
        memcpy(&ticks, v, 8);
        // Ten million steps make a second, so 116444736000000000 gives second 0. In UTC that
        // prints as "01/01/1970,  0:00", the hour padded with a blank.
        time_t secs = time_t((ticks - kUnixEpochTicks) / 10000000);
        struct tm tm {};
        // The time is shown in the local zone of the process, so the same document can give
        // different text elsewhere.
        if (!localtime_r(&secs, &tm)) return;
        int k = snprintf(buf, sizeof buf, "%02d/%02d/%d, %2d:%02d", tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900,
                         tm.tm_hour, tm.tm_min);
        writeOut(c, buf, size_t(k));
        return;
    }
    case RQSUM_BOOLEAN: writeOut(c, e.uValue ? "TRUE" : "FALSE"); return;
    case RQSUM_UTF16: {
        auto* w = reinterpret_cast<uint8_t*>(e.uValue);
        if (!w) return;
        // Counts bytes in steps of two, so only a whole zero unit ends the text: 41 00 42 00 00 00
        // gives 4.
        size_t n = 0;
        while (n < 0x7FFFFFFE && !(w[n] == 0 && w[n + 1] == 0)) n += 2;
        if (!n) return;
        // The byte order flag belongs to the shared services, so it is changed just for this
        // conversion. For UTF-16 elements, state 2 selects big-endian.
        uint32_t keep = g->bUnicodeBigEndian;
        g->bUnicodeBigEndian = e.bSet == 2 ? 1 : 0;
        writeConverted(c, reinterpret_cast<char*>(w), n, RQCS_UNICODE);
        g->bUnicodeBigEndian = keep;
        return;
    }
    default: return;
    }
}

// At most two digits are read, so "$SUMMARY123" writes element 12 and then the text "3". The
// digits are taken even if there is no summary, so they never show up as text.
const char* rqxSummaryMacro(ExportContext* c, const char* after) {
    bool have = ensureSummary(c);
    if (isdigit(static_cast<unsigned char>(after[0]))) {
        int32_t n = after[0] - '0';
        ++after;
        if (isdigit(static_cast<unsigned char>(after[0]))) {
            n = n * 10 + (after[0] - '0');
            ++after;
        }
        if (have) rqxSummaryValue(c, n);
        return after;
    }
    rqxSummaryList(c, 0);
    return after;
}

void rqxSummaryList(ExportContext* c, uint32_t user) {
    if (!ensureSummary(c)) return;
    const tag_RQSummaryInfoEx& s = c->Summary;
    // With fewer than 44 elements the user range is empty and nothing is listed.
    int32_t from = user ? kStandardElements : 0;
    int32_t to = user ? s.nElems : std::min(s.nElems, kStandardElements);
    uint32_t line = c->bVolumePass ? 45 : 35;
    for (int32_t i = from; i < to; ++i) {
        const RQSumInfoElemEx& e = s.pElems[i];
        if (e.bSet != 1) continue;
        if (e.nType == RQSUM_STRING8 && e.pcType && e.pcType[0] == '_') continue;
        // This is how $NAME and $CONTENT in the line template learn their element, so it must be
        // set before each rqxProcess call.
        c->nSummaryIndex = i;
        uint32_t err = 0;
        // A failing line ends the list but not the template that asked for it. If template 35
        // itself holds $SUMMARY, the inner call is refused and the outer line goes on.
        if (!rqxProcess(c, line, &err)) break;
    }
    c->nSummaryIndex = 0;
}

}  // namespace outfitter
