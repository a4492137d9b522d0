// Shape sheets: geometry sections, shape-sheet records with their inheritance
// from styles and master shapes, text transforms, 1-D endpoints and local
// formats. Style and master chains are followed with a visited set, so
// records that refer to one another in a loop still end the search.
#include <algorithm>
#include <vector>

#include "vsd/query/query.h"
#include "vsd/tree/chunk_index.h"
#include "vsd/tree/type_table.h"

namespace plancraft {

namespace {

// A null object becomes an empty view, so the reads by offset below yield no value and callers
// need no null test of their own.
DataView ViewOf(const CVisObj* obj) { return obj ? obj->ObjData() : DataView(); }

bool IsShape(const CVisObj* obj) { return CheckObjHandle(obj) && obj->type == kTypeShape; }
// Groups carry geometry and a text block of their own too (a routed
// connector drawn as a group of its labels, a box with its caption).
bool IsShapeOrGroup(const CVisObj* obj) {
    return CheckObjHandle(obj) && (obj->type == kTypeShape || obj->type == kTypeGroup);
}

// Offsets of the master and style references in a shape's own data.
struct ShapeRefs {
    // Byte offsets into the object's data. Each reference is read as a 16-bit id, whichever layout
    // is in use.
    uint32_t master, masterShape, lineStyle, fillStyle, textStyle;
};
ShapeRefs RefsOf(const CVisList* doc) {
    if (IsStreamLayout(doc)) return {18, 26, kStreamLineStyleAt, kStreamFillStyleAt, kStreamTextStyleAt};
    return {6, 8, 10, 12, 14};
}

// The master's shape that a shape inherits from, or null.
CVisObj* InheritedShape(const CVisList* doc, const CVisObj* shape) {
    const ShapeRefs r = RefsOf(doc);
    DataView d = ViewOf(shape);
    auto m = d.u16(r.master), ms = d.u16(r.masterShape);
    // A master id of 0xFFFF stands for "no master", which ends the inheritance chain here.
    if (!m || !ms || *m == 0xFFFF || !doc->masters) return nullptr;
    CVisObj* master = Child(doc, doc->masters, kTypeMasterShape, *m);
    return Child(doc, master, kTypeShape, *ms);
}

// Asks ask(shape) of the shape and then of its masters' shapes in turn,
// each at most once.
template <typename Ask>
const uint8_t* AlongMasters(const CVisList* doc, const CVisObj* shape, Ask ask) {
    // Holds the shapes already asked. If A inherits from B and B from A, both are asked once, then
    // A is found here and the search ends with null. The first non-null answer wins, so a shape's
    // own value hides its master's.
    std::vector<const CVisObj*> seen;
    while (shape && std::find(seen.begin(), seen.end(), shape) == seen.end()) {
        seen.push_back(shape);
        if (const uint8_t* r = ask(shape)) return r;
        shape = InheritedShape(doc, shape);
    }
    return nullptr;
}

// The header of a chunk and the bytes of it that lie inside its stream.
DataView ChunkRecord(const CVisObj* owner, const uint8_t* header) {
    // Only a chunk object with a stream has header bytes to bound. Anything else gives an empty
    // view, which callers see as a record with no readable fields.
    auto* chunk = dynamic_cast<const CVis6ObjEx*>(owner);
    if (!chunk || !chunk->stream || !header) return {};
    const CVis6Obj* s = chunk->stream;
    // The header must point into this stream's data, since the distance to the end becomes the
    // unsigned size of the view.
    const uint8_t* end = s->data + s->dataSize;
    DataView h(header, size_t(end - header));
    // The length is widened to 64 bits before the header size is added, so a stored value near
    // 0xFFFFFFFF cannot wrap round to a small record.
    uint64_t len = h.u32(12).value_or(0);
    return h.sub(0, kChunkHeaderSize + len);
}

// A shape's geometry list: the section count at 64 and the section ids from
// 76, read over the shape's data together with the 8 list bytes past its
// length, where drawings keep the last section ids.
DataView GeometryList(const CVisObj* shape) { return shape ? shape->ListData() : DataView(); }

}  // namespace

// In the stream layout the record is a child chunk of the given kind; otherwise it is a property
// of obj itself. Null means it was not found, and size may then be unwritten, so callers should
// set it beforehand or ignore it.
const uint8_t* ShapeSheetRecord(const CVisList* doc, const CVisObj* obj, uint16_t kind, uint32_t* size) {
    if (!obj) return nullptr;
    if (IsStreamLayout(doc)) {
        CVisObj* c = Child(doc, obj, kind);
        return c ? c->GetObjData(size) : nullptr;
    }
    uint16_t sz = 0;
    const uint8_t* p = obj->FindFirstProp(kind, &sz, nullptr);
    if (p && size) *size = sz;
    return p;
}

uint32_t _cShapeGeometryObjs(const CVisList* doc, const CVisObj* shape) {
    if (uint32_t(doc->version()) != kVersion11 || !IsShapeOrGroup(shape)) return 0;
    DataView d = GeometryList(shape);
    uint64_t N = d.u16(64).value_or(0);
    // The list is taken whole or not at all: with N = 3 it needs 76 + 12 = 88 bytes, and a shorter
    // one counts as no sections.
    if (N == 0 || 76 + 4 * N > d.size()) return 0;
    return uint32_t(N);
}

int _GetShapeGeometry(const CVisList* doc, const CVisObj* shape, int32_t section, VISGEOMETRY* out) {
    // The count call also checks version, object type and list length, so a section below N has
    // its id inside the list.
    const uint32_t N = _cShapeGeometryObjs(doc, shape);
    if (section < 0 || uint32_t(section) >= N || !out) return 0;
    // Entries are 4 bytes apart, but only the first 16 bits are the id: section 2 is read at 84.
    auto secId = GeometryList(shape).u16(76 + 4 * uint64_t(section));
    CVisObj* sec = secId ? Child(doc, shape, kTypeGeometry, *secId) : nullptr;
    if (!sec) return 0;
    const uint32_t count = sec->cChildren();
    out->count = int32_t(count);
    out->rows.clear();
    try {
        // The count is already stored when this allocation fails, so a caller must go by the
        // return value and not by out->count.
        out->rows.assign(count, VISGEOROW{});
    } catch (...) {
        return 0;
    }
    for (uint32_t i = 0; i < count; ++i) {
        VISGEOROW& row = out->rows[i];
        row.type = 0;
        DataView h = ChunkRecord(sec, sec->GetChildStruct(int(i), nullptr));
        auto t = h.u16(0);
        // An unreadable row stays in place with type 0, which keeps row indexes equal to the child
        // indexes of the section.
        if (!t) continue;
        row.type = *t;
        int values = 0;
        // The section's start row: its flags byte (0x1 no fill, 0x2 no line,
        // 0x4 not shown) as value 1.
        if (row.type == kGeometryStartRow) row.value[0] = h.u8(kChunkHeaderSize).value_or(0);
        // The row type decides how many coordinates are read; for types not named here the loop
        // below does nothing.
        if (row.type == 138 || row.type == 139) values = 2;
        else if (row.type == 140) values = 3;
        else if (row.type == 143 || row.type == 144) values = 6;
        for (int k = 0; k < values; ++k) {
            // Each 8-byte double starts 9 bytes after the one before: 20, 29, 38 and so on up to
            // 65 for six values. One that falls outside the record leaves its value as
            // initialised.
            if (auto v = h.f64(20 + 9 * uint64_t(k))) row.value[k] = *v;
        }
    }
    return 1;
}

// Unlike the overload that fills a VISGEOMETRY, this one takes the section ids from the shape's
// plain data, with the count at 28 and 2-byte ids from 32, so section 3 is at 38. It refuses
// groups and returns the section object itself.
CVisObj* _GetShapeGeometry(const CVisList* doc, const CVisObj* shape, uint16_t section) {
    if (!IsShape(shape)) return nullptr;
    DataView d = ViewOf(shape);
    auto n = d.u16(28);
    if (!n || section >= *n) return nullptr;
    auto id = d.u16(32 + 2 * uint64_t(section));
    return id ? Child(doc, shape, kTypeGeometry, *id) : nullptr;
}

CVisObj* GetShapeSheet(const CVisList* doc, const CVisObj* obj) { return Child(doc, obj, kTypeTransform); }

CVisObj* _GetMasterShape(const CVisList* doc, uint16_t masterId, uint16_t shapeId) {
    if (!doc->masters || masterId == 0xFFFF) return nullptr;
    return Child(doc, Child(doc, doc->masters, kTypeMasterShape, masterId), kTypeShape, shapeId);
}

// Looks in the shape's own sheet and then in those of its masters' shapes. Styles are not
// consulted; _GetShapeFormat does that.
const uint8_t* _GetSection(const CVisList* doc, const CVisObj* shape, uint16_t kind) {
    if (!IsShape(shape)) return nullptr;
    return AlongMasters(doc, shape, [&](const CVisObj* s) -> const uint8_t* {
        CVisObj* sheet = GetShapeSheet(doc, s);
        return sheet ? sheet->FindFirstProp(kind, nullptr, nullptr) : nullptr;
    });
}

// Returns 1 when some style settles the question and 0 when the chain ends without an answer. A
// result of 1 can still leave *out null, so callers must test both.
int GetStyle(const CVisList* doc, uint16_t styleId, uint16_t kind, const uint8_t** out) {
    if (out) *out = nullptr;
    std::vector<uint16_t> seen;
    while (true) {
        if (!doc->styles || styleId == 0xFFFF) return 0;
        if (std::find(seen.begin(), seen.end(), styleId) != seen.end()) return 0;
        seen.push_back(styleId);
        CVisObj* style = Child(doc, doc->styles, kTypeStyle, styleId);
        CVisObj* sheet = Child(doc, style, kTypeTransform);
        uint16_t index = 0;
        if (!sheet || !sheet->FindFirstProp(147, nullptr, &index)) return 0;
        if (kind < 133 || kind > 135) return 0;
        const int part = kind - 133;
        // Property 147 starts with one flag byte for each of the kinds 133 to 135. Kind 134 gives
        // part 1, so its flag is byte 1 and its parent style id is at 12.
        DataView f = sheet->PropView(index);
        // A zero flag ends the search with success and no record; the parent style is not asked.
        if (f.u8(size_t(part)).value_or(0) == 0) return 1;
        if (const uint8_t* own = sheet->FindFirstProp(kind, nullptr, nullptr)) {
            if (out) *out = own;
            return 1;
        }
        // The flag is set but this style has no record of its own, so the search moves to the
        // parent for this same part. Line, fill and text can thus follow different parents.
        auto parent = ViewOf(style).u16(10 + 2 * size_t(part));
        if (!parent) return 0;
        styleId = *parent;
    }
}

// Works like GetStyle, but the record sits in a child of objectType instead of the sheet, and the
// parent is the text one at 14 whatever the kind.
int GetTextStyle(const CVisList* doc, uint16_t styleId, uint16_t objectType, uint16_t kind, const uint8_t** out) {
    if (out) *out = nullptr;
    std::vector<uint16_t> seen;
    while (true) {
        if (!doc->styles || styleId == 0xFFFF) return 0;
        if (std::find(seen.begin(), seen.end(), styleId) != seen.end()) return 0;
        seen.push_back(styleId);
        CVisObj* style = Child(doc, doc->styles, kTypeStyle, styleId);
        if (!style) return 0;
        bool local = true;
        // For kinds 148 and 149 an attribute bit tells whether the style's own format counts. With
        // the bit clear, a record that is present is passed over in favour of the parent's.
        if (kind == 148) local = style->GetObjAttrib(0x8) != 0;
        if (kind == 149) local = style->GetObjAttrib(0x10) != 0;
        if (local) {
            CVisObj* c = Child(doc, style, objectType);
            if (const uint8_t* p = c ? c->FindFirstProp(kind, nullptr, nullptr) : nullptr) {
                if (out) *out = p;
                return 1;
            }
        }
        auto parent = ViewOf(style).u16(14);
        if (!parent) return 0;
        styleId = *parent;
    }
}

const uint8_t* _GetShapeFormat(const CVisList* doc, const CVisObj* shape, uint16_t kind) {
    // The starting shape must have a sheet of its own. A master's shape without one is merely
    // skipped in the walk below.
    if (!IsShape(shape) || !GetShapeSheet(doc, shape)) return nullptr;
    const ShapeRefs r = RefsOf(doc);
    return AlongMasters(doc, shape, [&](const CVisObj* s) -> const uint8_t* {
        CVisObj* sheet = GetShapeSheet(doc, s);
        if (!sheet) return nullptr;
        // The order of precedence is the shape's own property, then its style chain, and only then
        // the master's shape, which goes through the same steps.
        if (const uint8_t* own = sheet->FindFirstProp(kind, nullptr, nullptr)) return own;
        if (kind >= 133 && kind <= 135) {
            const uint32_t at = kind == 133 ? r.lineStyle : kind == 134 ? r.fillStyle : r.textStyle;
            auto styleId = ViewOf(s).u16(at);
            const uint8_t* found = nullptr;
            // GetStyle can succeed with no record, and the search must then go on to the master,
            // hence the extra test of found.
            if (styleId && GetStyle(doc, *styleId, kind, &found) && found) return found;
        }
        return nullptr;
    });
}

const uint8_t* _GetShapeTextFormat(const CVisList* doc, const CVisObj* shape, uint16_t kind) {
    if (!IsShape(shape)) return nullptr;
    uint32_t flag, localType;
    if (kind == 148) {
        flag = 0x8, localType = kTypeFontFormat;
    } else if (kind == 149) {
        flag = 0x10, localType = kTypeParaFormat;
    } else {
        return nullptr;
    }
    const ShapeRefs r = RefsOf(doc);
    return AlongMasters(doc, shape, [&](const CVisObj* s) -> const uint8_t* {
        // With the flag set, the local child is the sole source for this shape: if it lacks the
        // record, the shape's text style is not tried and the walk goes to the master.
        if (s->GetObjAttrib(flag)) {
            CVisObj* c = Child(doc, s, localType);
            return c ? c->FindFirstProp(kind, nullptr, nullptr) : nullptr;
        }
        auto styleId = ViewOf(s).u16(r.textStyle);
        const uint8_t* found = nullptr;
        if (styleId && GetTextStyle(doc, *styleId, uint16_t(localType), kind, &found) && found) return found;
        return nullptr;
    });
}

// A group places its own text by its text block, in its frame, as a shape does.
const uint8_t* _GetShapeTextTransform(const CVisList* doc, const CVisObj* shape, uint32_t* size) {
    if (!IsShapeOrGroup(shape)) return nullptr;
    // The record is sought under the shape's own sheet, and masters are not followed. A missing
    // sheet gives null.
    return ShapeSheetRecord(doc, GetShapeSheet(doc, shape), 156, size);
}

int _GetBehaviourStyle(const CVisList* doc, const CVisObj* obj, const uint8_t** out) {
    if (out) *out = nullptr;
    if (!CheckObjHandle(obj) || (obj->type != kTypeGroup && obj->type != kTypeShape)) return 0;
    CVisObj* sheet = GetShapeSheet(doc, obj);
    const uint8_t* p = sheet ? sheet->FindFirstProp(157, nullptr, nullptr) : nullptr;
    if (p && out) *out = p;
    return 0;
}

uint32_t _cLocalFormats(const CVisList* doc, const CVisObj* shape, uint16_t kind, CVisObj** out) {
    if (out) *out = nullptr;
    if (!IsShape(shape)) return 0;
    uint32_t flag, localType;
    if (kind == 148) {
        flag = 0x8, localType = kTypeFontFormat;
    } else if (kind == 149) {
        flag = 0x10, localType = kTypeParaFormat;
    } else {
        return 0;
    }
    if (!shape->GetObjAttrib(flag)) return 0;
    CVisObj* c = Child(doc, shape, localType);
    if (!c) return 0;
    if (out) *out = c;
    // The count is not filtered by kind, so it serves as the upper bound for the indexes given to
    // _EnumLocalFormats together with *out.
    return c->cProp();
}

const uint8_t* _EnumLocalFormats(const CVisObj* obj, uint16_t index, uint16_t kind) {
    if (!CheckObjHandle(obj)) return nullptr;
    tagPROPTAB_ENTRY_EXT e{};
    const uint8_t* p = obj->GetObjProp(index, nullptr, &e);
    // Null can mean that this index holds a property of another kind, so a caller should loop up
    // to the count and not stop at the first null.
    return p && e.id == kind ? p : nullptr;
}

}  // namespace plancraft
