// The classes (class indexes of declarations) and properties (full IDs, the
// type in bits 26 to 30) of the notebook format that the test writers use.
#pragma once
#include <cstdint>

namespace jotbinder::testing {

constexpr uint32_t kJciTocContainer = 1;
constexpr uint32_t kJciSection = 7;
constexpr uint32_t kJciPageSeries = 8;
constexpr uint32_t kJciPage = 11;
constexpr uint32_t kJciOutline = 12;
constexpr uint32_t kJciOutlineElement = 13;
constexpr uint32_t kJciRichText = 14;
constexpr uint32_t kJciPicture = 17;
constexpr uint32_t kJciOutlineGroup = 25;
constexpr uint32_t kJciTable = 34;
constexpr uint32_t kJciTableRow = 35;
constexpr uint32_t kJciTableCell = 36;
constexpr uint32_t kJciTitle = 44;
constexpr uint32_t kJciPageMetadata = 48;
constexpr uint32_t kJciEmbeddedFile = 53;
constexpr uint32_t kJciPageManifest = 55;
constexpr uint32_t kJciRevisionMetadata = 0x44;  // only its GUID property is read
constexpr uint32_t kJciParagraphStyle = 0x4D;

constexpr uint32_t kPropElementChildren = 0x24001C20;
constexpr uint32_t kPropContentChildren = 0x24001C1F;
constexpr uint32_t kPropStructureChildren = 0x24001D5F;
constexpr uint32_t kPropPageSeriesSpaces = 0x2C001D63;
constexpr uint32_t kPropRevisionGuid = 0x1C001C30;
constexpr uint32_t kPropTocChildren = 0x24001CF6;
constexpr uint32_t kPropTocName = 0x1C001D6B;
constexpr uint32_t kPropEmbeddedFileData = 0x20001D9B;
constexpr uint32_t kPropEmbeddedFileName = 0x1C001D9C;
constexpr uint32_t kPropPageWidth = 0x14001C01;
constexpr uint32_t kPropPageHeight = 0x14001C02;
constexpr uint32_t kPropOffsetX = 0x14001C14;
constexpr uint32_t kPropOffsetY = 0x14001C15;
constexpr uint32_t kPropLayoutWidth = 0x14001C1B;
constexpr uint32_t kPropLayoutHeight = 0x14001C1C;
constexpr uint32_t kPropTextUtf16 = 0x1C001C22;
constexpr uint32_t kPropTextAscii = 0x1C003498;
constexpr uint32_t kPropLanguage = 0x10001CFE;
constexpr uint32_t kPropLastModified = 0x14001D7A;

}  // namespace jotbinder::testing
