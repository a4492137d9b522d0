// The query API over a loaded document: flat functions that take the
// document's object table and, where they concern one object, an object.
// Each walks the tree with the table's child search and reads fields out of
// the objects' data through DataView; none allocates anything it keeps, and
// none changes the model except where a query says so. Missing data give
// 0xFFFFFFFF for counts and identifiers, null for objects and records, 0 for
// strings and yes/no answers.
#pragma once
#include <cstdint>
#include <vector>

#include "vsd/tree/vis_list.h"

namespace plancraft {

inline constexpr uint32_t kNotFound = 0xFFFFFFFF;

#pragma pack(push, 1)
// A stored value: its unit code, then the value (inches, or days for dates).
struct VISUNIT {
    uint8_t unit;
    double value;
};
#pragma pack(pop)

struct tagVISPAGESIZE {
    double width;
    double height;
};

struct VISFONT {
    int64_t height, width, escapement, orientation, weight;
    uint8_t italic, underline, strikeOut, charSet, outPrecision, clipPrecision, quality, pitchAndFamily;
    uint16_t faceName[32];
};

struct VISHEADERFOOTER {
    double headerMargin;
    double footerMargin;
    VISFONT font;
    uint32_t colour;
};

struct VISOBJ_INFO {
    uint32_t type;
    uint32_t ID;
    uint32_t reserved;
    uint16_t format;
    uint32_t id;
    uint32_t tableIndex;
    CVisObj* parent;
    char typeName[32];
};

struct VISGEOROW {
    uint32_t type;
    double value[6];
};

struct VISGEOMETRY {
    int32_t count = 0;
    std::vector<VISGEOROW> rows;
};

struct VISTEXTFIELD {
    uint8_t* value = nullptr;
    int32_t valueSize = 0;
    uint8_t format = 0, format2 = 0, format3 = 0, format4 = 0;
    uint8_t* formatString = nullptr;
    int32_t formatStringSize = 0;
};

struct _1D_ENDPOINTS;

enum ePosType { kPosLeft = 0, kPosCentre = 1, kPosRight = 2 };
enum eDocDateTime { kDateCreated = 0, kDateModified = 1, kDatePrinted = 2, kDateSaved = 3, kDateEdited = 4 };

// The style references of stream-layout shapes and styles: the u32 ids of
// the fill, line and text style (for a style, its parents) at these offsets
// of the object's data; 0xFFFFFFFF names none.
inline constexpr uint32_t kStreamFillStyleAt = 34;
inline constexpr uint32_t kStreamLineStyleAt = 42;
inline constexpr uint32_t kStreamTextStyleAt = 50;

// A geometry section's start row, whose flags byte says whether the section
// is filled, outlined and shown at all.
inline constexpr uint32_t kGeometryStartRow = 137;
enum : uint32_t { kGeometryNoFill = 0x1, kGeometryNoLine = 0x2, kGeometryNoShow = 0x4 };

// Text flags of _GetShapeText2.
enum : uint32_t { kTextOwn = 0x1, kTextRuns = 0x2, kTextFlagsOnly = 0x4, kTextFromMaster = 0x10000 };

// Frame (handles, layouts, string output).
int CheckObjHandle(const CVisObj* obj);
bool IsStreamLayout(const CVisList* doc);
// The child of parent of the type (0xFFFF any) with the id (0 any).
CVisObj* Child(const CVisList* doc, const CVisObj* parent, uint32_t type, uint32_t id = 0);
// The bytes from p to the end of the data of the object that holds p.
DataView RecordExtent(const CVisList* doc, const uint8_t* p);
uint64_t FillStringBuffer(int version, uint8_t* out, uint64_t outSize, const uint8_t* src, uint64_t srcLen);
uint64_t CopyBytesPtr(int version, const uint8_t** cursor, const uint8_t* end, uint8_t* out, int size);

// Pages.
uint32_t cPagesCommon(const CVisList* doc, uint32_t background);
uint32_t _cPages(const CVisList* doc);
uint32_t _cBackgroundPages(const CVisList* doc);
uint32_t _GetPageID(const CVisList* doc, int32_t index);
uint32_t _GetActivePageID(const CVisList* doc);
uint32_t _GetOrderPageID(const CVisList* doc, int32_t index);
CVisObj* _GetPage(const CVisList* doc, uint32_t pageId, tagVISPAGESIZE* size);
CVisObj* GetPageObjectCommon(const CVisList* doc, const CVisObj* parent, uint32_t id);
const uint8_t* GetPageMetrics(const CVisList* doc, const CVisObj* page, uint32_t* size = nullptr);
const uint8_t* GetPageProperty(const CVisList* doc, const CVisObj* page, uint32_t* size = nullptr);
int _IsBackgroundPage(const CVisList* doc, uint32_t pageId);
uint32_t _GetBackgroundPageID(const CVisList* doc, uint32_t pageId);
uint8_t _GetPageMeasurementUnits(const CVisList* doc, uint32_t pageId);
uint64_t _GetHeaderFooter(const CVisList* doc, int32_t which, ePosType pos, uint8_t* buffer, uint64_t size);
int _GetHeaderFooterFont(const CVisList* doc, VISHEADERFOOTER* out);

// Objects, names, shape sheets and styles.
uint32_t _cEntriesInList(const CVisList* doc);
CVisObj* _GetObject(const CVisList* doc, uint32_t index, uint32_t* parentIndex);
int _GetObjInfo(const CVisList* doc, const CVisObj* obj, VISOBJ* info, VISOBJ_INFO* extra);
const uint8_t* _GetObjDump(const CVisList* doc, const CVisObj* obj, uint32_t* size);
int _SetObjParam(CVisObj* obj, int64_t value);
int64_t _GetObjParam(const CVisObj* obj);
uint64_t _GetObjectName(const CVisList* doc, const CVisObj* obj, uint8_t* buffer, uint64_t size);
uint64_t GetObject6Name(const CVisList* doc, const CVisObj* obj, uint8_t* buffer, uint64_t size);
uint64_t GetObjectName(const CVisList* doc, const CVisObj* obj, uint8_t* buffer, uint64_t size);
uint32_t GetNameID2(const CVisList* doc, uint32_t objectId, const CVisObj* owner);
uint16_t GetNameID(const CVisList* doc, uint16_t objectId, const CVisObj* owner);
uint64_t _GetObjectComment(const CVisList* doc, const CVisObj* obj, uint8_t* buffer, uint64_t size);
int _GetDocLangID(const CVisList* doc, uint16_t* language);
int _GetVisDocDateTime(const CVisList* doc, int which, VISUNIT* out);
CVisObj* GetUserInfoCommon(const CVisList* doc, uint32_t userId);
uint64_t _GetUserInfoName(const CVisList* doc, uint32_t userId, uint8_t* buffer, uint64_t size);
uint64_t _GetUserInfoInitials(const CVisList* doc, uint32_t userId, uint8_t* buffer, uint64_t size);
CVisObj* GetUserDefinedRowObj(const CVisList* doc, const CVisObj* obj, uint16_t row);
const uint8_t* _GetUserDefinedRow(const CVisList* doc, const CVisObj* obj, uint16_t row);
uint32_t _cShapeGeometryObjs(const CVisList* doc, const CVisObj* shape);
int _GetShapeGeometry(const CVisList* doc, const CVisObj* shape, int32_t section, VISGEOMETRY* out);
CVisObj* _GetShapeGeometry(const CVisList* doc, const CVisObj* shape, uint16_t section);
CVisObj* GetShapeSheet(const CVisList* doc, const CVisObj* obj);
CVisObj* _GetMasterShape(const CVisList* doc, uint16_t masterId, uint16_t shapeId);
const uint8_t* _GetSection(const CVisList* doc, const CVisObj* shape, uint16_t kind);
int GetStyle(const CVisList* doc, uint16_t styleId, uint16_t kind, const uint8_t** out);
int GetTextStyle(const CVisList* doc, uint16_t styleId, uint16_t objectType, uint16_t kind, const uint8_t** out);
const uint8_t* _GetShapeFormat(const CVisList* doc, const CVisObj* shape, uint16_t kind);
const uint8_t* _GetShapeTextFormat(const CVisList* doc, const CVisObj* shape, uint16_t kind);
const uint8_t* _GetShapeTextTransform(const CVisList* doc, const CVisObj* shape, uint32_t* size = nullptr);
int _GetBehaviourStyle(const CVisList* doc, const CVisObj* obj, const uint8_t** out);
uint32_t _cLocalFormats(const CVisList* doc, const CVisObj* shape, uint16_t kind, CVisObj** out);
const uint8_t* _EnumLocalFormats(const CVisObj* obj, uint16_t index, uint16_t kind);
// The shape-sheet record of kind K of an object: its child of type K's data
// (stream layout) or its first property K (older layout), with its size.
const uint8_t* ShapeSheetRecord(const CVisList* doc, const CVisObj* obj, uint16_t kind, uint32_t* size = nullptr);

// Text and shape lists.
uint32_t _cShapes(const CVisList* doc, const CVisObj* obj);
uint32_t _GetShapeID(const CVisList* doc, const CVisObj* obj, int32_t position);
CVisObj* _GetShape(const CVisList* doc, const CVisObj* parent, uint32_t shapeId);
CVisObj* GetShapeOrderObject(const CVisList* doc, const CVisObj* obj);
CVisObj* GetShapeMasterCommon(const CVisList* doc, const CVisObj* shape, uint16_t* masterShapeId);
CVisObj* GetShapeFromMaster(const CVisList* doc, const CVisObj* shape);
CVisObj* _GetShapeMaster(const CVisList* doc, const CVisObj* shape);
const uint8_t* _GetShapeTransform(const CVisList* doc, const CVisObj* shape, uint32_t* size = nullptr);
const uint8_t* GetShape6SheetHeader(const CVisObj* obj, uint32_t* size = nullptr);
uint32_t cStylesCommon(const CVisList* doc, const CVisObj* obj, uint16_t type);
// The shape's text and its size in bytes (8-byte head skipped, terminated in place).
const uint8_t* _GetShapeText(const CVisList* doc, const CVisObj* shape, int32_t useMaster, uint32_t* size = nullptr);
uint32_t GetShapeTextLength(const CVisList* doc, const CVisObj* shape);
uint64_t _GetShapeText2(const CVisList* doc, const CVisObj* shape, uint32_t* flags, int32_t useMaster,
                        uint8_t* buffer, uint64_t size);
uint32_t _cTextFields(const CVisList* doc, const CVisObj* shape);
int _GetTextField2(const CVisList* doc, const CVisObj* shape, int32_t index, VISTEXTFIELD* field);
CVisObj* GetTextFieldPropObject(const CVisList* doc, const CVisObj* collection, int32_t index);
uint64_t GetTextFieldCommon(const CVisList* doc, const CVisObj* shape, const VISUNIT& value, uint8_t format,
                            uint8_t unused, uint8_t precision, uint8_t* buffer, uint64_t size);
uint64_t GetFieldValueStr(const CVisList* doc, const CVisObj* shape, uint32_t stringIndex, uint8_t* buffer,
                          uint64_t size);
const uint8_t* GetStringValue(const CVisList* doc, const CVisObj* shape, uint32_t stringIndex, uint32_t* size);
int FillTextField6Info(const CVisList* doc, const CVisObj* field, VISTEXTFIELD* out, VISUNIT* a, VISUNIT* b);
int FillTextField11Info(const CVisList* doc, const CVisObj* field, VISTEXTFIELD* out, VISUNIT* a, VISUNIT* b);
uint64_t GetFieldValue5(const CVisList* doc, const CVisObj* shape, VISUNIT* value, uint8_t* buffer, uint64_t size);
uint64_t GetTextField5(const CVisList* doc, const CVisObj* shape, const uint8_t* code, size_t codeSize,
                       uint8_t* buffer, uint64_t size);
uint16_t GetNextStoryPos(const CVisObj* format, uint16_t count, uint16_t textLength, uint16_t position,
                         const uint8_t** property);
uint16_t _GetShapeRTFText(const CVisList* doc, const CVisObj* shape, char* buffer, uint16_t size, uint16_t position,
                          uint8_t* charFormat, uint8_t* paraFormat);
uint64_t _GetShapeData(const CVisList* doc, const CVisObj* shape, int32_t selector, uint8_t* buffer, uint64_t size);
int _GetShapeLangID(const CVisList* doc, const CVisObj* shape, uint16_t* language);

}  // namespace plancraft
