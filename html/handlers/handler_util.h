// Shared steps of the token handlers: the advance, payload bounds and the
// highlighting flush that nearly every handler begins with.
#pragma once
#include <cstdint>

#include "html/operations.h"
#include "html/writer.h"

// The advance of a token: 1 for the single-byte identifier, else its size
// field when positive, else failure.
inline uint32_t htmAdvance(const uint8_t* t) {
    if (t[0] == singleByteTokenID) return 1;
    uint32_t s = cnvU32(t + 1);
    return s > 0 ? s : CNV_TOKEN_FAILED;
}
// The token holds at least n bytes (header included).
inline bool htmHas(const uint8_t* t, uint32_t n) { return cnvU32(t + 1) >= n; }
inline bool htmFlush(TAG_HTMLCnv* ctx) { return !ctx->bHighlight || htmWriteHighlightData(ctx) == 0; }
// Closes an open paragraph as the columns and line-spacing handlers do.
int htmCloseOpenBlockElem(TAG_HTMLCnv* ctx);

#define HTM_HANDLER(name) uint32_t name(void* vctx, const uint8_t* t)
// Defines a handler whose body runs on the context; no exception leaves it.
#define HTM_DEFINE_HANDLER(name)                                          \
    static uint32_t name##Body(TAG_HTMLCnv* ctx, const uint8_t* t);       \
    uint32_t name(void* vctx, const uint8_t* t) {                         \
        if (!vctx || !t) return CNV_TOKEN_FAILED;                         \
        try {                                                             \
            return name##Body(static_cast<TAG_HTMLCnv*>(vctx), t);        \
        } catch (...) {                                                   \
            return CNV_TOKEN_FAILED;                                      \
        }                                                                 \
    }                                                                     \
    static uint32_t name##Body(TAG_HTMLCnv* ctx, const uint8_t* t)

HTM_HANDLER(HTML_Text);
HTM_HANDLER(HTML_ParaInfo);
HTM_HANDLER(HTML_SetTabs);
HTM_HANDLER(HTML_Tab);
HTM_HANDLER(HTML_Mode);
HTM_HANDLER(HTML_ParaSpace);
HTM_HANDLER(HTML_RowDefn);
HTM_HANDLER(HTML_Columns);
HTM_HANDLER(HTML_NextCell);
HTM_HANDLER(HTML_PageObj);
HTM_HANDLER(HTML_Page_Break);
HTM_HANDLER(HTML_Para_Break);
HTM_HANDLER(HTML_Line_Break);
HTM_HANDLER(HTML_Set_Font);
HTM_HANDLER(HTML_SetPageInfo);
HTM_HANDLER(HTML_HotSpot);
HTM_HANDLER(HTML_Set_LineSpacing);
HTM_HANDLER(HTML_Set_Color);
HTM_HANDLER(HTML_Picture);
HTM_HANDLER(HTML_CellMerge);
HTM_HANDLER(HTML_HorzRule);
HTM_HANDLER(HTML_Pattern);
HTM_HANDLER(HTML_Border);
HTM_HANDLER(HTML_Heading);
HTM_HANDLER(HTML_Listing);
HTM_HANDLER(HTML_CharSet);
HTM_HANDLER(HTML_Style);
HTM_HANDLER(HTML_SetBidi);
HTM_HANDLER(HTML_Position);
HTM_HANDLER(HTML_TOCPrintImage);
HTM_HANDLER(HTML_RevisionMark);
HTM_HANDLER(HTML_SetDrawingObj);

uint32_t ParseBookMark(TAG_HTMLCnv* ctx, uint32_t bookmarkId, uint32_t advance);
uint32_t ParseBookMark2(TAG_HTMLCnv* ctx, uint32_t bookmarkId, uint32_t advance);
uint32_t ConvertURL(TAG_HTMLCnv* ctx, const char* url, uint8_t* out, uint32_t outSize);
int HTM_CheckRMInfo(TAG_HTMLCnv* ctx);
