// The document query class: the version word and the object table of a
// loaded document, and one method per query.
#pragma once
#include <cstdint>

#include "vsd/query/collections.h"
#include "vsd/query/formats.h"
#include "vsd/query/links.h"
#include "vsd/query/query.h"

namespace plancraft {

// The public numbering, separate from the type numbers stored in the document; GetType translates
// between them.
enum eVisObjType { kVisOther = 0, kVisPageSheet = 1, kVisShape = 2, kVisGroup = 3, kVisForeign = 4, kVisGuide = 5 };
// Counts from 1; GetShapeData subtracts 1 before it asks the query function.
enum eShapeDataType { kShapeData1 = 1, kShapeData2 = 2, kShapeData3 = 3 };

// A box before rotation. x and y are its lower left corner, worked out as pin less local pin, not
// the pin itself; angle is the turn about the pin. The flips are 0 in a text box's result.
struct tagPOSSIZE {
    double x, y, width, height, angle;
    uint8_t flipX, flipY;
};

// Owns the table set by SetDocVersion. Many methods come in steps: a count, then an id or object
// for an index, then details of that object. GetObject tests for a missing table itself, while the
// other table queries pass list_ on as it stands, so check IsDocValid before a run of calls.
class CVisDoc {
public:
    CVisDoc() = default;
    ~CVisDoc();
    // Copying is ruled out because two copies would each release the same table.
    CVisDoc(const CVisDoc&) = delete;
    CVisDoc& operator=(const CVisDoc&) = delete;

    // Ownership of list passes to this object; Close any table held before.
    void SetDocVersion(int version, void* list);
    // Tells whether a table is held, and nothing about what is in it.
    int IsDocValid() const { return list_ ? 1 : 0; }
    // Releases the table and resets the version to 0. It returns 1 in every case and may be called
    // again.
    int Close();
    int version() const { return version_; }
    // Lends the table. It stays owned here, so a caller must not release it or keep it past Close.
    CVisList* list() const { return list_; }

    // Gives kVisOther for an object whose type is not in the enum.
    eVisObjType GetType(const CVisObj* obj) const;
    // Reads the object directly, so obj must not be null.
    uint32_t GetID(const CVisObj* obj) const { return obj->id; }
    // Returns 1 and fills out, or returns 0 and leaves it alone. The unnamed int is ignored.
    int GetShapePosSize(const CVisObj* shape, int, tagPOSSIZE* out) const;
    // Returns 0 for a shape that has no text transform of its own; its text box must then come
    // from elsewhere.
    int GetShapeTextPosSize(const CVisObj* shape, int, tagPOSSIZE* out) const;
    // The shape's local pin (its turning point from the box's left and
    // bottom edges, inches): 1 found, 0 not.
    int GetShapeLocPin(const CVisObj* shape, double* x, double* y) const;
    // Converts nothing and returns 0 whatever is passed.
    int ConvertPageToMetafile(const CVisObj*, void*) const { return 0; }

    int GetDocLocale(uint16_t* language) const { return _GetDocLangID(list_, language); }
    int GetVisDocDateTime(eDocDateTime which, VISUNIT* out) const { return _GetVisDocDateTime(list_, which, out); }
    // Valid indices for GetObject run from 0 to one less than this.
    uint32_t cObjects() const { return _cEntriesInList(list_); }
    // Gives null when no table is held. parent may be null if the caller does not want it.
    CVisObj* GetObject(uint32_t index, uint32_t* parent) const { return list_ ? _GetObject(list_, index, parent) : nullptr; }
    int GetObjectInfo(const CVisObj* obj, VISOBJ_INFO* info) const { return _GetObjInfo(list_, obj, nullptr, info); }
    const uint8_t* GetObjectDump(const CVisObj* obj, uint32_t* size) const { return _GetObjDump(list_, obj, size); }
    uint64_t GetName(const CVisObj* obj, uint8_t* buffer, uint64_t size) const;

    // Background pages are included. The result can be kNotFound instead of a count, so compare
    // before using it as a loop bound.
    uint32_t cPages() const { return _cPages(list_); }
    uint32_t cBackgroundPages() const { return _cBackgroundPages(list_); }
    uint32_t GetActivePageID() const { return _GetActivePageID(list_); }
    // Turns a position from 0 into a page id, and the two can differ: a document's first page may
    // have id 7. The page methods below take the id. The second argument is ignored.
    uint32_t GetPageID(int index, int) const { return _GetPageID(list_, index); }
    int IsBackgroundPage(uint32_t id) const { return _IsBackgroundPage(list_, id); }
    uint32_t GetBackgroundPageID(uint32_t id) const { return _GetBackgroundPageID(list_, id); }
    // size may be null when just the page is wanted. The object returned is what the shape, layer
    // and annotation methods take as page.
    CVisObj* GetPage(uint32_t id, tagVISPAGESIZE* size) const { return _GetPage(list_, id, size); }
    uint8_t GetPageMeasurementUnits(uint32_t id) const { return _GetPageMeasurementUnits(list_, id); }
    // An empty string is written to the buffer first, as in GetFooter.
    uint64_t GetHeader(ePosType pos, uint8_t* buffer, uint64_t size) const;
    uint64_t GetFooter(ePosType pos, uint8_t* buffer, uint64_t size) const;
    int GetHeaderFooterFont(VISHEADERFOOTER* out) const { return _GetHeaderFooterFont(list_, out); }

    uint32_t cShapes(const CVisObj* page) const { return _cShapes(list_, page); }
    // Turns a position on the page into a shape id, which GetShape then turns into the object.
    uint32_t GetShapeID(const CVisObj* page, int position) const { return _GetShapeID(list_, page, position); }
    // Looks the id up on the given page, so pass the page that the id came from.
    CVisObj* GetShape(const CVisObj* page, uint32_t id) const { return _GetShape(list_, page, id); }
    CVisObj* GetShapeMaster(const CVisObj* shape) const { return _GetShapeMaster(list_, shape); }
    // The member's name differs from the free function's on purpose of lookup: with the same name,
    // the call inside would find the member instead.
    CVisObj* GetShapeFromMasterEx(const CVisObj* shape) const { return GetShapeFromMaster(list_, shape); }
    // The buffer is not cleared first, so go by the returned size before reading it. flags may be
    // null.
    uint64_t GetShapeText(const CVisObj* shape, unsigned long* flags, int useMaster, uint8_t* buffer,
                          uint64_t size) const;
    uint32_t GetShapeTextFieldCount(const CVisObj* shape) const { return _cTextFields(list_, shape); }
    int GetShapeTextField(const CVisObj* shape, int index, VISTEXTFIELD* field) const {
        return _GetTextField2(list_, shape, index, field);
    }
    int GetShapeLocale(const CVisObj* shape, uint16_t* language) const { return _GetShapeLangID(list_, shape, language); }
    // which starts at 1, as the enum does.
    uint64_t GetShapeData(const CVisObj* shape, eShapeDataType which, uint8_t* buffer, uint64_t size) const;
    uint64_t GetScreenTip(const CVisObj* shape, uint8_t* buffer, uint64_t size) const;
    uint64_t GetUserInfoName(uint32_t user, uint8_t* buffer, uint64_t size) const;
    uint64_t GetUserInfoInitials(uint32_t user, uint8_t* buffer, uint64_t size) const;
    uint32_t cShapeGeometryObjs(const CVisObj* shape) const { return _cShapeGeometryObjs(list_, shape); }
    int GetShapeGeometry(const CVisObj* shape, int section, VISGEOMETRY* out) const {
        return _GetShapeGeometry(list_, shape, section, out);
    }
    // Returns 1 if the index has a colour, otherwise 0.
    int GetVisioColor(unsigned char index, unsigned int* colour) const {
        const uint32_t c = _GetVisioColor(list_, index);
        // Written in both cases, so after a 0 result *colour holds kNotFound and must not be used
        // as a colour.
        if (colour) *colour = c;
        return c != kNotFound ? 1 : 0;
    }
    // Properties are read from the object alone, without the table. i in GetVisObjProp picks one
    // of those counted here.
    uint16_t cObjProps(const CVisObj* obj) const { return cProps(obj); }
    const uint8_t* GetVisObjProp(const CVisObj* obj, uint16_t i, uint16_t* id, uint16_t* size) const {
        return GetVisProp(obj, i, id, size);
    }
    // The number is cut to 16 bits, so keep it within 0 to 65535: 65537 would ask for font 1.
    const uint8_t* GetVisioFont(unsigned int font) const { return _GetVisioFont(list_, uint16_t(font)); }
    int GetShapeFontFormat(const CVisObj* s, int* pos, int* count, VISFONTFORMAT* f) const {
        return _GetShapeFontFormat(list_, s, pos, count, f);
    }
    int GetShapeParaFormat(const CVisObj* s, int* pos, int* count, VISPARAFORMAT* f) const {
        return _GetShapeParaFormat(list_, s, pos, count, f);
    }
    int GetShapeLineFormat(const CVisObj* s, VISLINEFORMAT* f) const { return _GetShapeLineFormat(list_, s, f); }
    int GetShapeFillFormat(const CVisObj* s, VISFILLFORMAT* f) const { return _GetShapeFillFormat(list_, s, f); }
    int GetShapeTxtBlockFormat(const CVisObj* s, VISTXTBLOCKFORMAT* f) const {
        return _GetShapeTxtBlockFormat(list_, s, f);
    }
    int GetShapeImageInfo(const CVisObj* s, VISIMAGEINFO* f) const { return _GetShapeImageInfo(list_, s, f); }
    int GetShapeForeignObject(const CVisObj* s, VISFOREIGNOBJECT* f) const {
        return _GetShapeForeignObject(list_, s, f);
    }
    uint32_t cHyperlinks(const CVisObj* obj) const { return _cHyperlinks(list_, obj); }
    CVisObj* GetHyperlink(const CVisObj* obj, int index) const { return _GetHyperlink(list_, obj, index); }
    // Takes a link object from GetHyperlink. which is 0 address, 1 sub-address, 2 description, 3
    // extra info, 4 frame; other values return 0.
    uint64_t GetHyperlinkData(const CVisObj* link, int which, uint8_t* buffer, uint64_t size) const;
    // Takes the owning object and a row instead of a link object, with the same values of which.
    uint64_t GetHyperlink5Data(const CVisObj* obj, int row, int which, uint8_t* buffer, uint64_t size) const;
    uint32_t cMasters() const { return _cMasters(list_); }
    // Like pages, masters are reached in two steps, from index to id here and from id to object in
    // GetMaster.
    uint32_t GetMasterID(int index) const { return _GetMasterID(list_, index); }
    CVisObj* GetMaster(unsigned int id) const { return _GetMaster(list_, id); }
    uint64_t GetMasterPrompt(const CVisObj* m, uint8_t* buffer, uint64_t size) const;
    uint64_t GetMasterKeywords(const CVisObj* m, uint8_t* buffer, uint64_t size) const;
    uint32_t cCustProps(const CVisObj* obj) const { return _cCustProps(list_, obj); }
    // The row object returned is what the type, label, prompt, sort key and value methods below
    // expect, not the shape that owns it.
    CVisObj* GetCustPropRow(const CVisObj* obj, int index) const { return _GetCustPropRow(list_, obj, index); }
    uint16_t GetCustPropType(const CVisObj* row) const { return _GetCustPropType(list_, row); }
    uint64_t GetCustPropLabel(const CVisObj* row, uint8_t* buffer, uint64_t size) const;
    uint64_t GetCustPropPrompt(const CVisObj* row, uint8_t* buffer, uint64_t size) const;
    uint64_t GetCustPropSortKey(const CVisObj* row, uint8_t* buffer, uint64_t size) const;
    uint64_t GetCustPropValue(const CVisObj* row, uint8_t* buffer, uint64_t size) const;
    uint64_t GetCustPropDefaultValue(const CVisObj* row, uint8_t* buffer, uint64_t size) const;
    uint32_t cAnnotations(const CVisObj* page) const { return _cAnnotations(list_, page); }
    // Gives the object that GetAnnotation, GetAnnotationUserID and GetAnnotationDate take;
    // GetAnnotationByIndex fills a struct directly.
    CVisObj* GetAnnotationObjectByIndex(const CVisObj* page, int i) const {
        return _GetAnnotationObjectByIndex(list_, page, i);
    }
    int GetAnnotationByIndex(const CVisObj* page, int i, VISANNOTATION* a) const {
        return _GetAnnotationByIndex(list_, page, i, a);
    }
    uint64_t GetAnnotation(const CVisObj* a, uint8_t* buffer, uint64_t size) const;
    int GetAnnotationUserID(const CVisObj* a, unsigned int* user) const { return _GetAnnotationUserID(list_, a, user); }
    // The buffer is of 16-bit units, unlike the byte buffers of the other string methods.
    uint64_t GetAnnotationDate(const CVisObj* a, int i, uint16_t* buffer, uint64_t size) const;
    uint32_t cLayers(const CVisObj* page) const { return _cLayers(list_, page); }
    int GetLayerByIndex(const CVisObj* page, int i, VISLAYER* l) const { return _GetLayerByIndex(list_, page, i, l); }
    CVisObj* GetLayerObjectByIndex(const CVisObj* page, int i) const { return _GetLayer(list_, page, i); }
    uint64_t GetLayerNameByIndex(const CVisObj* page, int i, uint8_t* buffer, uint64_t size) const;
    // The buffer is plain char and is not cleared before the call, so check the result before
    // reading it.
    int GetLayerMembership(const CVisObj* shape, char* buffer, int size) const {
        return _GetLayerMembership(list_, shape, buffer, size);
    }

    // The one-argument format forms do nothing.
    int GetShapeFillFormat(const CVisObj*) const { return 0; }
    // Overloads of the two-argument forms: a call that leaves out the output struct still
    // compiles, picks one of these and gets 0.
    int GetShapeLineFormat(const CVisObj*) const { return 0; }
    int GetShapeTextFormat(const CVisObj*) const { return 0; }
    int GetShapeParagraphFormat(const CVisObj*) const { return 0; }
    int GetShapeGeometry(const CVisObj*, int) const { return 0; }

protected:
    // Clears the first two bytes of a caller's buffer of at least 2 bytes.
    static void ClearBuffer(uint8_t* buffer, uint64_t size);

    // 0 until SetDocVersion is called, and again after Close.
    int version_ = 0;
    // Owned; null means that no document is held, which is what IsDocValid tests.
    CVisList* list_ = nullptr;
};

}  // namespace plancraft
