// The handler table fpHTML, indexed by token identifier.
#include "html/handlers/handler_util.h"

// Maps each token identifier to the function that writes it as HTML; the identifier is the array
// index. The entry point hands this table to the host in the interface record. Identifiers without
// a handler hold null, so a caller has to test an entry before calling it. The declaration with
// extern gives the const table external linkage, without which the entry point could not link to
// it.
extern const CnvTokenHandler fpHTML[CNV_HANDLER_SLOTS];
// Position is the only link between token and handler: inserting or removing a line shifts all
// entries after it.
const CnvTokenHandler fpHTML[CNV_HANDLER_SLOTS] = {
    HTML_Text,          // 0
    HTML_ParaInfo,      // 1
    HTML_SetTabs,       // 2
    HTML_Tab,           // 3
    HTML_Mode,          // 4
    HTML_ParaSpace,     // 5
    HTML_RowDefn,       // 6
    HTML_Columns,       // 7
    HTML_NextCell,      // 8
    nullptr,            // 9
    HTML_PageObj,       // 10
    nullptr,            // 11
    HTML_Page_Break,    // 12
    HTML_Para_Break,    // 13
    HTML_Line_Break,    // 14
    HTML_Set_Font,      // 15
    HTML_SetPageInfo,   // 16
    HTML_HotSpot,       // 17
    HTML_Set_LineSpacing,  // 18
    HTML_Set_Color,     // 19
    HTML_Picture,       // 20
    HTML_CellMerge,     // 21
    HTML_HorzRule,      // 22
    HTML_Pattern,       // 23
    HTML_Border,        // 24
    HTML_Heading,       // 25
    HTML_Listing,       // 26
    HTML_CharSet,       // 27
    HTML_Style,         // 28
    HTML_SetBidi,       // 29
    nullptr,            // 30
    nullptr,            // 31
    HTML_Position,      // 32
    nullptr, nullptr, nullptr, nullptr, nullptr,  // 33-37
    HTML_TOCPrintImage,  // 38
    nullptr,            // 39
    HTML_RevisionMark,  // 40
    nullptr, nullptr, nullptr, nullptr, nullptr,  // 41-45
    HTML_SetDrawingObj,  // 46
    nullptr,            // 47
};
