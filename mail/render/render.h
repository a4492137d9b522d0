// Rendering the message sub-file: a header block from the default metadata
// and the body, as text, HTML or RTF.
#pragma once
#include <cstdint>

#include "mail/tnef/tnef_types.h"

namespace wrapsack {

uint32_t tnefExtractMsgToIOobj(TnefContext* c, TnefAttachment* message, _GFTPIOobj64* output);
uint32_t tnefSaveMsgAsText(TnefContext* c, TnefAttachment* message, _GFTPIOobj64* output);
uint32_t tnefSaveMsgHeadersToIOobj(TnefContext* c, TnefAttachment* message, _GFTPIOobj64* output);
uint32_t tnefOutputStrHeaderToIOobj(TnefContext* c, TnefAttachment* message, int32_t index, uint32_t outputCharset,
                                    _GFTPIOobj64* output);
enum RenderFormat { RENDER_HTML = 2, RENDER_RTF = 3 };
uint32_t tnefSaveMsgAsHTMLRTF(TnefContext* c, TnefAttachment* message, int32_t format, _GFTPIOobj64* output);
uint32_t tnefResolveImgLink(TnefContext* c, _GFTPIOobj64* output, const char* html, int32_t length);

// The 24-character local-time text of a FILETIME (ctime_r without its
// newline); 0 when out is null, else 1.
int32_t tnefConvertFileTimeToString(const uint64_t* fileTime, char* out);

}  // namespace wrapsack
