// Shared steps of the token handlers: the advance and payload bounds.
#pragma once
#include <cstdint>

#include "xml/operations.h"
#include "xml/writer.h"

// The advance of a token: 1 for the single-byte identifier, else its size
// field when positive, else failure.
inline uint32_t xmlAdvance(const uint8_t* t) {
    if (t[0] == singleByteTokenID) return 1;
    uint32_t s = cnvU32(t + 1);
    return s > 0 ? s : CNV_TOKEN_FAILED;
}
// The token holds at least n bytes (header included).
inline bool xmlHas(const uint8_t* t, uint32_t n) { return cnvU32(t + 1) >= n; }

#define XML_HANDLER(name) uint32_t name(void* vctx, const uint8_t* t)
// Defines a handler whose body runs on the context; no exception leaves it.
#define XML_DEFINE_HANDLER(name)                                          \
    static uint32_t name##Body(TAG_Tagloom* ctx, const uint8_t* t);       \
    uint32_t name(void* vctx, const uint8_t* t) {                         \
        if (!vctx || !t) return CNV_TOKEN_FAILED;                         \
        try {                                                             \
            return name##Body(static_cast<TAG_Tagloom*>(vctx), t);        \
        } catch (...) {                                                   \
            return CNV_TOKEN_FAILED;                                      \
        }                                                                 \
    }                                                                     \
    static uint32_t name##Body(TAG_Tagloom* ctx, const uint8_t* t)

// A step that fails the handler.
#define XML_TRY(expr)                       \
    do {                                    \
        if (!(expr)) return CNV_TOKEN_FAILED; \
    } while (0)

XML_HANDLER(xmlText);
XML_HANDLER(xmlParaInfo);
XML_HANDLER(xmlTab);
XML_HANDLER(xmlMode);
XML_HANDLER(xmlParaSpace);
XML_HANDLER(xmlDefineTable);
XML_HANDLER(xmlNextCell);
XML_HANDLER(xmlPageObj);
XML_HANDLER(xmlPageBreak);
XML_HANDLER(xmlParaBreak);
XML_HANDLER(xmlLineBreak);
XML_HANDLER(xmlSetFont);
XML_HANDLER(xmlSetPageInfo);
XML_HANDLER(xmlHotSpot);
XML_HANDLER(xmlSetLineSpacing);
XML_HANDLER(xmlSetColor);
XML_HANDLER(xmlPicture);
XML_HANDLER(xmlCellMerge);
XML_HANDLER(xmlPattern);
XML_HANDLER(xmlBorder);
XML_HANDLER(xmlHeading);
XML_HANDLER(xmlListing);
XML_HANDLER(xmlCharSet);
XML_HANDLER(xmlStyle);
XML_HANDLER(xmlSetBidi);
XML_HANDLER(xmlZone);
XML_HANDLER(xmlPosition);
XML_HANDLER(xmlTOCPrintImage);
XML_HANDLER(xmlRevisionMark);
XML_HANDLER(xmlSetDrawingObj);
