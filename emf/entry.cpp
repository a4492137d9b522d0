// The writer's exported entry points: start, one object at a time, shutdown.
#include "emf/writer.h"

namespace {
constexpr uint32_t kRequestEMF = 36;

// Works on a half-built target too, as the buffer may still be missing. The services pointer is
// read first because the target itself is the last thing freed.
void freeTarget(EMFtTarget* t) {
    _GFTPgfifServices* T = t->pObjServices;
    EMFtTermGDIhandles(t);
    EMFtFreePalette(t);
    if (t->pBuf) T->GFfree(T, t->pBuf);
    T->GFfree(T, t);
}

void closeStream(_GFTPIOobj* s) {
    if (s && s->qnCloseFunc) s->qnCloseFunc(s);
}

// Hands the drawing context the preparation calls, stopping at the first refusal.
bool prepareDrawContext(EMFtTarget* t) {
    _GFTPgfifServices* T = t->pObjServices;
    GFdrawContext dc = t->pDrawContext;
    // A service the host does not supply counts as a refusal, just like one that returns 0.
    if (!T->GFdcSetup || !T->GFdcSetup(dc, 33, T->nDrawContextWord, T)) return false;
    if (!T->GFdcSetMode || !T->GFdcSetMode(dc, 0)) return false;
    if (!T->GFdcSetOption || !T->GFdcSetOption(dc, 1, 0)) return false;
    if (!T->GFregisterTextureCallback || !T->GFregisterTextureCallback(dc, EMFtSetTextureAttr)) return false;
    if (!T->GFdcBegin || !T->GFdcBegin(dc)) return false;
    if (!T->GFdcPrepareFills || !T->GFdcPrepareFills(dc)) return false;
    if (!T->GFdcPrepareText || !T->GFdcPrepareText(dc)) return false;
    if (!T->GFdcSetLevel || !T->GFdcSetLevel(dc, 3)) return false;
    return true;
}

// Builds the target in stages: memory, output stream, first file, drawing context. Each failure
// undoes the stages already reached and returns null. Callers can tell a memory failure here by
// nLastError, which is cleared as soon as a profile is known.
EMFtTarget* start(_GFTPIOobj* output, _GFTPprofile* profile, GFProgressFunc progress) {
    if (!profile) return nullptr;
    tag_TPZAPIServices* G = profile->pGenServices;
    if (G) G->nLastError = GFERR_NONE;
    _GFTPgfifServices* T = profile->pObjServices;
    if (profile->nRequest != kRequestEMF || !T || !output) return nullptr;
    // Zeroed memory matters: freeTarget relies on unset pointers being null when a later stage
    // fails.
    auto* t = static_cast<EMFtTarget*>(T->GFcalloc(T, 1, sizeof(EMFtTarget)));
    if (!t) {
        if (G) G->nLastError = GFERR_NO_MEMORY;
        return nullptr;
    }
    t->pObjServices = T;
    t->pGenServices = G;
    t->pBuf = static_cast<uint8_t*>(T->GFmalloc(T, EMFT_BUF_ALLOC));
    if (!t->pBuf) {
        if (G) G->nLastError = GFERR_NO_MEMORY;
        freeTarget(t);
        return nullptr;
    }
    // A stream without an open function is taken as already open. After a refused open there is
    // nothing to close, so only the target is freed.
    if (output->qnOpenFunc && output->qnOpenFunc(output) == 0) {
        freeTarget(t);
        return nullptr;
    }
    t->hdr.nSignature = GF_SIGNATURE_EMF;
    t->hdr.pIOobj = output;
    t->hdr.pProfile = profile;
    t->hdr.fpPutObject = putEMFobject;
    t->hdr.fpShutDown = shutDownEMFtrg;
    t->hdr.fpProgress = progress;
    t->pDispatch = afpEMFtDispatch.data();
    t->hPen = t->hBrush = t->hFont = EMFT_NO_HANDLE;
    // From here on a failure closes the stream it opened and frees the palette
    // made for the first file along with the rest.
    if (!EMFtStartEMFfile(t, profile)) {
        // The stream is closed before freeTarget.
        closeStream(output);
        freeTarget(t);
        return nullptr;
    }
    if (!T->GFcreateDrawContext || !T->GFcreateDrawContext(profile, t)) {
        closeStream(output);
        freeTarget(t);
        return nullptr;
    }
    if (!prepareDrawContext(t)) {
        if (T->GFdestroyDrawContext) T->GFdestroyDrawContext(t);
        closeStream(output);
        freeTarget(t);
        return nullptr;
    }
    return t;
}

// The signature tells a live target from other handles; it is set in start and cleared at
// shutdown.
EMFtTarget* targetOf(void* handle) {
    auto* t = static_cast<EMFtTarget*>(handle);
    return t && t->hdr.nSignature == GF_SIGNATURE_EMF ? t : nullptr;
}
}  // namespace

extern "C" {

// Exceptions must not cross the C interface, so they become a null handle here and a 0 result in
// putEMFobject.
void* startTrgEMF(_GFTPIOobj* output, _GFTPprofile* profile, GFProgressFunc progress) {
    try {
        return start(output, profile, progress);
    } catch (...) {
        return nullptr;
    }
}

// Takes over the object once handle and object are accepted: it is destroyed whether drawing
// succeeds, fails or throws. With a bad handle it is left to the caller. Identifiers outside the
// table's range are skipped with result 1.
int32_t putEMFobject(void* handle, _GFTPobject* object) {
    EMFtTarget* t = targetOf(handle);
    if (!t || !object) return 0;
    int32_t result = 1;
    try {
        uint32_t id = object->objectID;
        if (!t->hdr.pIOobj) {
            // The document is finished (or its stream failed to close):
            // nothing more is written.
            result = t->bStreamFailed ? 0 : 2;
        } else if (id >= 1 && id <= GFEN_MAX_OBJECT_ID) {
            t->pCurObject = object;
            // The table is read through the target for each object, because it can change between
            // the normal and the clip version as fills are chosen.
            result = t->pDispatch[id](t, object);
            t->pCurObject = nullptr;
        }
    } catch (...) {
        result = 0;
    }
    // Destruction comes after the handler has returned, since handlers read the object's payload.
    t->pObjServices->GFdestroyObject(t->pObjServices, object);
    return result;
}

void shutDownEMFtrg(void* handle) {
    EMFtTarget* t = targetOf(handle);
    if (!t) return;
    try {
        _GFTPgfifServices* T = t->pObjServices;
        // freeTarget calls this again, so it has to tolerate a second call on the same target.
        EMFtTermGDIhandles(t);
        t->hdr.nSignature = 0;
        // After the end object the stream is already closed and pIOobj is null, in which case this
        // does nothing.
        closeStream(t->hdr.pIOobj);
        t->hdr.pIOobj = nullptr;
        // The drawing context made at the start goes with the target.
        if (t->pDrawContext && T->GFdestroyDrawContext) T->GFdestroyDrawContext(t);
        freeTarget(t);
    } catch (...) {
    }
}

}  // extern "C"
