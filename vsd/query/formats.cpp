// Character, paragraph, line, fill, text-block and image formats of shapes,
// their foreign objects, and the document's fonts and colours.
#include "vsd/query/formats.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "vsd/data/strings.h"
#include "vsd/query/value_format.h"
#include "vsd/tree/type_table.h"

namespace plancraft {

namespace {

DataView ViewOf(const CVisObj* obj) { return obj ? obj->ObjData() : DataView(); }

uint32_t Colour(DataView d, size_t at) {
    tagVISCOLOR c{};
    d.copy(at, c.bytes, 4);
    return visColor2ColorRef(c);
}
uint32_t Percent(DataView d, size_t at) { return uint32_t(d.u8(at).value_or(0)) * 100 / 255; }
double F64(DataView d, size_t at) { return d.f64(at).value_or(0.0); }

}  // namespace

CVisObj* GetLocalFormat(const CVisList* doc, const CVisObj* shape, uint32_t parentType, uint32_t recordType,
                        uint32_t index) {
    CVisObj* parent = Child(doc, shape, parentType);
    if (!parent) return nullptr;
    // The parent's id list names its records: local format i is the child
    // of the record type with the low 16 bits of id number i.
    DataView d = parent->ListData();
    auto O = d.u32(0);
    if (!O || *O > d.size() || !d.has(*O, 4)) return nullptr;
    if (index >= d.u32(*O).value_or(0)) return nullptr;
    auto id = d.u32(uint64_t(*O) + 8 + 4ull * index);
    if (!id) return nullptr;
    return Child(doc, parent, recordType, *id & 0xFFFF);
}

CVisObj* GetLocalCharFormat(const CVisList* doc, const CVisObj* shape, uint32_t i) {
    return GetLocalFormat(doc, shape, kTypeFontFormat, 148, i);
}
CVisObj* GetLocalParaFormat(const CVisList* doc, const CVisObj* shape, uint32_t i) {
    return GetLocalFormat(doc, shape, kTypeParaFormat, 149, i);
}
CVisObj* GetLocalLineFormat(const CVisList* doc, const CVisObj* shape, uint32_t i) {
    return GetLocalFormat(doc, shape, kTypeTransform, 133, i);
}
CVisObj* GetLocalFillFormat(const CVisList* doc, const CVisObj* shape, uint32_t i) {
    return GetLocalFormat(doc, shape, kTypeTransform, 134, i);
}
CVisObj* GetLocalTxtBlockFormat(const CVisList* doc, const CVisObj* shape, uint32_t i) {
    return GetLocalFormat(doc, shape, kTypeTransform, 135, i);
}
CVisObj* GetLocalImageInfo(const CVisList* doc, const CVisObj* shape, uint32_t i) {
    return GetLocalFormat(doc, shape, kTypeTransform, 152, i);
}
CVisObj* GetLocalForeignObject(const CVisList* doc, const CVisObj* shape, uint32_t, uint32_t kind) {
    return Child(doc, shape, kind == 2 ? 13 : 12);
}

namespace {

// The shape whose text and runs of formats a shape shows: the shape itself
// when it has a text or formats of its own, else the first of its master
// shapes up the chain that has (each once), else the shape.
const CVisObj* RunOwner(const CVisList* doc, const CVisObj* shape,
                        CVisObj* (*local)(const CVisList*, const CVisObj*, uint32_t)) {
    std::vector<const CVisObj*> seen;
    for (const CVisObj* s = shape; s && std::find(seen.begin(), seen.end(), s) == seen.end();
         s = GetShapeFromMaster(doc, s)) {
        uint32_t n = 0;
        if (_GetShapeText(doc, s, 0, &n) || local(doc, s, 0)) return s;
        seen.push_back(s);
    }
    return shape;
}

// Runs of local formats k = 0, 1, ...: the one whose run covers the position.
// A shape that shows its master shape's text, with no formats of its own,
// shows that master shape's runs.
template <typename Convert, typename Out>
int RunFormat(const CVisList* doc, const CVisObj* shape, int* position, int* runLength, Out* out,
              CVisObj* (*local)(const CVisList*, const CVisObj*, uint32_t), Convert convert) {
    if (runLength) *runLength = 0;
    const uint32_t v = uint32_t(doc->version());
    if (v != kVersion11 && v != kVersion6) return 0;
    shape = RunOwner(doc, shape, local);
    uint32_t n = 0;
    const uint8_t* text = _GetShapeText(doc, shape, 0, &n);
    const int64_t length = text ? int64_t(v == kVersion11 ? DataView(text, n).unitStringLength(0)
                                                          : DataView(text, n).byteStringLength(0))
                                : 0;
    const int64_t pos = position ? *position : 0;
    int64_t end = 0;
    for (uint32_t k = 0;; ++k) {
        CVisObj* f = local(doc, shape, k);
        if (!f && k == 0 && v == kVersion11) {
            // A shape without formats of its own takes, for its whole text,
            // its text style's or its master shape's.
            f = InheritedFormat(doc, shape, StylePart::kText, [&](const CVisObj* s) { return local(doc, s, 0); });
            if (!f || pos < 0 || pos >= length) return 0;
            if (runLength) *runLength = int(length - pos);
            convert(doc, f, out);
            return 1;
        }
        if (!f) return 0;
        const uint32_t count = ViewOf(f).u32(0).value_or(0);
        end = count ? end + count : length;
        if (end > pos) {
            if (runLength) *runLength = int(end - pos);
            convert(doc, f, out);
            return 1;
        }
        if (count == 0 || k >= 0xFFFF) return 0;
    }
}

// Versions 3 to 5: the shape's local format properties (kind 148 or 149)
// when it has them, else its text format (its own, its style's or its
// master's) for the whole text.
template <typename Out>
int RunFormat5(const CVisList* doc, const CVisObj* shape, int* position, int* runLength, Out* out, uint16_t kind,
               int (*convert)(const CVisList*, const uint8_t*, Out*)) {
    if (runLength) *runLength = 0;
    if (IsStreamLayout(doc) || !shape) return 0;
    uint32_t n = 0;
    const uint8_t* text = _GetShapeText(doc, shape, 0, &n);
    const uint64_t length = text ? std::min<uint64_t>(DataView(text, n).byteStringLength(0), 0xFFFF) : 0;
    const int64_t pos = position ? *position : 0;
    if (pos < 0 || uint64_t(pos) >= length) return 0;
    CVisObj* formats = nullptr;
    const uint32_t count = _cLocalFormats(doc, shape, kind, &formats);
    const uint8_t* record = nullptr;
    uint32_t run = 0;
    if (count > 0) {
        run = GetNextStoryPos(formats, uint16_t(std::min<uint32_t>(count, 0xFFFF)), uint16_t(length), uint16_t(pos),
                              &record);
        // Runs that all end before the position wrap below it: none covers it.
        if (run + uint64_t(pos) > 0xFFFF) run = 0;
    } else {
        record = _GetShapeTextFormat(doc, shape, kind);
        run = uint32_t(length - uint64_t(pos));
    }
    if (run == 0 || !record) return 0;
    if (runLength) *runLength = int(run);
    return convert(doc, record, out);
}

}  // namespace

int _GetShapeFontFormat(const CVisList* doc, const CVisObj* shape, int* position, int* runLength, VISFONTFORMAT* out) {
    if (!IsStreamLayout(doc)) return RunFormat5(doc, shape, position, runLength, out, 148, ConvertFont5Format);
    if (uint32_t(doc->version()) == kVersion6)
        return RunFormat(doc, shape, position, runLength, out, GetLocalCharFormat, ConvertFont6Format);
    return RunFormat(doc, shape, position, runLength, out, GetLocalCharFormat, ConvertFont11Format);
}

int _GetShapeParaFormat(const CVisList* doc, const CVisObj* shape, int* position, int* runLength, VISPARAFORMAT* out) {
    if (!IsStreamLayout(doc)) return RunFormat5(doc, shape, position, runLength, out, 149, ConvertParaFormat);
    return RunFormat(doc, shape, position, runLength, out, GetLocalParaFormat, ConvertPara6Format);
}

namespace {

// The character format fields that versions 6 and 11 share: size, colour,
// bold and italic, attribute, position and the face name.
void Font6Common(const CVisList* doc, DataView d, VISFONTFORMAT* out) {
    out->size = double2long(F64(d, 18) * 72);
    out->colour = Colour(d, 6);
    const uint8_t s = d.u8(11).value_or(0);
    out->bold = s & 0x01 ? 1 : 0;
    out->italic = s & 0x02 ? 1 : 0;
    out->attribute = d.u8(12).value_or(0);
    out->position = d.u8(13).value_or(0);
    uint8_t name[128] = {};
    if (GetVisioFontName(doc, d.u16(4).value_or(0), name)) std::memcpy(out->faceName, name, sizeof name);
}

}  // namespace

int ConvertFont11Format(const CVisList* doc, const CVisObj* record, VISFONTFORMAT* out) {
    DataView d = ViewOf(record);
    if (!d.data() || !out) return 0;
    Font6Common(doc, d, out);
    out->language = d.u16(69).value_or(0);
    const uint8_t s = d.u8(11).value_or(0), t = d.u8(26).value_or(0);
    out->underline = (s & 0x04) || (t & 0x01) ? 1 : 0;
    out->strikeout = (t & 0x04) || (t & 0x20) ? 1 : 0;
    return 1;
}

int ConvertFont6Format(const CVisList* doc, const CVisObj* record, VISFONTFORMAT* out) {
    DataView d = ViewOf(record);
    if (!d.data() || !out) return 0;
    Font6Common(doc, d, out);
    out->language = d.u8(16).value_or(0);
    out->underline = d.u8(11).value_or(0) & 0x04 ? 1 : 0;
    out->strikeout = d.u8(26).value_or(0) & 0x04 ? 1 : 0;
    return 1;
}

int ConvertFont5Format(const CVisList* doc, const uint8_t* record, VISFONTFORMAT* out) {
    DataView d = record ? RecordExtent(doc, record) : DataView();
    if (!d.data() || !out) return 0;
    out->size = double2long(F64(d, 12) * 72);
    out->colour = _GetVisioColor(doc, d.u8(4).value_or(0));
    out->language = d.u8(10).value_or(0);
    const uint8_t s = d.u8(5).value_or(0);
    out->bold = s & 0x01 ? 1 : 0;
    out->italic = s & 0x02 ? 1 : 0;
    out->underline = s & 0x04 ? 1 : 0;
    out->strikeout = 0;
    out->attribute = d.u8(6).value_or(0);
    out->position = d.u8(7).value_or(0);
    uint8_t name[128] = {};
    if (GetVisioFontName(doc, d.u16(2).value_or(0), name)) std::memcpy(out->faceName, name, sizeof name);
    return 1;
}

namespace {

// The paragraph fields in VISPARAFORMAT's order; the version 3-5 record
// holds them two bytes earlier than the version 6 and 11 one.
void ParaFields(DataView d, size_t earlier, VISPARAFORMAT* out) {
    out->alignment = d.u8(58 - earlier).value_or(0);
    out->leftIndent = F64(d, 14 - earlier);
    out->rightIndent = F64(d, 23 - earlier);
    out->firstIndent = F64(d, 5 - earlier);
    out->spaceBefore = F64(d, 41 - earlier);
    out->spaceAfter = F64(d, 50 - earlier);
    out->lineSpacing = F64(d, 32 - earlier);
}

}  // namespace

int ConvertParaFormat(const CVisList* doc, const uint8_t* record, VISPARAFORMAT* out) {
    DataView d = record ? RecordExtent(doc, record) : DataView();
    if (!d.data() || !out) return 0;
    ParaFields(d, 2, out);
    return 1;
}

int ConvertPara6Format(const CVisList*, const CVisObj* record, VISPARAFORMAT* out) {
    DataView d = ViewOf(record);
    if (!d.data() || !out) return 0;
    ParaFields(d, 0, out);
    return 1;
}

int ConvertLine11Format(const CVisList*, const CVisObj* record, VISLINEFORMAT* out) {
    DataView d = ViewOf(record);
    if (!d.data() || !out) return 0;
    out->weight = F64(d, 1);
    out->colour = Colour(d, 9);
    out->pattern = d.u8(14).value_or(0);
    out->rounding = F64(d, 16);
    out->attribute = d.u8(27).value_or(0);
    out->beginKind = d.u8(25).value_or(0);
    out->endKind = d.u8(26).value_or(0);
    out->beginAttribute = d.u8(29).value_or(0);
    out->endAttribute = d.u8(28).value_or(0);
    return 1;
}

int ConvertFill11Format(const CVisList*, const CVisObj* record, VISFILLFORMAT* out) {
    DataView d = ViewOf(record);
    if (!d.data() || !out) return 0;
    out->foreground = Colour(d, 0);
    out->foregroundTransparency = Percent(d, 4);
    out->background = Colour(d, 5);
    out->backgroundTransparency = Percent(d, 9);
    out->pattern = d.u8(10).value_or(0);
    out->shadowForeground = Colour(d, 11);
    out->shadowForegroundTransparency = Percent(d, 15);
    out->shadowBackground = Colour(d, 16);
    out->shadowBackgroundTransparency = Percent(d, 20);
    out->shadowPattern = d.u8(21).value_or(0);
    out->shadowKind = d.u8(22).value_or(0);
    out->shadow[0] = F64(d, 24);
    out->shadow[1] = F64(d, 33);
    out->shadow[2] = F64(d, 42);
    out->shadow[3] = F64(d, 50);
    return 1;
}

int ConvertTxtBlock11Format(const CVisList*, const CVisObj* record, VISTXTBLOCKFORMAT* out) {
    DataView d = ViewOf(record);
    if (!d.data() || !out) return 0;
    out->left = F64(d, 1);
    out->right = F64(d, 10);
    out->top = F64(d, 19);
    out->bottom = F64(d, 28);
    out->verticalAlignment = d.u8(36).value_or(1);
    out->attribute = d.u8(37).value_or(0);
    return 1;
}

int ConvertImageInfo11Format(const CVisList*, const CVisObj* record, VISIMAGEINFO* out) {
    DataView d = ViewOf(record);
    if (!d.data() || !out) return 0;
    for (int i = 0; i < 4; ++i) out->value[i] = F64(d, 1 + 9 * size_t(i));
    out->kind = d.u16(36).value_or(0);
    if (out->kind == 2) {
        out->kind2Value = d.u32(38).value_or(0);
        out->kind2Flag = d.u8(42).value_or(0) ? 1 : 0;
        out->kind2Values[0] = F64(d, 44);
        out->kind2Values[1] = F64(d, 52);
        out->a = out->b = out->c = 0;
        out->d = out->e = out->f = out->g = 0;
        out->h = 0;
    } else {
        out->kind2Value = out->kind2Flag = 0;
        out->kind2Values[0] = out->kind2Values[1] = 0;
        out->a = d.u16(38).value_or(0);
        out->b = d.u16(40).value_or(0);
        out->c = d.u16(42).value_or(0);
        out->d = d.u16(46).value_or(0);
        out->e = d.u16(52).value_or(0);
        out->f = d.u16(50).value_or(0);
        out->g = d.u16(48).value_or(0);
        out->h = d.u16(54).value_or(0);
    }
    return 1;
}

int _GetShapeLineFormat(const CVisList* doc, const CVisObj* shape, VISLINEFORMAT* out) {
    CVisObj* r = InheritedFormat(doc, shape, StylePart::kLine, [&](const CVisObj* s) { return GetLocalLineFormat(doc, s, 0); });
    return r ? ConvertLine11Format(doc, r, out) : 0;
}

int _GetShapeFillFormat(const CVisList* doc, const CVisObj* shape, VISFILLFORMAT* out) {
    CVisObj* r = InheritedFormat(doc, shape, StylePart::kFill, [&](const CVisObj* s) { return GetLocalFillFormat(doc, s, 0); });
    return r ? ConvertFill11Format(doc, r, out) : 0;
}

int _GetShapeTxtBlockFormat(const CVisList* doc, const CVisObj* shape, VISTXTBLOCKFORMAT* out) {
    CVisObj* r =
        InheritedFormat(doc, shape, StylePart::kText, [&](const CVisObj* s) { return GetLocalTxtBlockFormat(doc, s, 0); });
    return r ? ConvertTxtBlock11Format(doc, r, out) : 0;
}

int _GetShapeImageInfo(const CVisList* doc, const CVisObj* shape, VISIMAGEINFO* out) {
    CVisObj* r = InheritedFormat(doc, shape, StylePart::kNone, [&](const CVisObj* s) { return GetLocalImageInfo(doc, s, 0); });
    return r ? ConvertImageInfo11Format(doc, r, out) : 0;
}

int _GetShapeForeignObject(const CVisList* doc, const CVisObj* shape, VISFOREIGNOBJECT* out) {
    if (!out) return 0;
    const uint32_t kind = out->kind;
    CVisObj* r =
        InheritedFormat(doc, shape, StylePart::kNone, [&](const CVisObj* s) { return GetLocalForeignObject(doc, s, 0, kind); });
    if (!r) return 0;
    uint32_t n = 0;
    out->data = r->GetObjData(&n);
    out->size = n;
    return 1;
}

const uint8_t* _GetVisioFont(const CVisList* doc, uint16_t font, uint32_t* size) {
    if (!doc->fonts) return nullptr;
    CVisObj* f = Child(doc, doc->fonts, 25, font);
    return f ? f->GetObjData(size) : nullptr;
}

const uint8_t* _GetVisio11Font(const CVisList* doc, uint16_t font, uint32_t* size) {
    CVisObj* f = Child(doc, Child(doc, doc->document, 216), 215, font);
    return f ? f->GetObjData(size) : nullptr;
}

uint64_t GetVisioFontName(const CVisList* doc, uint16_t font, uint8_t* buffer) {
    const uint32_t v = uint32_t(doc->version());
    uint32_t n = 0;
    if (v == kVersion11) {
        const uint8_t* p = _GetVisio11Font(doc, font, &n);
        if (!p || n < 4) return 0;
        return 2 * uint64_t(CopyUnicode(p + 4, p + n, buffer, 32));
    }
    const uint8_t* p = _GetVisioFont(doc, font, &n);
    const uint32_t at = v == kVersion6 ? 6 : 4;
    if (!p || n < at) return 0;
    return CopyString(p + at, p + n, buffer, 128);
}

uint32_t _GetVisioColor(const CVisList* doc, uint8_t index) {
    DataView d = ViewOf(Child(doc, doc->document, 22));
    auto top = d.u8(2);
    if (!top || index > *top) return kNotFound;
    return d.u32(4 + 4 * size_t(index)).value_or(kNotFound);
}

uint16_t cProps(const CVisObj* obj) { return CheckObjHandle(obj) ? obj->cProp() : 0; }

const uint8_t* GetVisProp(const CVisObj* obj, uint16_t index, uint16_t* id, uint16_t* size) {
    if (!CheckObjHandle(obj)) return nullptr;
    tagPROPTAB_ENTRY_EXT e{};
    const uint8_t* p = obj->GetObjProp(index, size, &e);
    if (p && id) *id = e.id;
    return p;
}

}  // namespace plancraft
