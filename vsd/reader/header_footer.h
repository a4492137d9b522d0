// The document's header and footer: three boxes each (left, centre, right)
// with field codes for page number and count, page name, file name and
// extension, date and time.
#pragma once
#include <string>

#include "vsd/reader/context.h"

namespace plancraft {

// At the end of the start: the font and the six texts (document-level codes expanded).
int vsdInitHeaderFooter(VsdContext* g);
// The page's boxes, appended to the pending list; never fails the page.
int vsdPageHeaderFooter(VsdContext* g, const CVisObj* page);
// Expands the field codes of a text; with a null page the page codes stay.
std::u16string vsdExpandHeaderFooterFields(VsdContext* g, const CVisObj* page, const std::u16string& text);
// 8-bit text as UTF-16: valid UTF-8 decoded, anything else widened byte by byte.
std::u16string WidenText(const std::string& text);

}  // namespace plancraft
