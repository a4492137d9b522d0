/*
 * Answers queries on a loaded document tree: links, custom property rows, master keywords, glued
 * shapes, guides, pictures and embedded objects. A text query goes from an object to a child by
 * type number, tests a slot in that child's fixed bytes for a marker, and only then reads the cell
 * formula behind them. The version or IsStreamLayout picks the child types, offsets and slot
 * width. Nothing is cached, so repeated calls walk the tree again, and indexes hold only while the
 * tree is unchanged.
 */
#include "vsd/query/links.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "vsd/data/strings.h"
#include "vsd/tree/type_table.h"

namespace plancraft {

namespace {

DataView ViewOf(const CVisObj* obj) { return obj ? obj->ObjData() : DataView(); }
// Slot value that says the field's text is in a cell formula. Unreadable slots default to 0, which
// differs from it, so a short record or a null object counts as unmarked.
inline constexpr uint32_t kMarker = 0xFFFFFFFD;
// The older layout has 16-bit slots, so its marker is the low half of kMarker.
inline constexpr uint16_t kMarker5 = 0xFFFD;

// A page keeps its properties in a page sheet child; other objects hold their own. Only kTypePage
// is replaced, so _cHyperlinks can pass its holder through here a second time without change.
const CVisObj* SheetHolder(const CVisList* doc, const CVisObj* obj) {
    if (obj && obj->type == kTypePage) return Child(doc, obj, kTypePageSheet);
    return obj;
}

// A string token (0x60, a length byte n, n characters) in formula bytes.
bool StringToken(DataView f, DataView* text) {
    if (f.u8(0).value_or(0) != 0x60) return false;
    if (text) *text = f.from(1);
    return true;
}

// The text after a token's length byte: n characters, cut at its end.
uint64_t TokenText(DataView t, uint8_t* buffer, uint64_t size) {
    // The length byte may claim more than the view holds: 5 in a view of 4 bytes gives min(5, 3) =
    // 3. The test for an empty view keeps size - 1 from wrapping.
    const uint64_t n = std::min<uint64_t>(t.u8(0).value_or(0), t.size() > 0 ? t.size() - 1 : 0);
    if (buffer) CopyFormulaDataAsString(t.at(1), size_t(n), buffer, size_t(size));
    return n;
}

// Children visited in identifier order: the first child of any id, then
// ids 1, 2, ... until one is missing.
template <typename Visit>
void InIdOrder(const CVisList* doc, const CVisObj* parent, Visit visit) {
    CVisObj* c = Child(doc, parent, 0xFFFF, 0);
    // Children with ids 0 and 1 are visited on the passes id = 1 and id = 2; the lookup of id 2
    // then fails and ends the walk. A gap ends it too, so of ids 0, 1 and 3 the last is not
    // reached. The child count caps the passes.
    const size_t most = parent ? doc->childrenOf(parent->tableIndex).size() : 0;
    for (uint32_t id = 1; c && id <= most + 1; ++id) {
        if (!visit(c)) return;
        c = Child(doc, parent, 0xFFFF, id);
    }
}

}  // namespace

uint32_t cHyperlinks5ObjProp(const CVisList* doc, const CVisObj* obj) {
    CVisObj* sheet = Child(doc, SheetHolder(doc, obj), kTypeTransform);
    if (!sheet) return 0;
    uint32_t n = 0;
    for (uint16_t i = sheet->cProp(); i-- > 0;) {
        tagPROPTAB_ENTRY_EXT e{};
        if (sheet->GetObjProp(i, nullptr, &e) && e.id == 184) ++n;
    }
    return n;
}

uint32_t cHyperlinks5Coll(const CVisList* doc, const CVisObj* obj) {
    CVisObj* coll = Child(doc, SheetHolder(doc, obj), 110);
    return coll ? coll->cProp() : 0;
}

uint32_t _cHyperlinks(const CVisList* doc, const CVisObj* obj) {
    const CVisObj* holder = SheetHolder(doc, obj);
    if (!holder) return 0;
    if (!IsStreamLayout(doc)) {
        // The collection wins when it has entries; the transform sheet is a fallback, and the two
        // counts are not added.
        const uint32_t coll = cHyperlinks5Coll(doc, holder);
        return coll ? coll : cHyperlinks5ObjProp(doc, holder);
    }
    CVisObj* coll = Child(doc, holder, 115);
    if (!coll) return 0;
    uint32_t n = 0;
    InIdOrder(doc, coll, [&](CVisObj* c) {
        if (c->type == 196) ++n;
        return true;
    });
    return n;
}

CVisObj* _GetHyperlink(const CVisList* doc, const CVisObj* obj, int32_t index) {
    const CVisObj* holder = SheetHolder(doc, obj);
    if (!holder || !IsStreamLayout(doc) || index < 0) return nullptr;
    CVisObj* coll = Child(doc, holder, 115);
    CVisObj* found = nullptr;
    int32_t k = 0;
    InIdOrder(doc, coll, [&](CVisObj* c) {
        // The type test comes first, so k advances on links alone, in the same walk that
        // _cHyperlinks counts. A count of n therefore covers indexes 0 to n - 1.
        if (c->type == 196 && k++ == index) {
            found = c;
            return false;
        }
        return true;
    });
    return found;
}

namespace {

// Shared by the five link fields, with slot = 4 * cell: the sub-address tests byte 8 and reads
// cell 2. Text in a cell whose slot is unmarked is not returned. The formulas start after 46 fixed
// bytes.
uint64_t LinkField(const CVisList* doc, const CVisObj* link, size_t slot, uint8_t cell, uint8_t* buffer,
                   uint64_t size) {
    if (!link || link->type != 196 || ViewOf(link).u32(slot).value_or(0) != kMarker) return 0;
    return GetCellFormulaData(link, doc->version(), 46, cell, buffer, size);
}

}  // namespace

uint64_t _GetHyperlinkDescription(const CVisList* d, const CVisObj* l, uint8_t* b, uint64_t s) { return LinkField(d, l, 0, 0, b, s); }
uint64_t _GetHyperlinkAddress(const CVisList* d, const CVisObj* l, uint8_t* b, uint64_t s) { return LinkField(d, l, 4, 1, b, s); }
uint64_t _GetHyperlinkSubAddress(const CVisList* d, const CVisObj* l, uint8_t* b, uint64_t s) { return LinkField(d, l, 8, 2, b, s); }
uint64_t _GetHyperlinkExtraInfo(const CVisList* d, const CVisObj* l, uint8_t* b, uint64_t s) { return LinkField(d, l, 12, 3, b, s); }
uint64_t _GetHyperlinkFrame(const CVisList* d, const CVisObj* l, uint8_t* b, uint64_t s) { return LinkField(d, l, 16, 4, b, s); }

const uint8_t* GetHyperlink5DataObjTrans(const CVisList* doc, const CVisObj* obj, int32_t row, uint8_t cell,
                                         DataView* text) {
    if (text) *text = {};
    if (IsStreamLayout(doc) || row < 0) return nullptr;
    CVisObj* sheet = Child(doc, SheetHolder(doc, obj), kTypeTransform);
    if (!sheet) return nullptr;
    int32_t k = 0;
    for (uint16_t i = 0; i < sheet->cProp(); ++i) {
        tagPROPTAB_ENTRY_EXT e{};
        const uint8_t* p = sheet->GetObjProp(i, nullptr, &e);
        // k advances only on entries with id 184, so row 1 is the second such entry wherever it
        // stands in the table.
        if (!p || e.id != 184 || k++ != row) continue;
        FORMULA_ENTRY rec;
        // A missing formula or another token leaves *text empty while the property is still
        // returned, so callers test text->data() too.
        if (sheet->FindRowFormula(i, cell, 2, 34, &rec)) StringToken(rec.formula(), text);
        return p;
    }
    return nullptr;
}

int GetHyperlink5DataCommonColl(const CVisList* doc, const CVisObj* obj, int32_t row, uint8_t cell, DataView* text) {
    if (text) *text = {};
    if (IsStreamLayout(doc) || row < 0) return 0;
    CVisObj* coll = Child(doc, SheetHolder(doc, obj), 110);
    if (!coll) return 0;
    int32_t k = 0;
    for (uint16_t i = 0; i < coll->cProp(); ++i) {
        tagPROPTAB_ENTRY_EXT e{};
        if (!coll->GetObjProp(i, nullptr, &e) || e.id != 169 || k++ != row) continue;
        FORMULA_ENTRY rec;
        return coll->FindRowFormula(i, cell, 2, 21, &rec) && StringToken(rec.formula(), text) ? 1 : 0;
    }
    return 0;
}

int GetHyperlink5DataUserDefined(const CVisList* doc, const CVisObj* obj, int32_t row, uint8_t, DataView* text) {
    if (text) *text = {};
    // The row number is narrowed to 16 bits below; without the upper bound 65536 would become row
    // 0.
    if (IsStreamLayout(doc) || row < 0 || row > 0xFFFF) return 0;
    CVisObj* r = GetUserDefinedRowObj(doc, SheetHolder(doc, obj), uint16_t(row));
    DataView d = ViewOf(r);
    // Covers a missing row as well: its empty view reads 0, not 232, so r is not null when used
    // below.
    if (d.u8(0).value_or(0) != 232 || d.u16(1).value_or(0) != kMarker5) return 0;
    uint8_t vtype = 0;
    const uint8_t* value = nullptr;
    const uint32_t n = r->GetCellFormula(13, 0, 2, &vtype, &value);
    if (!value || vtype != 0x60) return 0;
    // The value holds the length byte and the characters.
    if (text) *text = DataView(value, n);
    return 1;
}

uint64_t _GetHyperlink5Address(const CVisList* doc, const CVisObj* obj, int32_t row, uint8_t* buffer, uint64_t size) {
    DataView t;
    if (row == 0) {
        // For row 0 an existing property 184 settles the answer: an unmarked slot or a missing
        // string gives 0, with no look at the user-defined row. Other rows, and row 0 without the
        // property, use that row.
        if (const uint8_t* p = GetHyperlink5DataObjTrans(doc, obj, 0, 1, &t)) {
            (void)p;
            DataView prop;
            CVisObj* sheet = Child(doc, SheetHolder(doc, obj), kTypeTransform);
            uint16_t index = 0;
            if (sheet && sheet->FindFirstProp(184, nullptr, &index)) prop = sheet->PropView(index);
            if (prop.u16(2).value_or(0) != kMarker5 || !t.data()) return 0;
            return TokenText(t, buffer, size);
        }
    }
    if (!GetHyperlink5DataUserDefined(doc, obj, row, 0, &t)) return 0;
    return TokenText(t, buffer, size);
}

uint64_t _GetHyperlink5Description(const CVisList* doc, const CVisObj* obj, int32_t row, uint8_t* buffer,
                                   uint64_t size) {
    DataView t;
    if (row == 0) {
        CVisObj* sheet = Child(doc, SheetHolder(doc, obj), kTypeTransform);
        uint16_t index = 0;
        if (sheet && sheet->FindFirstProp(184, nullptr, &index)) {
            if (sheet->PropView(index).u16(0).value_or(0) != kMarker5) return 0;
            GetHyperlink5DataObjTrans(doc, obj, 0, 0, &t);
            return t.data() ? TokenText(t, buffer, size) : 0;
        }
    }
    if (!GetHyperlink5DataCommonColl(doc, obj, row, 0, &t)) return 0;
    return TokenText(t, buffer, size);
}

namespace {

// Fields that exist for row 0 alone, without a fallback. Slots are 16 bits wide, so slot = 2 *
// cell, as in 6 for cell 3. The stream layout needs no test here: GetHyperlink5DataObjTrans leaves
// t empty for it and the result is 0.
uint64_t Hyperlink5RowZero(const CVisList* doc, const CVisObj* obj, int32_t row, uint8_t cell, size_t slot,
                           uint8_t* buffer, uint64_t size) {
    if (row != 0) return 0;
    CVisObj* sheet = Child(doc, SheetHolder(doc, obj), kTypeTransform);
    uint16_t index = 0;
    if (!sheet || !sheet->FindFirstProp(184, nullptr, &index)) return 0;
    if (sheet->PropView(index).u16(slot).value_or(0) != kMarker5) return 0;
    DataView t;
    GetHyperlink5DataObjTrans(doc, obj, 0, cell, &t);
    return t.data() ? TokenText(t, buffer, size) : 0;
}

}  // namespace

uint64_t _GetHyperlink5SubAddress(const CVisList* d, const CVisObj* o, int32_t r, uint8_t* b, uint64_t s) {
    return Hyperlink5RowZero(d, o, r, 2, 4, b, s);
}
uint64_t _GetHyperlink5ExtraInfo(const CVisList* d, const CVisObj* o, int32_t r, uint8_t* b, uint64_t s) {
    return Hyperlink5RowZero(d, o, r, 3, 6, b, s);
}
uint64_t _GetHyperlink5Frame(const CVisList* d, const CVisObj* o, int32_t r, uint8_t* b, uint64_t s) {
    return Hyperlink5RowZero(d, o, r, 4, 8, b, s);
}

CVisObj* GetCustPropSecCommon(const CVisList* doc, const CVisObj* obj) {
    const CVisObj* holder = SheetHolder(doc, obj);
    return holder ? Child(doc, holder, 109) : nullptr;
}

namespace {

// The section's rows: children of type 182, each searched from one table
// index past the previous row.
template <typename Visit>
void Rows(const CVisList* doc, const CVisObj* section, Visit visit) {
    if (!section) return;
    uint32_t start = 0;
    while (true) {
        CVisObj* row = nullptr;
        if (!doc->findObject(row, section->tableIndex, 182, 0, start) || !row) return;
        if (!visit(row)) return;
        // Without the + 1 the search would begin at the row just visited and could return it again
        // without end.
        start = row->tableIndex + 1;
    }
}

}  // namespace

CVisObj* GetCustPropRowCommon(const CVisList* doc, const CVisObj* section, int32_t index) {
    if (!section || section->type != 109 || index < 0) return nullptr;
    CVisObj* found = nullptr;
    int32_t k = 0;
    Rows(doc, section, [&](CVisObj* r) {
        if (k++ == index) {
            found = r;
            return false;
        }
        return true;
    });
    return found;
}

uint32_t _cCustProps(const CVisList* doc, const CVisObj* obj) {
    uint32_t n = 0;
    Rows(doc, GetCustPropSecCommon(doc, obj), [&](CVisObj*) {
        ++n;
        return true;
    });
    return n;
}

CVisObj* _GetCustPropRow(const CVisList* doc, const CVisObj* obj, int32_t index) {
    return GetCustPropRowCommon(doc, GetCustPropSecCommon(doc, obj), index);
}

// The type follows the sort key slot: 21 + 4 = 25 in the stream layout, 15 + 2 = 17 in the older
// one. A missing or short row also reads as 0, the type that _GetCustPropValue accepts, so that
// function tests for null itself.
uint16_t _GetCustPropType(const CVisList* doc, const CVisObj* row) {
    return ViewOf(row).u16(IsStreamLayout(doc) ? 25 : 17).value_or(0);
}

namespace {

// Value slots: value, prompt, label, sort key; cells 0, 1, 2, 4.
uint64_t CustField(const CVisList* doc, const CVisObj* row, int field, uint8_t* buffer, uint64_t size) {
    const bool stream = IsStreamLayout(doc);
    // field indexes all three tables and must be 0 to 3. Field 3 in the stream layout tests the
    // marker at byte 21 and reads cell 4.
    static const size_t kSlots6[] = {1, 9, 13, 21}, kSlots5[] = {1, 9, 11, 15};
    static const uint8_t kCells[] = {0, 1, 2, 4};
    DataView d = ViewOf(row);
    const size_t slot = stream ? kSlots6[field] : kSlots5[field];
    const bool marked = stream ? d.u32(slot).value_or(0) == kMarker : d.u16(slot).value_or(0) == kMarker5;
    if (!marked) return 0;
    return GetCellFormulaData(row, doc->version(), stream ? 36 : 26, kCells[field], buffer, size);
}

}  // namespace

uint64_t _GetCustPropLabel(const CVisList* d, const CVisObj* r, uint8_t* b, uint64_t s) { return CustField(d, r, 2, b, s); }
uint64_t _GetCustPropPrompt(const CVisList* d, const CVisObj* r, uint8_t* b, uint64_t s) { return CustField(d, r, 1, b, s); }
uint64_t _GetCustPropSortKey(const CVisList* d, const CVisObj* r, uint8_t* b, uint64_t s) { return CustField(d, r, 3, b, s); }

uint64_t _GetCustPropValue(const CVisList* doc, const CVisObj* row, uint8_t* buffer, uint64_t size) {
    if (!row || _GetCustPropType(doc, row) != 0) return 0;
    return CustField(doc, row, 0, buffer, size);
}

uint64_t _GetCustPropDefaultValue(const CVisList* doc, const CVisObj* row, uint8_t* buffer, uint64_t size) {
    if (IsStreamLayout(doc) || !row) return 0;
    CVisObj* section = doc->getParent(row->tableIndex);
    CVisObj* owner = section ? doc->getParent(section->tableIndex) : nullptr;
    CVisObj* master = GetShapeFromMaster(doc, owner);
    // The row's id serves as a position in the master's section: id 2 reads the master's third
    // row.
    CVisObj* mrow = _GetCustPropRow(doc, master, int32_t(row->id));
    return mrow ? _GetCustPropValue(doc, mrow, buffer, size) : 0;
}

uint64_t GetMaster2003Keywords(const CVisList* doc, const CVisObj* master, uint8_t* buffer, uint64_t size) {
    if (!master || master->type != kTypeMasterShape) return 0;
    CVisObj* misc = Child(doc, Child(doc, Child(doc, master, kTypePageSheet), kTypeTransform), 164);
    if (ViewOf(misc).u32(20).value_or(0) != kMarker) return 0;
    return GetCellFormulaData(misc, doc->version(), 45, 27, buffer, size);
}

uint64_t GetMasterKeywordsCommon(const CVisList* doc, const CVisObj* master, uint8_t* buffer, uint64_t size) {
    if (!master || master->type != kTypeMasterShape) return 0;
    CVisObj* sheet = Child(doc, master, kTypePageSheet);
    CVisObj* order = Child(doc, sheet, kTypeShapeOrder);
    if (!order) return 0;
    const uint32_t v = uint32_t(doc->version());
    // Version 6 reads the shape count from byte 20 of the order object; other versions use its
    // property count. The loop's cap of 65536 bounds a damaged count.
    const int64_t n = v == kVersion6 ? int64_t(ViewOf(order).u32(20).value_or(0)) : int64_t(order->cProp());
    for (int64_t i = 0; i < n && i < 65536; ++i) {
        CVisObj* shape = Child(doc, master, kTypeShape, _GetShapeID(doc, sheet, int32_t(i)));
        CVisObj* cells = Child(doc, shape, kTypeUserCells);
        CVisObj* match = nullptr;
        InIdOrder(doc, cells, [&](CVisObj* c) {
            if (c->type != 180) return true;
            uint8_t name[64] = {};
            if (v == kVersion6) GetObject6Name(doc, c, name, sizeof name);
            else GetObjectName(doc, c, name, sizeof name);
            if (std::strcmp(reinterpret_cast<char*>(name), "visKeywords") == 0) {
                match = c;
                return false;
            }
            return true;
        });
        if (!match) continue;
        // The first match decides: if its slot is unmarked, the result is 0 and later shapes are
        // not tried.
        DataView d = ViewOf(match);
        if (v == kVersion6) {
            if (d.u32(1).value_or(0) != kMarker) return 0;
            return GetCellFormulaData(match, doc->version(), 15, 0, buffer, size);
        }
        if (d.u8(0).value_or(0) != 232 || d.u16(1).value_or(0) != kMarker5) return 0;
        return GetCellFormulaData(match, doc->version(), 13, 0, buffer, size);
    }
    return 0;
}

uint64_t _GetMasterKeywords(const CVisList* doc, const CVisObj* master, uint8_t* buffer, uint64_t size) {
    return uint32_t(doc->version()) == kVersion11 ? GetMaster2003Keywords(doc, master, buffer, size)
                                                  : GetMasterKeywordsCommon(doc, master, buffer, size);
}

// Follows the glue formula of one end to a shape directly on the same page. end is the formula's
// number: 0 for the begin, 2 for the other end. A shape can be returned with *point still null.
CVisObj* GetGluedPoint(const CVisList* doc, const CVisObj* shape, uint8_t end, const uint8_t** point) {
    if (point) *point = nullptr;
    if (!shape || (shape->type != kTypeGroup && shape->type != kTypeShape)) return nullptr;
    CVisObj* sheet = Child(doc, shape, kTypeTransform);
    uint16_t index = 0;
    if (!sheet || !sheet->FindFirstProp(157, nullptr, &index)) return nullptr;
    FORMULA_ENTRY rec;
    if (!sheet->FindRowFormula(index, end, 2, 38, &rec)) return nullptr;
    DataView f = rec.formula();
    CVisObj* parent = doc->getParent(shape->tableIndex);
    const bool onPage = parent && parent->type == kTypePage;
    const uint8_t token = f.u8(0).value_or(0);
    // Token 0x75 names no shape itself. The id is in property 164, in formula 11 for end 0 or 12
    // otherwise, at byte 3 behind a leading 0x74. This path reports no point.
    if (token == 0x75) {
        uint16_t misc = 0;
        if (!sheet->FindFirstProp(164, nullptr, &misc)) return nullptr;
        FORMULA_ENTRY r2;
        if (!sheet->FindRowFormula(misc, end == 0 ? 11 : 12, 2, 17, &r2)) return nullptr;
        DataView g = r2.formula();
        if (g.u8(0).value_or(0) != 0x74 || !onPage) return nullptr;
        return Child(doc, parent, kTypeShape, g.u16(3).value_or(0));
    }
    // Token 0x70 carries a 16-bit shape id at byte 1 and a point number at byte 3: 0x70 with 2 and
    // 1 is point 1 of shape 2.
    if (token == 0x70 && onPage) {
        CVisObj* glued = Child(doc, parent, kTypeShape, f.u16(1).value_or(0));
        CVisObj* points = Child(doc, glued, 113);
        if (points && point) {
            const uint16_t pi = f.u16(3).value_or(0);
            if (pi < points->cProp()) *point = points->GetObjProp(pi, nullptr, nullptr);
        }
        return glued;
    }
    return nullptr;
}

CVisObj* _GetGluedObject(const CVisList* doc, const CVisObj* shape, int32_t end, const uint8_t** point) {
    if (!CheckObjHandle(shape)) return nullptr;
    // Callers count ends as 1 and 2, formulas as 0 and 2; values except 1 select the second end.
    return GetGluedPoint(doc, shape, end == 1 ? 0 : 2, point);
}

// Judges by glue, not by shape type: an end must lead to an existing shape, so an unattached
// connector gives 0.
int IsConnector(const CVisList* doc, const CVisObj* shape) {
    return GetGluedPoint(doc, shape, 0, nullptr) || GetGluedPoint(doc, shape, 2, nullptr) ? 1 : 0;
}

const uint8_t* _GetGuideInfo(const CVisList* doc, const CVisObj* guide) {
    if (!CheckObjHandle(guide) || guide->type != kTypeGuide) return nullptr;
    CVisObj* sheet = Child(doc, guide, kTypeTransform);
    return sheet ? sheet->FindFirstProp(130, nullptr, nullptr) : nullptr;
}

namespace {

// The foreign object information (property 152 of its sheet) and its kind.
const uint8_t* ForeignInfo(const CVisList* doc, const CVisObj* obj, uint16_t* kind) {
    if (!CheckObjHandle(obj) || obj->type != kTypeForeign) return nullptr;
    CVisObj* sheet = Child(doc, obj, kTypeTransform);
    uint16_t index = 0;
    if (!sheet || !sheet->FindFirstProp(152, nullptr, &index)) return nullptr;
    DataView p = sheet->PropView(index);
    // A record too short for the kind gives 0xFFFF, which matches no kind that _GetForeignObject
    // handles.
    if (kind) *kind = p.u16(36).value_or(0xFFFF);
    return p.data();
}

}  // namespace

const uint8_t* _GetImage(const CVisList* doc, const CVisObj* obj, const uint8_t** data, uint32_t* size) {
    const uint8_t* info = ForeignInfo(doc, obj, nullptr);
    if (!info) return nullptr;
    if (data) {
        // Without a type 12 child *data and *size keep the caller's values, and the information is
        // still returned.
        if (CVisObj* image = Child(doc, obj, 12)) {
            *data = image->GetObjData(size);
        }
    }
    return info;
}

const uint8_t* _GetForeignObject(const CVisList* doc, const CVisObj* obj, const uint8_t** data, uint32_t* size) {
    uint16_t kind = 0;
    const uint8_t* info = ForeignInfo(doc, obj, &kind);
    if (!info || !data) return info;
    *data = nullptr;
    if (kind == 2) {
        CVisObj* ole = Child(doc, obj, 13);
        DataView d = ViewOf(ole);
        if (size) *size = d.u32(0).value_or(0);
        // One block can be handed out as a pointer. With more, *data stays null and _GetOleObjData
        // has to join them; *size already tells how large its buffer must be.
        if (d.u16(4).value_or(0) == 1) {
            CVisObj* block = Child(doc, ole, 31);
            if (block) *data = block->GetObjData(nullptr);
        }
        return info;
    }
    if (kind == 0 || kind == 1 || kind == 4) {
        // The object's picture, else its master's of the same kind (each master once).
        std::vector<const CVisObj*> seen;
        const CVisObj* o = obj;
        while (o && std::find(seen.begin(), seen.end(), o) == seen.end()) {
            seen.push_back(o);
            uint16_t k = 0;
            // The object's own kind is known already. A master that is not a foreign object, or
            // has another kind, ends the search without data.
            if (o != obj && (!ForeignInfo(doc, o, &k) || k != kind)) return info;
            if (CVisObj* image = Child(doc, o, 12)) {
                *data = image->GetObjData(size);
                return info;
            }
            o = GetShapeFromMaster(doc, o);
        }
    }
    return info;
}

int _GetOleObjData(const CVisList* doc, const CVisObj* obj, uint8_t* buffer, uint64_t size) {
    if (!CheckObjHandle(obj) || obj->type != kTypeForeign || !buffer) return 0;
    CVisObj* ole = Child(doc, obj, 13);
    DataView d = ViewOf(ole);
    if (!d.data()) return 0;
    uint64_t remaining = d.u32(0).value_or(0);
    const uint32_t blocks = d.u16(4).value_or(0);
    // The caller's buffer holds the object's total size.
    if (remaining > size) return 0;
    uint32_t start = 0;
    for (uint32_t i = 0; i < blocks && remaining > 0; ++i) {
        CVisObj* block = nullptr;
        // Blocks are searched by number from the previous block's table index on, so they must lie
        // in rising table order. A missing block gives 0 with the earlier ones already copied.
        if (!doc->findObject(block, ole->tableIndex, 31, uint16_t(i), start) || !block) return 0;
        start = block->tableIndex;
        DataView b = block->ObjData();
        // For 20000 bytes the blocks land at 0, 8192 and 16384 and copy at most 8192, 8192 and
        // 3616 bytes. Offset plus n stays within the total size, which was checked against the
        // buffer.
        const uint64_t n = std::min<uint64_t>({remaining, 8192, b.size()});
        if (n) std::memcpy(buffer + 8192ull * i, b.data(), size_t(n));
        // Drops by a full block even when the block was shorter, to stay in step with the fixed
        // offsets.
        remaining -= std::min<uint64_t>(remaining, 8192);
    }
    return 1;
}

}  // namespace plancraft
