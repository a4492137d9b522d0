// Summary information of the R2004-family container: the header section's
// dates and code page, the summary-information section's strings and custom
// properties, and the application name of the application-information
// section. Each section is built whole before it is read.
#include <cstring>
#include <string>

#include "common/summary_info.h"
#include "dwg/bits/bitstream.h"
#include "dwg/file/containers.h"
#include "dwg/file/r15_file.h"
#include "dwg/file/sections.h"
#include "dwg/file/summary.h"

namespace draftmoor {
namespace {

constexpr char kCompany[] = "Company";
constexpr char kUnknown[] = "Unknown";

// A string of a summary page, with its terminating zero (one byte, or two
// for UTF-16); empty when the page stores nothing for it.
struct PageString {
    std::string bytes;
    bool unicode = false;
    bool empty() const { return bytes.empty(); }
};

class PageReader {
public:
    PageReader(const uint8_t* p, uint64_t n, bool unicode) : p_(p), n_(n), unicode_(unicode) {}
    bool skip(uint64_t n) {
        if (n > n_ - at_) return false;
        at_ += n;
        return true;
    }
    bool rs(uint16_t* v) {
        if (n_ - at_ < 2) return false;
        *v = uint16_t(p_[at_] | (p_[at_ + 1] << 8));
        at_ += 2;
        return true;
    }
    // RS length, then that many characters; any length the page holds.
    bool string(PageString* s, bool unicode) {
        uint16_t len;
        if (!rs(&len)) return false;
        const uint64_t bytes = uint64_t(len) * (unicode ? 2 : 1);
        if (bytes > n_ - at_) return false;
        const uint8_t* at = p_ + at_;
        at_ += bytes;
        s->unicode = unicode;
        s->bytes.clear();
        if (int16_t(len) <= 0 || (len == 1 && at[0] == 0)) return true;
        // Cut at the first terminator, then end with one of our own.
        uint64_t used = 0;
        const uint64_t unit = unicode ? 2 : 1;
        while (used < bytes && !(at[used] == 0 && (!unicode || at[used + 1] == 0))) used += unit;
        if (used == 0) return true;
        s->bytes.assign(reinterpret_cast<const char*>(at), size_t(used));
        s->bytes.append(size_t(unit), '\0');
        return true;
    }
    bool string(PageString* s) { return string(s, unicode_); }

private:
    const uint8_t* p_;
    uint64_t n_;
    uint64_t at_ = 0;
    bool unicode_;
};

int store(GFTPDWGsGlobal* g, tag_RQSummaryInfoEx* summary, int32_t slot, const char* name, const PageString& s) {
    if (s.empty()) return kOk;
    return dwgSumInfo(g->pObj, summary, slot, name, s.unicode ? RQSUM_UTF16 : RQSUM_STRING8,
                      reinterpret_cast<const uint8_t*>(s.bytes.data()), int32_t(s.bytes.size()));
}

// A property name as an 8-bit name: UTF-16 keeps the low byte of each unit.
std::string nameOf(const PageString& s) {
    std::string out;
    if (s.unicode) {
        for (size_t i = 0; i + 1 < s.bytes.size(); i += 2)
            if (s.bytes[i] != 0 || s.bytes[i + 1] != 0) out.push_back(s.bytes[i]);
    } else {
        out.assign(s.bytes.c_str());
    }
    return out;
}

int summaryPage(GFTPDWGsGlobal* g, tag_RQSummaryInfoEx* summary, const uint8_t* p, uint64_t n) {
    const bool unicode = g->nVersion >= kVerR2007;
    PageReader r(p, n, unicode);
    struct Item {
        int32_t slot;
        const char* name;
    };
    const Item items[] = {
        {RQSLOT_TITLE, "Title"},       {RQSLOT_SUBJECT, "Subject"},  {RQSLOT_AUTHOR, "Author"},
        {RQSLOT_KEYWORDS, "Keywords"}, {RQSLOT_COMMENTS, "Comments"}, {RQSLOT_LAST_SAVED_BY, "LastSavedBy"},
        {RQSLOT_APPEND, kUnknown},     {RQSLOT_APPEND, kUnknown},
    };
    PageString s;
    for (const Item& item : items) {
        if (!r.string(&s)) return kMalformed;
        int st = store(g, summary, item.slot, item.name, s);
        if (st != kOk) return st;
    }
    // Editing time, creation and update dates, eight bytes each.
    if (!r.skip(8 + 8 + 8)) return kMalformed;
    uint16_t count;
    if (!r.rs(&count)) return kMalformed;
    for (uint16_t i = 0; i < count; ++i) {
        PageString name, value;
        if (!r.string(&name) || !r.string(&value)) return kMalformed;
        const std::string key = nameOf(name);
        if (key.empty()) continue;
        const bool company = key == kCompany;
        int st = store(g, summary, company ? RQSLOT_COMPANY : RQSLOT_APPEND, key.c_str(), value);
        if (st != kOk) return st;
    }
    return kOk;
}

int appInfoPage(GFTPDWGsGlobal* g, tag_RQSummaryInfoEx* summary, const uint8_t* p, uint64_t n) {
    PageReader r(p, n, g->nVersion >= kVerR2007);
    PageString s;
    for (int i = 0; i < 6; ++i) {
        if (!r.string(&s)) return kMalformed;
        if (i == 4) {
            int st = store(g, summary, RQSLOT_APPLICATION, "Application", s);
            if (st != kOk) return st;
        }
    }
    return kOk;
}

}  // namespace

int dwgR18SumInfo(GFTPDWGsGlobal* g, tag_RQSummaryInfoEx* summary) {
    for (uint32_t i = 0; i < g->nSections; ++i) {
        const DwgSection& sec = g->pSections[i];
        if (strcmp(sec.szName, kSectionHeader) == 0) {
            if (g->pHeaderData == nullptr) continue;
            SectionAsBuffer as(g, g->pHeaderData, g->nHeaderDataSize);
            if (dwgR15Header(g, summary) != kOk) ErrorLog("dwgR18SumInfo(): dwgR15Header() failed");
            continue;
        }
        const bool info = strcmp(sec.szName, kSectionSummary) == 0;
        const bool app = strcmp(sec.szName, kSectionAppInfo) == 0;
        if (!info && !app) continue;
        uint8_t* data = nullptr;
        uint64_t size = 0;
        int s = dwgBuildSection(g, sec, dwgR18PageDecoder(), &data, &size);
        if (s == kOk) s = info ? summaryPage(g, summary, data, size) : appInfoPage(g, summary, data, size);
        dwgFree(g, data);
        // The application information of the files in use does not follow
        // the six-string form; what it cannot give costs nothing else.
        if (s != kOk && app) {
            ErrorLog("dwgR18SumInfo(): dwgR18AppInfo() failed");
            continue;
        }
        if (s != kOk) {
            ErrorLog("dwgR18SumInfo(): dwgR18SummaryInfo() failed");
            return s;
        }
    }
    return kOk;
}

}  // namespace draftmoor
