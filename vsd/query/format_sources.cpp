// Where a version 11 shape's line, fill, text-block, character and paragraph
// formats come from, in the order the file records them: the shape's own
// record, then the style of that part (line, fill or text) and its parent
// styles, then the shape's master shape, asked the same way. Style and
// master chains are followed with visited sets, so records that refer to
// one another in a loop still end the search.
#include <algorithm>
#include <optional>
#include <vector>

#include "vsd/query/formats.h"
#include "vsd/tree/type_table.h"

namespace plancraft {

namespace {

constexpr uint32_t kStyleFlags = 147;  // one byte a part: non-zero when the style defines it

uint32_t StyleAt(StylePart part) {
    switch (part) {
        case StylePart::kLine: return kStreamLineStyleAt;
        case StylePart::kFill: return kStreamFillStyleAt;
        case StylePart::kText: return kStreamTextStyleAt;
        case StylePart::kNone: break;
    }
    return 0;
}

// The style id of the part in a shape's or style's data, or none: ids are
// 16 bits wide, and 0xFFFF would match any child.
std::optional<uint16_t> StyleRef(const CVisObj* obj, StylePart part) {
    if (!obj || part == StylePart::kNone) return std::nullopt;
    auto id = obj->ObjData().u32(StyleAt(part));
    if (!id || *id >= 0xFFFF) return std::nullopt;
    return uint16_t(*id);
}

// The style's record through its chain of parents. A style whose flags
// leave the part out answers nothing, and neither do its parents.
CVisObj* FromStyle(const CVisList* doc, uint16_t styleId, StylePart part, const FormatSource& local) {
    std::vector<uint16_t> seen;
    std::optional<uint16_t> id = styleId;
    while (id && doc->styles && std::find(seen.begin(), seen.end(), *id) == seen.end()) {
        seen.push_back(*id);
        CVisObj* style = Child(doc, doc->styles, kTypeStyle, *id);
        CVisObj* flags = Child(doc, Child(doc, style, kTypeTransform), kStyleFlags);
        if (!flags || flags->ObjData().u8(size_t(part)).value_or(0) == 0) return nullptr;
        if (CVisObj* r = local(style)) return r;
        id = StyleRef(style, part);
    }
    return nullptr;
}

}  // namespace

CVisObj* InheritedFormat(const CVisList* doc, const CVisObj* shape, StylePart part, const FormatSource& local) {
    if (uint32_t(doc->version()) != kVersion11) return nullptr;
    std::vector<const CVisObj*> seen;
    while (shape && std::find(seen.begin(), seen.end(), shape) == seen.end()) {
        seen.push_back(shape);
        if (CVisObj* r = local(shape)) return r;
        if (auto style = StyleRef(shape, part))
            if (CVisObj* r = FromStyle(doc, *style, part, local)) return r;
        shape = GetShapeFromMaster(doc, shape);
    }
    return nullptr;
}

}  // namespace plancraft
