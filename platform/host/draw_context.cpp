// The host's drawing context as the EMF writer uses it: created at the
// writer's start, prepared through a fixed series of calls, asked for fill
// pictures, and destroyed at its end.
#include "platform/host/host_state.h"

namespace {

struct DrawContext {
    _GFTPgfifServices* table = nullptr;
    GFtextureCallback textureCallback = nullptr;
    int32_t level = 0;
};

// The target handle keeps the context pointer right after its header.
struct TargetWithContext {
    TargetHandle header;
    GFdrawContext dc;
};

int createDrawContext(_GFTPprofile* profile, void* target) {
    if (!profile || !target) return 0;
    auto* dc = new DrawContext;
    dc->table = profile->pObjServices;
    static_cast<TargetWithContext*>(target)->dc = dc;
    return 1;
}
void destroyDrawContext(void* target) {
    if (!target) return;
    auto* t = static_cast<TargetWithContext*>(target);
    delete static_cast<DrawContext*>(t->dc);
    t->dc = nullptr;
}
int dcSetup(GFdrawContext dc, int32_t, intptr_t, _GFTPgfifServices* t) {
    if (!dc) return 0;
    static_cast<DrawContext*>(dc)->table = t;
    return 1;
}
int dcSetMode(GFdrawContext dc, int32_t) { return dc ? 1 : 0; }
int dcSetOption(GFdrawContext dc, int32_t, int32_t) { return dc ? 1 : 0; }
int dcRegisterTexture(GFdrawContext dc, GFtextureCallback cb) {
    if (!dc) return 0;
    static_cast<DrawContext*>(dc)->textureCallback = cb;
    return 1;
}
int dcBegin(GFdrawContext dc) { return dc ? 1 : 0; }
int dcSetLevel(GFdrawContext dc, int32_t level) {
    if (!dc) return 0;
    static_cast<DrawContext*>(dc)->level = level;
    return 1;
}
// No fill pictures are kept by this host: every request finds none.
void* dcHatchPicture(GFdrawContext, int64_t, int32_t, int32_t) { return nullptr; }
void* dcPatternPicture(GFdrawContext, void*, int32_t, int32_t) { return nullptr; }
void* dcTexturePicture(GFdrawContext, int64_t, void*, void*) { return nullptr; }
int textureAttr(_GFTPgfifServices*, void*, void*, _GFTPobject*) { return 0; }

}  // namespace

void gfhostInstallDrawContext(_GFTPgfifServices* t) {
    t->nDrawContextWord = 0;
    t->GFcreateDrawContext = createDrawContext;
    t->GFdestroyDrawContext = destroyDrawContext;
    t->GFdcSetup = dcSetup;
    t->GFdcSetMode = dcSetMode;
    t->GFdcSetOption = dcSetOption;
    t->GFregisterTextureCallback = dcRegisterTexture;
    t->GFdcBegin = dcBegin;
    t->GFdcPrepareFills = dcBegin;
    t->GFdcPrepareText = dcBegin;
    t->GFdcSetLevel = dcSetLevel;
    t->GFdcHatchPicture = dcHatchPicture;
    t->GFdcPatternPicture = dcPatternPicture;
    t->GFdcTexturePicture = dcTexturePicture;
    t->GFtextureAttr = textureAttr;
}
