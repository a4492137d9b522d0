// The host's drawing context of a target plug-in: created at the target's
// start, prepared through a fixed series of calls, asked for fill pictures,
// told about texture objects, and destroyed with the target.
#pragma once
#include <cstdint>
#include <string>

#include "common/gf_services.h"

// Fills the drawing-context slots (90 to 114) and GFtextureAttr (46).
void gfhostInstallDrawContext(_GFTPgfifServices* t);

// The host hands each object to the target's drawing context before the
// target gets it. A texture object is noted (picture number, format and the
// bytes of its stream, read at once) and announced to the target's texture
// callback; the end of a page lets the page's textures go. 1 when the context
// took note of a texture.
int gfhostDrawContextObject(void* target, _GFTPobject* object);

// Gives the drawing context the fill picture for a picture number (the record
// stays the caller's and must outlive the target); 0 without a context.
int gfhostDrawContextSetPicture(void* target, uint64_t picture, GFdcPicture* record);

// What a drawing context has been told, for tests and diagnostics.
struct GFhostDrawContextInfo {
    int32_t nSetupWhat;
    intptr_t nSetupWord;
    int32_t nMode;
    int32_t nOption;
    int32_t nOptionValue;
    int32_t nLevel;
    int32_t nBegun;
    int32_t nFillsPrepared;
    int32_t nTextPrepared;
    int32_t bTextureCallback;
    int32_t nHatchRequests;
    int32_t nPatternRequests;
    int32_t nTextureRequests;
    int32_t nTexturesSeen;
    int32_t nTextureCallbackCalls;
    int32_t nTexturesDecoded;
};
// Why the texture picture decoded last gave no picture (empty when it did).
std::string gfhostDrawContextDecodeError(void* target);
// 1 with the record filled when the target has a drawing context.
int gfhostDrawContextInfo(void* target, GFhostDrawContextInfo* out);
