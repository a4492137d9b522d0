// libFuzzer target: bytes as a document stream through the facade's Load,
// then every page query, and every object and shape query on every object of
// the loaded table.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "vsd/doc/vis_doc_ex.h"
#include "vsd/query/value_format.h"

using namespace plancraft;

namespace {

void QueryObject(CVisDocEx& doc, CVisObj* o) {
    const CVisList* l = doc.list();
    uint8_t buf[300];
    uint32_t n = 0;
    lstr name;
    doc.GetName(o, buf, sizeof buf);
    doc.GetShapeName(o, name);
    if (o->type == 21) doc.GetPageName(o, buf, sizeof buf);
    doc.GetType(o);
    const uint32_t shapes = doc.cShapes(o);
    for (uint32_t i = 0; i < shapes && i < 64; ++i) doc.GetShape(o, doc.GetShapeID(o, int(i)));
    if (o->type == 21) doc.CountPageShapes(o);
    tagPOSSIZE pos;
    doc.GetShapePosSize(o, 0, &pos);
    doc.GetShapeTextPosSize(o, 0, &pos);
    doc.GetShapeMaster(o);
    doc.GetShapeFromMasterEx(o);
    unsigned long flags = 0;
    doc.GetShapeTextBytes(o, &flags, buf, sizeof buf);
    doc.GetShapeText(o, &flags, 1, buf, sizeof buf);
    const uint32_t fields = doc.GetShapeTextFieldCount(o);
    for (uint32_t i = 0; i < fields && i < 16; ++i) {
        uint8_t value[64], fmt[64];
        VISTEXTFIELD f;
        f.value = value;
        f.valueSize = sizeof value;
        f.formatString = fmt;
        f.formatStringSize = sizeof fmt;
        doc.GetShapeTextField(o, int(i), &f);
    }
    uint16_t lang;
    doc.GetShapeLocale(o, &lang);
    for (int k = 1; k <= 3; ++k) doc.GetShapeData(o, eShapeDataType(k), buf, sizeof buf);
    doc.GetScreenTip(o, buf, sizeof buf);
    const uint32_t sections = doc.cShapeGeometryObjs(o);
    for (uint32_t i = 0; i < sections && i < 16; ++i) {
        VISGEOMETRY g;
        doc.GetShapeGeometry(o, int(i), &g);
    }
    _GetShapeGeometry(l, o, uint16_t(0));
    for (uint16_t kind : {133, 134, 135, 148, 149, 156, 157}) {
        _GetSection(l, o, kind);
        _GetShapeFormat(l, o, kind);
        _GetShapeTextFormat(l, o, kind);
        CVisObj* local = nullptr;
        const uint32_t formats = _cLocalFormats(l, o, kind, &local);
        for (uint32_t i = 0; i < formats && i < 16; ++i) _EnumLocalFormats(local, uint16_t(i), kind);
        const uint8_t* style = nullptr;
        GetStyle(l, uint16_t(o->id), kind, &style);
        GetTextStyle(l, uint16_t(o->id), 105, kind, &style);
    }
    const uint8_t* ends = nullptr;
    _GetBehaviourStyle(l, o, &ends);
    _GetUserDefinedRow(l, o, 0);
    GetShapeTextLength(l, o);
    char rtf[64];
    uint8_t cf[24], pf[59];
    _GetShapeRTFText(l, o, rtf, sizeof rtf, 0, cf, pf);
    GetFieldValue5(l, o, nullptr, buf, sizeof buf);
    const uint8_t code[] = {0x1E, 0x20, 0x20, 0x22};
    GetTextField5(l, o, code, sizeof code, buf, sizeof buf);
    GetNextStoryPos(o, o->cProp(), 100, 3, &ends);
    GetUserInfoCommon(l, o->id);
    doc.GetUserInfoName(o->id, buf, sizeof buf);
    doc.GetUserInfoInitials(o->id, buf, sizeof buf);
    GetListIDsCount(o);
    GetObjIDFromOrderList(o, 0);
    GetCellFormulaData(o, doc.version(), 0, 2, buf, sizeof buf);
    GetCellFormulaData(o, doc.version(), 0, 2, nullptr, 0);
    doc.GetObjectDump(o, &n);
    VISOBJ_INFO info;
    doc.GetObjectInfo(o, &info);
    for (uint16_t i = 0; i < o->cProp() && i < 16; ++i) {
        FORMULA_ENTRY rec;
        o->GetRowFormula(i, 0, 4, &rec);
        o->FindRowFormula(i, 16, 2, 17, &rec);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0xFFFFFFFFu) return 0;
    // The model changes the shape texts it terminates: work on a copy.
    std::vector<uint8_t> bytes(data, data + size);
    CVisDocEx doc;
    if (!doc.Load(bytes.data(), uint32_t(bytes.size()))) return 0;
    uint8_t buf[600];
    const uint32_t pages = doc.cPages();
    doc.cBackgroundPages();
    doc.GetActivePageID();
    for (int i = 0; pages != 0xFFFFFFFF && uint32_t(i) < pages && i < 64; ++i) {
        const uint32_t id = doc.GetPageID(i, 0);
        tagVISPAGESIZE size;
        doc.GetPage(id, &size);
        doc.IsBackgroundPage(id);
        doc.GetBackgroundPageID(id);
        doc.GetPageMeasurementUnits(id);
    }
    for (int pos = 0; pos < 3; ++pos) {
        doc.GetHeader(ePosType(pos), buf, sizeof buf);
        doc.GetFooter(ePosType(pos), buf, sizeof buf);
    }
    VISHEADERFOOTER hf;
    doc.GetHeaderFooterFont(&hf);
    for (int k = 0; k < 6; ++k) doc.GetDocDateTime(eDocDateTime(k));
    uint16_t lang;
    doc.GetDocLocale(&lang);
    const uint32_t count = doc.cObjects();
    for (uint32_t i = 0; i < count && i < 4000; ++i) {
        if (CVisObj* o = doc.GetObject(i, nullptr)) QueryObject(doc, o);
    }
    return 0;
}
