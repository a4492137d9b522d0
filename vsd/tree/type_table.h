// The object types the document knows by name, with the offset of the child
// count in version 3-5 data and in version 6 and 11 data (0: none).
#pragma once
#include <cstdint>

namespace plancraft {

struct ObjectTypeRow {
    uint32_t type;
    const char* name;
    uint32_t countOffset5;
    uint32_t countOffset6;
};

// The row of the type (the first in table order), or null.
const ObjectTypeRow* FindObjectType(uint32_t type);

// Well-known object types.
enum : uint32_t {
    kTypeText = 10,
    kTypeShapeText = 14,
    kTypeData1 = 16,
    kTypeDocument = 20,
    kTypePage = 21,
    kTypeFonts = 24,
    kTypeStyles = 26,
    kTypeMasters = 29,
    kTypeMasterShape = 30,
    kTypePages = 39,
    kTypeWindows = 41,
    kTypeStringCollection = 44,
    kTypeString = 45,
    kTypeNames = 50,
    kTypeName = 51,
    kTypeNameUid3 = 52,
    kTypeObject3F = 63,
    kTypePageMetrics = 64,
    kTypePageSheet = 70,
    kTypeGroup = 71,
    kTypeShape = 72,
    kTypeStyle = 74,
    kTypeGuide = 77,
    kTypeForeign = 78,
    kTypeDocumentSheet = 79,
    kTypeShapeOrder = 101,
    kTypeTextField = 102,
    kTypeUserCells = 103,
    kTypeTransform = 104,
    kTypeFontFormat = 105,
    kTypeParaFormat = 106,
    kTypeGeometry = 108,
    kTypeShapeOrderEntry = 131,
    kTypeNameUid = 201,
    kTypeHeaderFooter = 203,
};

}  // namespace plancraft
