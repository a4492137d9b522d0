#include "one/page/page.h"

#include <cstring>

#include "common/gf_services.h"
#include "one/page/schema.h"
#include "common/saturate.h"
#include "one/util/status.h"
#include "one/util/util.h"

namespace jotbinder {

namespace {
// A 12-point em height at 96 units an inch; a LOGFONT gives it negated.
constexpr int32_t kFontHeight = -16;
constexpr uint32_t kTextFrameKind = 12;
constexpr float kPageMargin = 2.0f;  // half-inches added to the page node's size
}  // namespace

CPage::~CPage() {
    if (pending_ != nullptr && objServices_ != nullptr && objServices_->GFfreeObjList != nullptr)
        objServices_->GFfreeObjList(objServices_, &pending_);
}

uint32_t CPage::Init(const ObjectMap* objects, const CCompatID& root) {
    objects_ = objects;
    root_ = root;
    return kOk;
}

const COneObject* CPage::find(uint32_t value) const {
    if (objects_ == nullptr) return nullptr;
    auto it = objects_->find(value);
    return it == objects_->end() ? nullptr : it->second.get();
}

_GFTPobject* CPage::append(uint32_t id) {
    if (objServices_ == nullptr) return nullptr;
    _GFTPobject* o = objServices_->GFcreateObject(objServices_, id);
    if (o == nullptr) return nullptr;
    if (objServices_->GFaddObjList(objServices_, &pending_, o, -1) == 0) {
        objServices_->GFdestroyObject(objServices_, o);
        return nullptr;
    }
    return o;
}

_GFTPobject* CPage::GetObjFromList() {
    if (pending_ == nullptr || objServices_ == nullptr) return nullptr;
    return objServices_->GFremoveObjList(objServices_, &pending_, 0);
}

float CPage::floatProperty(const COneObject* node, uint32_t property) const {
    const uint8_t* d = node->GetData(property);
    if (d == nullptr || node->GetDataLength(property) < 4) return 0.0f;
    return Util::readFloatLE(d);
}

bool CPage::enter(const COneObject* node) {
    int32_t before = depth_++;
    if (before > kMaxWalkDepth - 1 || *nodeBudget_ == 0 || !onPath_.insert(node).second) return false;
    --*nodeBudget_;
    return true;
}

void CPage::leave(const COneObject* node) {
    onPath_.erase(node);
    --depth_;
}

template <class F>
void CPage::forEachChild(const COneObject* node, uint32_t property, F&& f) {
    int32_t first = -1, end = -1;
    if (node->GetDataChildren(property, &first, &end) != kOk || first < 0) return;
    const CompactIDList& refs = node->GetChildObjects();
    for (int32_t i = first; i < end && size_t(i) < refs.size(); ++i) {
        const COneObject* child = find(refs[size_t(i)].GetValue());
        if (child != nullptr) f(child);
    }
}

uint32_t CPage::Process() {
    if (const COneObject* root = find(root_.GetValue())) {
        CalculateSize(root);
        GetText(root);
    }
    append(nxtPageObjID);
    processed_ = 1;
    return kOk;
}

uint32_t CPage::ProcessTOC() {
    if (const COneObject* root = find(root_.GetValue())) {
        CalculateSize(root);
        GetTextTOC(root);
    }
    append(nxtPageObjID);
    processed_ = 1;
    return kOk;
}

uint32_t CPage::CalculateSize(const COneObject* node) {
    if (!enter(node)) {
        --depth_;
        return kMalformed;
    }
    switch (node->GetJCI()) {
    case kJciPage:
        if (node->GetData(kPropPageWidth) && node->GetDataLength(kPropPageWidth) >= 4)
            width_ = floatProperty(node, kPropPageWidth) + kPageMargin;
        if (node->GetData(kPropPageHeight) && node->GetDataLength(kPropPageHeight) >= 4)
            height_ = floatProperty(node, kPropPageHeight) + kPageMargin;
        forEachChild(node, kPropElementChildren, [&](const COneObject* c) { CalculateSize(c); });
        break;
    case kJciPageManifest:
        forEachChild(node, kPropContentChildren, [&](const COneObject* c) { CalculateSize(c); });
        break;
    case kJciOutline:
        if (inTitle_ == 0) {
            float x = floatProperty(node, kPropOffsetX), y = floatProperty(node, kPropOffsetY);
            float w = floatProperty(node, kPropLayoutWidth), h = floatProperty(node, kPropLayoutHeight);
            if (x + w > width_) width_ = x + w;
            if (y + h > height_) height_ = y + h;
        }
        break;
    default: break;
    }
    leave(node);
    return kOk;
}

void CPage::TextStartObject(float x, float y) {
    if (_GFTPobject* o = append(textStartObjID)) {
        GFtextStartPayload& p = o->u.textStart;
        p.rcBox[0] = docsuite::SaturateCast<int32_t>(double(x) * kUnitsPerHalfInch);
        p.rcBox[1] = docsuite::SaturateCast<int32_t>(double(height_) * kUnitsPerHalfInch - double(y) * kUnitsPerHalfInch);
        p.rcBox[2] = docsuite::SaturateCast<int32_t>(double(width_) * kUnitsPerHalfInch);
        p.rcBox[3] = 0;
        p.nKind = kTextFrameKind;
    }
    if (_GFTPobject* o = append(textCharAttObjID)) {
        GFtextCharAttPayload& a = o->u.textCharAtt;
        a.color.r = a.color.g = a.color.b = 0;
        a.lfHeight = kFontHeight;
        // The rest of the font block, the face name included, is zero.
        std::memset(reinterpret_cast<uint8_t*>(o) + 32, 0, 56);
    }
}

void CPage::OutputText(const uint8_t* bytes, uint64_t length, uint32_t charset) {
    // An empty text gives no run, only its separator.
    _GFTPobject* o = objServices_ && length > 0 ? objServices_->GFcreateObject(objServices_, textStringObjID) : nullptr;
    if (o != nullptr) {
        // The text belongs to the object: the object services' heap, which
        // the host frees it from when it destroys the object.
        uint8_t* text = nullptr;
        if (length <= uint64_t(INT64_MAX))
            text = static_cast<uint8_t*>(objServices_->GFmalloc(objServices_, int64_t(length)));
        if (text == nullptr) {
            objServices_->GFdestroyObject(objServices_, o);
        } else {
            std::memcpy(text, bytes, size_t(length));
            GFtextStringPayload& s = o->u.textString;
            s.pText = text;
            s.llBytes = int64_t(length);
            s.llChars = charset == kCharsetUtf16 ? int64_t(length / 2) : int64_t(length);
            s.nCharSet = charset;
            if (objServices_->GFaddObjList(objServices_, &pending_, o, -1) == 0) objServices_->GFdestroyObject(objServices_, o);
        }
    }
    append(inTable_ == 1 ? tabObjID : lineBreakObjID);
    ++separators_;
}

// Every paragraph ends with its separator, an empty one (no text, or text
// of terminators only) too: otherwise an empty cell would move the cells
// after it into the column before, and an empty line would vanish.
void CPage::GetTextFromNode(const COneObject* node) {
    if (node->GetJCI() != kJciRichText) return;
    uint32_t language = 0;
    if (const uint8_t* l = node->GetData(kPropLanguage); l && node->GetDataLength(kPropLanguage) >= 2)
        language = Util::readShortLE(l);
    const uint32_t charset8 = Util::getCharset(language);
    if (const PropertyIDList* ids = node->GetPropertyID()) {
        for (const auto& id : *ids) {
            uint32_t p = id.GetID();
            if (p != kPropTextUtf16 && p != kPropText8 && p != kPropText8Alt) continue;
            const uint8_t* text = node->GetData(p);
            uint64_t size = node->GetDataSize(p);
            uint64_t n = size >= 4 ? size - 4 : 0;
            if (text == nullptr) n = 0;
            if (p == kPropTextUtf16) {
                if (n >= 2 && text[n - 1] == 0 && text[n - 2] == 0) n -= 2;
                OutputText(text, n, kCharsetUtf16);
            } else {
                while (n > 0 && text[n - 1] == 0) --n;
                OutputText(text, n, charset8);
            }
            return;
        }
    }
    OutputText(nullptr, 0, kCharsetUtf16);
}

uint32_t CPage::GetText(const COneObject* node) {
    if (!enter(node)) {
        --depth_;
        return kMalformed;
    }
    auto walk = [&](const COneObject* c) { GetText(c); };
    switch (node->GetJCI()) {
    case kJciPageManifest: forEachChild(node, kPropContentChildren, walk); break;
    case kJciPage:
        forEachChild(node, kPropPageChildrenFirst, walk);
        forEachChild(node, kPropElementChildren, walk);
        break;
    case kJciTitle: {
        int32_t first = -1, end = -1;
        if (node->GetDataChildren(kPropElementChildren, &first, &end) != kOk) break;
        inTitle_ = 1;
        TextStartObject(0, 0);
        forEachChild(node, kPropElementChildren, walk);
        append(textEndObjID);
        inTitle_ = 0;
        break;
    }
    case kJciOutline: {
        const bool frame = inTitle_ == 0;
        if (frame) TextStartObject(floatProperty(node, kPropOffsetX), floatProperty(node, kPropOffsetY));
        forEachChild(node, kPropElementChildren, walk);
        if (frame) append(textEndObjID);
        break;
    }
    case kJciOutlineElement:
    case kJciOutlineGroup:
        forEachChild(node, kPropContentChildren, [&](const COneObject* c) {
            GetTextFromNode(c);
            GetText(c);
        });
        forEachChild(node, kPropElementChildren, walk);
        break;
    case kJciEmbeddedFile: embeddedFiles_.push_back(node); break;
    case kJciTable:
    case kJciTableRow:
    case kJciTableCell: {
        inTable_ = 1;
        const uint32_t before = separators_;
        forEachChild(node, kPropElementChildren, walk);
        if (node->GetJCI() == kJciTableRow) append(lineBreakObjID);
        // A cell without a paragraph (a picture or a file alone) still ends
        // with a tab, so that the cells after it keep their columns.
        if (node->GetJCI() == kJciTableCell && separators_ == before) append(tabObjID);
        inTable_ = 0;
        break;
    }
    default: break;
    }
    leave(node);
    return kOk;
}

void CPage::GetTextFromNodeTOC(const COneObject* node) {
    if (node->GetJCI() != kJciTocContainer) return;
    const uint8_t* name = node->GetData(kPropTocName);
    uint64_t size = node->GetDataSize(kPropTocName);
    uint64_t n = size >= 4 ? size - 4 : 0;
    if (name == nullptr || n < 1) return;
    if (n >= 2 && name[n - 1] == 0 && name[n - 2] == 0) n -= 2;
    // A name of a terminator alone is no name: no line of its own.
    if (n == 0) return;
    OutputText(name, n, kCharsetUtf16);
}

uint32_t CPage::GetTextTOC(const COneObject* node) {
    if (!enter(node)) {
        --depth_;
        return kMalformed;
    }
    if (node->GetJCI() == kJciTocContainer) {
        forEachChild(node, kPropTocChildren, [&](const COneObject* c) {
            GetTextFromNodeTOC(c);
            GetTextTOC(c);
        });
    }
    leave(node);
    return kOk;
}

}  // namespace jotbinder
