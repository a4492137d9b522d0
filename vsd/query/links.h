// Hyperlinks (with the version 5 variants), custom property rows, master
// keywords, connector glue, guides, pictures and embedded objects.
#pragma once
#include <cstdint>

#include "vsd/query/query.h"

namespace plancraft {

// Hyperlinks.
uint32_t _cHyperlinks(const CVisList* doc, const CVisObj* obj);
uint32_t cHyperlinks5ObjProp(const CVisList* doc, const CVisObj* obj);
uint32_t cHyperlinks5Coll(const CVisList* doc, const CVisObj* obj);
// index runs from 0 to _cHyperlinks - 1. The older layout gives null; its links are read by row
// through the _GetHyperlink5 functions.
CVisObj* _GetHyperlink(const CVisList* doc, const CVisObj* obj, int32_t index);
// The link fields return the bytes the text needs as UTF-16 with its terminator, 2 * length + 2:
// "Home" gives 10. Null, an object that is not a link and an unmarked field give 0.
uint64_t _GetHyperlinkAddress(const CVisList* doc, const CVisObj* link, uint8_t* buffer, uint64_t size);
uint64_t _GetHyperlinkSubAddress(const CVisList* doc, const CVisObj* link, uint8_t* buffer, uint64_t size);
uint64_t _GetHyperlinkDescription(const CVisList* doc, const CVisObj* link, uint8_t* buffer, uint64_t size);
uint64_t _GetHyperlinkExtraInfo(const CVisList* doc, const CVisObj* link, uint8_t* buffer, uint64_t size);
uint64_t _GetHyperlinkFrame(const CVisList* doc, const CVisObj* link, uint8_t* buffer, uint64_t size);
// The row's property 184 (its formula text through *text), or null.
const uint8_t* GetHyperlink5DataObjTrans(const CVisList* doc, const CVisObj* obj, int32_t row, uint8_t cell,
                                         DataView* text);
// Returns 1 only if the row exists and its cell holds a string. The text view starts at the
// string's length byte, not at its first character.
int GetHyperlink5DataCommonColl(const CVisList* doc, const CVisObj* obj, int32_t row, uint8_t cell, DataView* text);
// The cell argument is ignored: a user-defined row yields its cell 0.
int GetHyperlink5DataUserDefined(const CVisList* doc, const CVisObj* obj, int32_t row, uint8_t, DataView* text);
// The version 5 texts return the number of characters in the string, without being cut to `size`;
// a null buffer just asks for that number.
uint64_t _GetHyperlink5Address(const CVisList* doc, const CVisObj* obj, int32_t row, uint8_t* buffer, uint64_t size);
// Has an answer for row 0 alone; other rows give 0, as for the extra info and the frame.
uint64_t _GetHyperlink5SubAddress(const CVisList* doc, const CVisObj* obj, int32_t row, uint8_t* buffer, uint64_t size);
uint64_t _GetHyperlink5Description(const CVisList* doc, const CVisObj* obj, int32_t row, uint8_t* buffer, uint64_t size);
uint64_t _GetHyperlink5ExtraInfo(const CVisList* doc, const CVisObj* obj, int32_t row, uint8_t* buffer, uint64_t size);
uint64_t _GetHyperlink5Frame(const CVisList* doc, const CVisObj* obj, int32_t row, uint8_t* buffer, uint64_t size);

// Custom properties.
CVisObj* GetCustPropSecCommon(const CVisList* doc, const CVisObj* obj);
// index is the position among the section's rows, not the row's id.
CVisObj* GetCustPropRowCommon(const CVisList* doc, const CVisObj* section, int32_t index);
uint32_t _cCustProps(const CVisList* doc, const CVisObj* obj);
CVisObj* _GetCustPropRow(const CVisList* doc, const CVisObj* obj, int32_t index);
uint16_t _GetCustPropType(const CVisList* doc, const CVisObj* row);
uint64_t _GetCustPropLabel(const CVisList* doc, const CVisObj* row, uint8_t* buffer, uint64_t size);
uint64_t _GetCustPropPrompt(const CVisList* doc, const CVisObj* row, uint8_t* buffer, uint64_t size);
uint64_t _GetCustPropSortKey(const CVisList* doc, const CVisObj* row, uint8_t* buffer, uint64_t size);
uint64_t _GetCustPropValue(const CVisList* doc, const CVisObj* row, uint8_t* buffer, uint64_t size);
// Gives text only in the older layout, from the row of the owner's master that stands at this
// row's id.
uint64_t _GetCustPropDefaultValue(const CVisList* doc, const CVisObj* row, uint8_t* buffer, uint64_t size);

// Master keywords.
uint64_t _GetMasterKeywords(const CVisList* doc, const CVisObj* master, uint8_t* buffer, uint64_t size);
uint64_t GetMasterKeywordsCommon(const CVisList* doc, const CVisObj* master, uint8_t* buffer, uint64_t size);
uint64_t GetMaster2003Keywords(const CVisList* doc, const CVisObj* master, uint8_t* buffer, uint64_t size);

// Glue, guides, pictures and embedded objects.
CVisObj* GetGluedPoint(const CVisList* doc, const CVisObj* shape, uint8_t end, const uint8_t** point);
// end is 1 for the begin; other values mean the second end. *point can be null although a shape is
// returned.
CVisObj* _GetGluedObject(const CVisList* doc, const CVisObj* shape, int32_t end, const uint8_t** point);
int IsConnector(const CVisList* doc, const CVisObj* shape);
const uint8_t* _GetGuideInfo(const CVisList* doc, const CVisObj* guide);
// Returns property 152 even if there is no picture; then *data is not written, so set it to null
// before the call.
const uint8_t* _GetImage(const CVisList* doc, const CVisObj* obj, const uint8_t** data, uint32_t* size);
const uint8_t* _GetForeignObject(const CVisList* doc, const CVisObj* obj, const uint8_t** data, uint32_t* size);
// Copies the embedded object's blocks; the buffer holds `size` bytes (the
// object's total size); 0 when the object or a block is missing or it does not fit.
int _GetOleObjData(const CVisList* doc, const CVisObj* obj, uint8_t* buffer, uint64_t size);

}  // namespace plancraft
