// The query frame (handles, layouts, string output) and the document's
// pages, background pages, units, and header and footer strings and font.
#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <vector>

#include "vsd/data/strings.h"
#include "vsd/query/query.h"
#include "vsd/tree/type_table.h"

namespace plancraft {

namespace {

inline constexpr uint32_t kPointerSize6 = 18;
inline constexpr uint32_t kPointerSize5 = 16;

DataView ViewOf(const CVisObj* obj) { return obj ? obj->ObjData() : DataView(); }

}  // namespace

int CheckObjHandle(const CVisObj* obj) { return obj && obj->data && obj->signature == kObjSignature ? 1 : 0; }

bool IsStreamLayout(const CVisList* doc) { return uint32_t(doc->version()) > kVersion5; }

CVisObj* Child(const CVisList* doc, const CVisObj* parent, uint32_t type, uint32_t id) {
    return GetVisioObject(doc, parent, type, id);
}

DataView RecordExtent(const CVisList* doc, const uint8_t* p) {
    for (uint32_t i = 0; i < doc->count(); ++i) {
        tagVisObjList e;
        if (!doc->getListEntry(i, &e) || !e.object || !e.object->data) continue;
        const CVisObj* o = e.object;
        if (std::less_equal<const uint8_t*>()(o->data, p) && std::less<const uint8_t*>()(p, o->data + o->dataSize))
            return DataView(p, size_t(o->data + o->dataSize - p));
    }
    return {};
}

uint64_t FillStringBuffer(int version, uint8_t* out, uint64_t outSize, const uint8_t* src, uint64_t srcLen) {
    if (uint32_t(version) > 0xAFFFF) return 2 * uint64_t(CopyFormulaDataAsUnicode(src, size_t(srcLen / 2), out, size_t(outSize / 2)));
    return CopyFormulaDataAsString(src, size_t(srcLen), out, size_t(outSize));
}

uint64_t CopyBytesPtr(int version, const uint8_t** cursor, const uint8_t* end, uint8_t* out, int size) {
    if (size <= 0) return 0;
    if (uint32_t(version) < kVersion11) return CopyBytesAsString(cursor, end, out, size_t(size));
    return 2 * uint64_t(CopyBytesAsUnicode(cursor, end, out, size_t(size) / 2));
}

// The page entries of the Pages Collection: the count N (stream layout: u32
// at 20, 0 when (N - 1) x 18 + 46 exceeds twice the data size; older: u16 at
// 10), then N entries, of which only those inside the data are read.
uint32_t cPagesCommon(const CVisList* doc, uint32_t background) {
    if (!doc->pages) return kNotFound;
    DataView d = ViewOf(doc->pages);
    const bool stream = IsStreamLayout(doc);
    uint64_t N = 0, first = 0, step = 0, formatAt = 0;
    if (stream) {
        N = d.u32(20).value_or(0);
        if (N >= 1 && (N - 1) * 18 + 46 > 2 * uint64_t(d.size())) N = 0;
        first = 28, step = kPointerSize6, formatAt = 16;
    } else {
        N = d.u16(10).value_or(0);
        first = 12, step = kPointerSize5, formatAt = 2;
    }
    uint32_t pages = 0, backgrounds = 0;
    for (uint64_t i = 0; i < N; ++i) {
        const uint64_t at = first + i * step;
        if (!d.has(at, step)) break;
        uint32_t type = stream ? d.u32(at).value_or(0) : d.u16(at).value_or(0);
        if (type != kTypePage) continue;
        ++pages;
        if ((d.u8(at + formatAt).value_or(0) & 1) == 0) ++backgrounds;
    }
    return background ? backgrounds : pages;
}

uint32_t _cPages(const CVisList* doc) { return cPagesCommon(doc, 0); }
uint32_t _cBackgroundPages(const CVisList* doc) { return cPagesCommon(doc, 1); }

uint32_t _GetPageID(const CVisList* doc, int32_t index) {
    if (!doc->pages || index < 0) return kNotFound;
    DataView d = ViewOf(doc->pages);
    const bool stream = IsStreamLayout(doc);
    uint64_t N = stream ? d.u32(20).value_or(0) : d.u16(10).value_or(0);
    if (N < 1) return kNotFound;
    // The pages in pointer order: a child's id is its pointer's position.
    // The children are taken as they are, not searched by id, where the id
    // 0 would stand for any child (the first page, when empty pointers
    // come before it).
    std::vector<uint32_t> order;
    for (uint32_t k : doc->childrenOf(doc->pages->tableIndex)) {
        tagVisObjList e;
        if (!doc->getListEntry(k, &e) || !e.object || e.object->type != kTypePage || e.object->id >= N) continue;
        if (std::find(order.begin(), order.end(), e.object->id) == order.end()) order.push_back(e.object->id);
    }
    std::stable_sort(order.begin(), order.end());
    // The document's own page order: a count at 16 and that many page ids
    // after the pointer records. When every id names a page, those pages
    // come first in that order, the others after them in pointer order.
    if (stream) {
        const uint64_t count = d.u32(16).value_or(0), at = 28 + 18 * N;
        std::vector<uint32_t> listed;
        bool valid = count >= 1 && count <= order.size() && d.has(at, 4 * count);
        for (uint64_t k = 0; valid && k < count; ++k) {
            const uint32_t id = d.u32(at + 4 * k).value_or(0);
            valid = std::find(order.begin(), order.end(), id) != order.end() &&
                    std::find(listed.begin(), listed.end(), id) == listed.end();
            listed.push_back(id);
        }
        if (valid) {
            for (uint32_t id : order)
                if (std::find(listed.begin(), listed.end(), id) == listed.end()) listed.push_back(id);
            order = listed;
        }
    }
    return size_t(index) < order.size() ? order[size_t(index)] : kNotFound;
}

uint32_t _GetActivePageID(const CVisList* doc) {
    if (!doc->document || !doc->pages) return kNotFound;
    DataView d = ViewOf(doc->document);
    if (IsStreamLayout(doc)) return d.u32(12).value_or(kNotFound);
    auto v = d.u16(4);
    return v ? *v : kNotFound;
}

uint32_t _GetOrderPageID(const CVisList*, int32_t) { return kNotFound; }

CVisObj* GetPageObjectCommon(const CVisList* doc, const CVisObj* parent, uint32_t id) {
    return Child(doc, parent, kTypePage, id);
}

const uint8_t* GetPageMetrics(const CVisList* doc, const CVisObj* page, uint32_t* size) {
    if (!doc->pages || !page) return nullptr;
    CVisObj* o3f = Child(doc, doc->pages, kTypeObject3F);
    CVisObj* metrics = Child(doc, o3f, kTypePageMetrics, page->id & 0xFFFF);
    if (!metrics) return nullptr;
    return metrics->GetObjData(size);
}

CVisObj* _GetPage(const CVisList* doc, uint32_t pageId, tagVISPAGESIZE* size) {
    if (!doc->pages) return nullptr;
    CVisObj* page = GetPageObjectCommon(doc, doc->pages, pageId);
    if (!page || !size) return page;
    uint32_t n = 0;
    const uint8_t* m = GetPageMetrics(doc, page, &n);
    DataView d(m, n);
    const bool stream = IsStreamLayout(doc);
    auto w = d.f64(stream ? 21 : 7), h = d.f64(stream ? 29 : 15);
    if (!(w && h && *w > 0 && *h > 0)) {
        // Metrics without a size: the page properties' width and height cells.
        uint32_t pn = 0;
        const uint8_t* pp = GetPageProperty(doc, page, &pn);
        DataView props(pp, pn);
        auto pw = props.f64(1), ph = props.f64(10);
        if (pw && ph && *pw > 0 && *ph > 0) w = pw, h = ph;
    }
    if (w && h) {
        size->width = *w;
        size->height = *h;
    }
    return page;
}

int _IsBackgroundPage(const CVisList* doc, uint32_t pageId) {
    CVisObj* page = _GetPage(doc, pageId, nullptr);
    return page && (page->format & 1) == 0 ? 1 : 0;
}

uint32_t _GetBackgroundPageID(const CVisList* doc, uint32_t pageId) {
    CVisObj* page = _GetPage(doc, pageId, nullptr);
    if (!page) return kNotFound;
    DataView d = ViewOf(page);
    if (IsStreamLayout(doc)) return d.u32(8).value_or(kNotFound);
    auto v = d.u16(0);
    return v ? *v : kNotFound;
}

const uint8_t* GetPageProperty(const CVisList* doc, const CVisObj* page, uint32_t* size) {
    CVisObj* sheet = Child(doc, page, kTypePageSheet);
    CVisObj* xform = Child(doc, sheet, kTypeTransform);
    CVisObj* props = Child(doc, xform, 146);
    return props ? props->GetObjData(size) : nullptr;
}

uint8_t _GetPageMeasurementUnits(const CVisList* doc, uint32_t pageId) {
    CVisObj* page = _GetPage(doc, pageId, nullptr);
    if (!page) return 255;
    uint32_t n = 0;
    const uint8_t* p = GetPageProperty(doc, page, &n);
    return DataView(p, n).u8(45).value_or(255);
}

namespace {

// The data of the Header/Footer object's record of the kind (child of that
// type, or older layout's property of that id).
DataView HeaderFooterRecord(const CVisList* doc, uint16_t kind) {
    CVisObj* hf = Child(doc, doc->document, kTypeHeaderFooter);
    if (!hf) return {};
    if (IsStreamLayout(doc)) return ViewOf(Child(doc, hf, kind));
    uint16_t index = 0;
    if (!hf->FindFirstProp(kind, nullptr, &index)) return {};
    return hf->PropView(index);
}

}  // namespace

uint64_t _GetHeaderFooter(const CVisList* doc, int32_t which, ePosType pos, uint8_t* buffer, uint64_t size) {
    DataView d = HeaderFooterRecord(doc, 204);
    if (!d.data()) return 0;
    if (buffer && size) std::memset(buffer, 0, size_t(size));
    uint8_t* scratch = new (std::nothrow) uint8_t[512];
    if (!scratch) return 0;
    const bool wide = uint32_t(doc->version()) >= kVersion11;
    const int selected = (which == 0 || which == 1) && pos >= 0 && pos <= 2 ? which * 3 + int(pos) : -1;
    const uint8_t* cursor = d.data() + std::min<size_t>(2, d.size());
    const uint8_t* end = d.data() + d.size();
    uint64_t result = 0;
    for (int k = 0; k < 6; ++k) {
        uint64_t len = wide ? 2 * uint64_t(CopyBytesAsUnicode(&cursor, end, scratch, 256))
                            : CopyBytesAsString(&cursor, end, scratch, 512);
        if (k != selected) continue;
        result = len;
        if (buffer && size >= 2) std::memcpy(buffer, scratch, size_t(std::min<uint64_t>(len, size - 2)));
    }
    delete[] scratch;
    return result;
}

int _GetHeaderFooterFont(const CVisList* doc, VISHEADERFOOTER* out) {
    DataView d = HeaderFooterRecord(doc, 205);
    if (!d.data() || uint32_t(doc->version()) < kVersion11 || d.size() < 328 || !out) return 0;
    out->headerMargin = d.f64(123).value_or(0);
    out->footerMargin = d.f64(132).value_or(0);
    // The font is stored as a LOGFONT of UTF-16 face name: five i32, eight
    // style bytes, 32 units of face name.
    VISFONT& f = out->font;
    int64_t* ints[] = {&f.height, &f.width, &f.escapement, &f.orientation, &f.weight};
    for (int i = 0; i < 5; ++i) *ints[i] = int32_t(d.u32(140 + 4 * size_t(i)).value_or(0));
    uint8_t* bytes[] = {&f.italic, &f.underline, &f.strikeOut, &f.charSet,
                        &f.outPrecision, &f.clipPrecision, &f.quality, &f.pitchAndFamily};
    for (int i = 0; i < 8; ++i) *bytes[i] = d.u8(160 + size_t(i)).value_or(0);
    for (int i = 0; i < 32; ++i) f.faceName[i] = d.u16(168 + 2 * size_t(i)).value_or(0);
    f.faceName[31] = 0;
    out->colour = d.u32(316).value_or(0);
    return 1;
}

}  // namespace plancraft
