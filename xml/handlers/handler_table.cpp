// The handler table fpXML, indexed by token identifier.
#include "xml/handlers/handler_util.h"

// Maps a token identifier straight to the handler that writes its markup, so the position of an
// entry is its meaning. An identifier without a handler keeps a nullptr slot, which holds the
// later entries at their own index; removing one would shift them to the wrong tokens. The table
// has 48 slots, so an index must lie between 0 and 47, and the entry found there must be tested
// for nullptr before it is called.
const CnvTokenHandler fpXML[48] = {
    xmlText,            // 0
    xmlParaInfo,        // 1
    nullptr,            // 2: tab stops
    xmlTab,             // 3
    xmlMode,            // 4
    xmlParaSpace,       // 5
    xmlDefineTable,     // 6
    nullptr,            // 7: columns
    xmlNextCell,        // 8
    nullptr,            // 9
    xmlPageObj,         // 10
    nullptr,            // 11
    xmlPageBreak,       // 12
    xmlParaBreak,       // 13
    xmlLineBreak,       // 14
    xmlSetFont,         // 15
    xmlSetPageInfo,     // 16
    xmlHotSpot,         // 17
    xmlSetLineSpacing,  // 18
    xmlSetColor,        // 19
    xmlPicture,         // 20
    xmlCellMerge,       // 21
    nullptr,            // 22: horizontal rule
    xmlPattern,         // 23
    xmlBorder,          // 24
    xmlHeading,         // 25
    xmlListing,         // 26
    xmlCharSet,         // 27
    xmlStyle,           // 28
    xmlSetBidi,         // 29
    nullptr,            // 30
    xmlZone,            // 31
    xmlPosition,        // 32
    nullptr, nullptr, nullptr, nullptr, nullptr,  // 33-37
    xmlTOCPrintImage,   // 38
    nullptr,            // 39
    xmlRevisionMark,    // 40
    nullptr, nullptr, nullptr, nullptr, nullptr,  // 41-45
    xmlSetDrawingObj,   // 46
    nullptr,            // 47
};
