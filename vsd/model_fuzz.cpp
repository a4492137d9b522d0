// libFuzzer target: bytes as a document stream through the facade's Load,
// then every page query, and every object and shape query on every object of
// the loaded table.
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <vector>

#include "vsd/doc/vis_doc_ex.h"
#include "vsd/query/collections.h"
#include "vsd/query/formats.h"
#include "vsd/query/links.h"
#include "vsd/query/value_format.h"

using namespace plancraft;

namespace {

// Runs the queries on one object whatever its type, so many functions receive objects they have no
// answer for. Only the page name and the page shape count are kept to type 21. Results are mostly
// dropped: under libFuzzer an input fails through a crash, a sanitizer report, a leak or a
// timeout, not through a wrong value.
void QueryObject(CVisDocEx& doc, CVisObj* o) {
    const CVisList* l = doc.list();
    // Shared by most calls below, each writing over the last. Its size also leads long names into
    // the short-buffer path: in version 11 a page name of 149 units just fits with its terminator,
    // one of 150 does not.
    uint8_t buf[300];
    uint32_t n = 0;
    lstr name;
    doc.GetName(o, buf, sizeof buf);
    doc.GetShapeName(o, name);
    if (o->type == 21) doc.GetPageName(o, buf, sizeof buf);
    doc.GetType(o);
    const uint32_t shapes = doc.cShapes(o);
    // The count comes from the input, so the cap of 64 bounds the time spent and also covers a
    // count of 0xFFFFFFFF. The loops below are capped for the same reason.
    for (uint32_t i = 0; i < shapes && i < 64; ++i) doc.GetShape(o, doc.GetShapeID(o, int(i)));
    // The walk keeps its counter in the document object, which is why doc is passed here without
    // const.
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
        // Each field gets its own pair of buffers, and the sizes stored in f have to match them.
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
        // Stays null unless _cLocalFormats sets it; it is passed on only when the count is above
        // zero.
        CVisObj* local = nullptr;
        const uint32_t formats = _cLocalFormats(l, o, kind, &local);
        for (uint32_t i = 0; i < formats && i < 16; ++i) _EnumLocalFormats(local, uint16_t(i), kind);
        const uint8_t* style = nullptr;
        // The object's id serves as a style number, cut to 16 bits: id 65537 asks for style 1.
        // This reaches numbers both inside and outside the document's styles.
        GetStyle(l, uint16_t(o->id), kind, &style);
        GetTextStyle(l, uint16_t(o->id), 105, kind, &style);
    }
    const uint8_t* ends = nullptr;
    _GetBehaviourStyle(l, o, &ends);
    _GetUserDefinedRow(l, o, 0);
    GetShapeTextLength(l, o);
    char rtf[64];
    // No sizes are passed for these two arrays, so their lengths must agree with what
    // _GetShapeRTFText expects.
    uint8_t cf[24], pf[59];
    _GetShapeRTFText(l, o, rtf, sizeof rtf, 0, cf, pf);
    GetFieldValue5(l, o, nullptr, buf, sizeof buf);
    const uint8_t code[] = {0x1E, 0x20, 0x20, 0x22};
    GetTextField5(l, o, code, sizeof code, buf, sizeof buf);
    // The search starts at cProp(), one past the last row index, so it begins at the edge of the
    // property table.
    GetNextStoryPos(o, o->cProp(), 100, 3, &ends);
    GetUserInfoCommon(l, o->id);
    doc.GetUserInfoName(o->id, buf, sizeof buf);
    doc.GetUserInfoInitials(o->id, buf, sizeof buf);
    // Both run queries below use this pair, so the paragraph query starts from whatever the font
    // query left in it.
    int runPos = 0, runCount = 0;
    VISFONTFORMAT ff;
    VISPARAFORMAT paraFormat;
    _GetShapeFontFormat(l, o, &runPos, &runCount, &ff);
    _GetShapeParaFormat(l, o, &runPos, &runCount, &paraFormat);
    VISLINEFORMAT lf;
    VISFILLFORMAT fi;
    VISTXTBLOCKFORMAT tb;
    VISIMAGEINFO ii;
    VISFOREIGNOBJECT fo{};
    _GetShapeLineFormat(l, o, &lf);
    _GetShapeFillFormat(l, o, &fi);
    _GetShapeTxtBlockFormat(l, o, &tb);
    _GetShapeImageInfo(l, o, &ii);
    _GetShapeForeignObject(l, o, &fo);
    // The same structure is queried again with the kind set, keeping the other values the first
    // call left there.
    fo.kind = 2;
    _GetShapeForeignObject(l, o, &fo);
    GetVisioFontName(l, uint16_t(o->id), buf);
    _GetVisioColor(l, uint8_t(o->id));
    char member[128];
    _GetLayerMembership(l, o, member, sizeof member);
    // The minimum is taken unsigned, before the cast. A count of 0xFFFFFFFF therefore gives 8
    // rounds; cast first, it would be -1 and give none.
    for (int32_t i = 0; i < int32_t(std::min<uint32_t>(_cLayers(l, o), 8)); ++i) {
        VISLAYER layer;
        _GetLayerByIndex(l, o, i, &layer);
        _GetLayerName(l, o, i, buf, sizeof buf);
    }
    for (int32_t i = 0; i < int32_t(std::min<uint32_t>(_cAnnotations(l, o), 8)); ++i) {
        VISANNOTATION a;
        _GetAnnotationByIndex(l, o, i, &a);
        // The object may be null here. Both calls that take it test for that and return 0.
        CVisObj* ao = _GetAnnotationObjectByIndex(l, o, i);
        _GetAnnotation(l, ao, buf, sizeof buf);
        uint16_t date[64];
        // The size is in bytes, 128 here, although the buffer is an array of 64 units.
        _GetAnnotationDate(l, ao, 0, date, sizeof date);
    }
    for (int32_t i = 0; i < int32_t(std::min<uint32_t>(_cHyperlinks(l, o), 8)); ++i) {
        // The first two calls read the link object itself; the next three are given the owner and
        // the index and find the link on their own.
        CVisObj* link = _GetHyperlink(l, o, i);
        _GetHyperlinkAddress(l, link, buf, sizeof buf);
        _GetHyperlinkDescription(l, link, buf, sizeof buf);
        _GetHyperlink5Address(l, o, i, buf, sizeof buf);
        _GetHyperlink5Description(l, o, i, buf, sizeof buf);
        _GetHyperlink5SubAddress(l, o, i, buf, sizeof buf);
    }
    for (int32_t i = 0; i < int32_t(std::min<uint32_t>(_cCustProps(l, o), 8)); ++i) {
        CVisObj* row = _GetCustPropRow(l, o, i);
        _GetCustPropLabel(l, row, buf, sizeof buf);
        _GetCustPropValue(l, row, buf, sizeof buf);
        _GetCustPropDefaultValue(l, row, buf, sizeof buf);
    }
    _GetMasterKeywords(l, o, buf, sizeof buf);
    _GetMasterPrompt(l, o, buf, sizeof buf);
    const uint8_t* point = nullptr;
    _GetGluedObject(l, o, 1, &point);
    IsConnector(l, o);
    _GetGuideInfo(l, o);
    const uint8_t* image = nullptr;
    uint32_t imageSize = 0;
    _GetImage(l, o, &image, &imageSize);
    _GetForeignObject(l, o, &image, &imageSize);
    _GetOleObjData(l, o, buf, sizeof buf);
    GetListIDsCount(o);
    GetObjIDFromOrderList(o, 0);
    GetCellFormulaData(o, doc.version(), 0, 2, buf, sizeof buf);
    // The same query with no buffer takes the path that only measures.
    GetCellFormulaData(o, doc.version(), 0, 2, nullptr, 0);
    doc.GetObjectDump(o, &n);
    VISOBJ_INFO info;
    doc.GetObjectInfo(o, &info);
    for (uint16_t i = 0; i < o->cProp() && i < 16; ++i) {
        FORMULA_ENTRY rec;
        // One record serves both calls, so the second overwrites what the first found for the row.
        o->GetRowFormula(i, 0, 4, &rec);
        o->FindRowFormula(i, 16, 2, 17, &rec);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Load takes a 32-bit length, and a longer input would be cut by the cast below.
    if (size > 0xFFFFFFFFu) return 0;
    // The model changes the shape texts it terminates: work on a copy.
    std::vector<uint8_t> bytes(data, data + size);
    // Declared after the bytes and so destroyed before them; the table is loaded from a pointer
    // into that vector.
    CVisDocEx doc;
    if (!doc.Load(bytes.data(), uint32_t(bytes.size()))) return 0;
    uint8_t buf[600];
    const uint32_t pages = doc.cPages();
    doc.cBackgroundPages();
    doc.GetActivePageID();
    // The failure value 0xFFFFFFFF is ruled out first, or it would pass as a huge page count.
    for (int i = 0; pages != 0xFFFFFFFF && uint32_t(i) < pages && i < 64; ++i) {
        const uint32_t id = doc.GetPageID(i, 0);
        // Hides the function's parameter of the same name inside this loop.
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
    const CVisList* l = doc.list();
    // Indices are tried without asking for the count, since _GetMasterID answers kNotFound beyond
    // the last master or when there are none.
    for (int32_t i = 0; i < 8; ++i) _GetMasterID(l, i);
    _cMasters(l);
    const uint32_t count = doc.cObjects();
    // With the caps inside QueryObject, this limit keeps one input with a huge table from using up
    // the run.
    for (uint32_t i = 0; i < count && i < 4000; ++i) {
        if (CVisObj* o = doc.GetObject(i, nullptr)) QueryObject(doc, o);
    }
    return 0;
}
