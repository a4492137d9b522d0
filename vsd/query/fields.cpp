// Text fields of shape text, their strings, and the character and paragraph
// runs of older-layout text.
#include <algorithm>
#include <cstring>

#include "vsd/data/strings.h"
#include "vsd/query/query.h"
#include "vsd/query/value_format.h"
#include "vsd/tree/type_table.h"

namespace plancraft {

namespace {

DataView ViewOf(const CVisObj* obj) { return obj ? obj->ObjData() : DataView(); }

bool IsWide(const CVisList* doc) { return uint32_t(doc->version()) >= kVersion11; }

// The first four bytes of a stored value, as a string index.
uint32_t StringIndexOf(const VISUNIT& v) {
    uint8_t b[8];
    std::memcpy(b, &v.value, 8);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

VISUNIT UnitAt(DataView d, size_t at) {
    VISUNIT u{};
    u.unit = d.u8(at).value_or(0);
    u.value = d.f64(at + 1).value_or(0.0);
    return u;
}

void FillFormats(DataView d, VISTEXTFIELD* out, bool version11) {
    out->format = d.u8(28).value_or(0);
    out->format2 = d.u8(29).value_or(0);
    out->format3 = d.u8(30).value_or(0);
    out->format4 = version11 ? d.u8(31).value_or(0) : 0;
}

}  // namespace

uint32_t _cTextFields(const CVisList* doc, const CVisObj* shape) {
    if (!shape || shape->type != kTypeShape) return 0;
    if (!IsStreamLayout(doc)) {
        uint32_t n = 0;
        const uint8_t* t = _GetShapeText(doc, shape, 0, &n);
        return t ? uint32_t(std::count(t, t + n, uint8_t(0x1E))) : 0;
    }
    CVisObj* tf = Child(doc, shape, kTypeTextField);
    return tf ? ViewOf(tf).u32(4).value_or(0) / 4 : 0;
}

CVisObj* GetTextFieldPropObject(const CVisList* doc, const CVisObj* collection, int32_t index) {
    if (!collection || index < 0 || uint32_t(index) >= GetListIDsCount(collection)) return nullptr;
    uint32_t id = GetObjIDFromOrderList(collection, index);
    if (id == 0xFFFFFFFF) return nullptr;
    return Child(doc, collection, 161, id);
}

int _GetTextField2(const CVisList* doc, const CVisObj* shape, int32_t index, VISTEXTFIELD* field) {
    if (!shape || (shape->type != kTypeGroup && shape->type != kTypeShape) || !IsStreamLayout(doc) || !field)
        return 0;
    CVisObj* fo = GetTextFieldPropObject(doc, Child(doc, shape, kTypeTextField), index);
    if (!fo) return 0;
    DataView d = ViewOf(fo);
    const bool v11 = uint32_t(doc->version()) == kVersion11;
    FillFormats(d, field, v11);
    VISUNIT value = UnitAt(d, 7);
    const uint8_t fmt = d.u8(28).value_or(0), precision = d.u8(30).value_or(0);
    if (value.unit == 232) {
        GetFieldValueStr(doc, shape, StringIndexOf(value), field->value, uint64_t(std::max(field->valueSize, 0)));
    } else {
        GetTextFieldCommon(doc, shape, value, fmt, 0, precision, field->value, uint64_t(std::max(field->valueSize, 0)));
    }
    if (precision == 255 && field->formatString) {
        GetCellFormulaData(fo, doc->version(), v11 ? 54 : 36, 2, field->formatString,
                           uint64_t(std::max(field->formatStringSize, 0)));
    }
    return 0;
}

uint64_t GetTextFieldCommon(const CVisList* doc, const CVisObj* shape, const VISUNIT& value, uint8_t format, uint8_t,
                            uint8_t precision, uint8_t* buffer, uint64_t size) {
    if (format != 0 || value.unit == 233) return 0;
    if (value.unit == 232) return GetFieldValueStr(doc, shape, StringIndexOf(value), buffer, size);
    char text[64];
    visUnit2Str(value, precision, text, sizeof text);
    const size_t len = std::strlen(text);
    if (buffer) {
        if (uint32_t(doc->version()) == kVersion11) {
            uint8_t wide[2 * 64];
            for (size_t i = 0; i < len; ++i) PutUnit(wide + 2 * i, static_cast<unsigned char>(text[i]));
            CopyFormulaDataAsUnicode(wide, len, buffer, size_t(size / 2));
        } else {
            CopyFormulaDataAsString(reinterpret_cast<const uint8_t*>(text), len, buffer, size_t(size));
        }
    }
    return len;
}

const uint8_t* GetStringValue(const CVisList* doc, const CVisObj* shape, uint32_t stringIndex, uint32_t* size) {
    CVisObj* s = Child(doc, Child(doc, shape, kTypeStringCollection), kTypeString, stringIndex);
    return s ? s->GetObjData(size) : nullptr;
}

uint64_t GetFieldValueStr(const CVisList* doc, const CVisObj* shape, uint32_t stringIndex, uint8_t* buffer,
                          uint64_t size) {
    uint32_t n = 0;
    const uint8_t* p = GetStringValue(doc, shape, stringIndex, &n);
    if (!p) return 0;
    DataView d(p, n);
    uint64_t len = IsWide(doc) ? 2 * uint64_t(d.unitStringLength(0)) : d.byteStringLength(0);
    if (len && buffer) FillStringBuffer(doc->version(), buffer, size, p, len);
    return len;
}

int FillTextField6Info(const CVisList*, const CVisObj* field, VISTEXTFIELD* out, VISUNIT* a, VISUNIT* b) {
    if (!field || !out) return 0;
    DataView d = ViewOf(field);
    FillFormats(d, out, false);
    if (a) *a = UnitAt(d, 7);
    if (b) *b = UnitAt(d, 17);
    return 1;
}

int FillTextField11Info(const CVisList*, const CVisObj* field, VISTEXTFIELD* out, VISUNIT* a, VISUNIT* b) {
    if (!field || !out) return 0;
    DataView d = ViewOf(field);
    FillFormats(d, out, true);
    if (a) *a = UnitAt(d, 7);
    if (b) *b = UnitAt(d, 17);
    return 1;
}

uint64_t GetFieldValue5(const CVisList* doc, const CVisObj* shape, VISUNIT* value, uint8_t* buffer, uint64_t size) {
    if (!shape || shape->type != kTypeShape) return 0;
    CVisObj* tf = Child(doc, shape, kTypeTextField);
    uint16_t index = 0;
    if (!tf || !tf->FindFirstProp(161, nullptr, &index)) return 0;
    DataView p = tf->PropView(index);
    VISUNIT u{p.u8(3).value_or(0), p.f64(4).value_or(0.0)};
    if (value) *value = u;
    if (u.unit != 232) return 0;
    const uint16_t stringIndex = p.u16(4).value_or(0);
    if (stringIndex != 0xFFFD) return GetFieldValueStr(doc, shape, stringIndex, buffer, size);
    FORMULA_ENTRY rec;
    if (!tf->FindRowFormula(index, 0, 2, 14, &rec)) return 0;
    DataView f = rec.formula();
    const uint8_t token = f.u8(0).value_or(0);
    if (token == 0x72 && f.u16(3).value_or(0) == 242) {
        _GetUserDefinedRow(doc, shape, f.u16(1).value_or(0));
        return 0;
    }
    if (token != 0x60) return 0;
    // The length byte at 1, the characters from 2, cut at the record's end.
    uint64_t n = std::min<uint64_t>(f.u8(1).value_or(0), f.size() > 2 ? f.size() - 2 : 0);
    if (buffer) CopyFormulaDataAsString(f.at(2), size_t(n), buffer, size_t(size));
    return n;
}

uint64_t GetTextField5(const CVisList* doc, const CVisObj* shape, const uint8_t* code, size_t codeSize, uint8_t* buffer,
                       uint64_t size) {
    if (!code || codeSize < 4 || code[0] != 0x1E) return 0;
    const uint8_t format = uint8_t(code[1] - 0x20), precision = uint8_t(code[3] - 0x20);
    CVisObj* tf = Child(doc, shape, kTypeTextField);
    uint16_t index = 0;
    if (!tf || !tf->FindFirstProp(161, nullptr, &index)) return 0;
    DataView p = tf->PropView(index);
    VISUNIT u{p.u8(3).value_or(0), p.f64(4).value_or(0.0)};
    return GetTextFieldCommon(doc, shape, u, format, 0, precision, buffer, size);
}

uint16_t GetNextStoryPos(const CVisObj* format, uint16_t count, uint16_t textLength, uint16_t position,
                         const uint8_t** property) {
    uint16_t wanted;
    if (format && format->type == kTypeFontFormat) {
        wanted = 148;
    } else if (format && format->type == kTypeParaFormat) {
        wanted = 149;
    } else {
        return 0;
    }
    const bool valid = CheckObjHandle(format) != 0;
    uint32_t runEnd = 0;
    const uint8_t* last = nullptr;
    for (uint16_t i = 0; i < count && runEnd <= position; ++i) {
        tagPROPTAB_ENTRY_EXT e{};
        uint16_t sz = 0;
        const uint8_t* p = valid ? format->GetObjProp(i, &sz, &e) : nullptr;
        if (p && e.id == wanted) {
            uint16_t len = DataView(p, sz).u16(0).value_or(0);
            runEnd = len ? runEnd + len : textLength;
            last = p;
        } else {
            last = nullptr;
        }
    }
    if (property) *property = last;
    return uint16_t(runEnd - position);
}

uint16_t _GetShapeRTFText(const CVisList* doc, const CVisObj* shape, char* buffer, uint16_t size, uint16_t position,
                          uint8_t* charFormat, uint8_t* paraFormat) {
    uint32_t n = 0;
    const uint8_t* text = _GetShapeText(doc, shape, 1, &n);
    if (!text) return 0;
    const uint16_t L = uint16_t(std::min<size_t>(DataView(text, n).byteStringLength(0), 0xFFFF));
    if (position > L) return 0;
    auto run = [&](uint32_t flag, uint32_t localType, uint16_t kind, const uint8_t** fmt) -> uint16_t {
        CVisObj* local = Child(doc, shape, localType);
        uint16_t props = local ? local->cProp() : 0;
        if (CheckObjHandle(shape) && shape->GetObjAttrib(flag) && props > 0)
            return GetNextStoryPos(local, props, L, position, fmt);
        *fmt = _GetShapeTextFormat(doc, shape, kind);
        return L;
    };
    const uint8_t* cf = nullptr;
    const uint8_t* pf = nullptr;
    const uint16_t c = run(0x8, kTypeFontFormat, 148, &cf);
    const uint16_t p = run(0x10, kTypeParaFormat, 149, &pf);
    const uint16_t length = std::min(c, p);
    if (buffer && size) {
        const size_t count = std::min<size_t>(size_t(length) + 1, size);
        for (size_t i = 0; i < count; ++i) {
            const size_t at = size_t(position) + i;
            buffer[i] = at < n ? char(text[at]) : 0;
        }
    }
    // The format records' leading bytes, as far as the data holding them reach.
    auto copyFormat = [&](const uint8_t* rec, uint8_t* out, size_t want) {
        if (!rec || !out) return;
        DataView extent = RecordExtent(doc, rec);
        const size_t avail = std::min(want, extent.size());
        std::memcpy(out, rec, avail);
        std::memset(out + avail, 0, want - avail);
    };
    copyFormat(cf, charFormat, 24);
    copyFormat(pf, paraFormat, 59);
    return length;
}

}  // namespace plancraft
