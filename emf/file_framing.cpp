// The framing of one EMF file: header placeholder and description, the default
// objects, the end-of-file record and the rewritten header; and the page
// sequence that moves from one file to the next.
#include <cmath>
#include <cstring>

#include "emf/writer.h"

namespace {
constexpr uint32_t EMR_HEADER = 1;
constexpr uint32_t EMR_EOF = 14;
constexpr double kMaxOutInches = 22.75;

// UTF-16LE "Tolvane", a zero unit, "Enhanced Metafile", two zero units.
void putDescription(uint8_t* out) {
    static const char text[] = "Tolvane\0Enhanced Metafile\0";
    memset(out, 0, EMFT_DESC_BYTES);
    for (int32_t i = 0; i < int32_t(sizeof(text)) - 1; ++i) out[2 * i] = uint8_t(text[i]);
}

void putAt(uint8_t* p, int32_t off, uint32_t v) {
    p[off] = uint8_t(v);
    p[off + 1] = uint8_t(v >> 8);
    p[off + 2] = uint8_t(v >> 16);
    p[off + 3] = uint8_t(v >> 24);
}

int32_t truncToI32(double v) {
    if (!(v > -2147483648.0)) return v != v ? 0 : INT32_MIN;
    if (v >= 2147483647.0) return INT32_MAX;
    return int32_t(v);
}

void buildHeader(EMFtTarget* t, uint8_t* h, uint32_t bytes) {
    const _GFTPprofile* p = t->hdr.pProfile;
    memset(h, 0, EMFT_HEADER_BYTES);
    putAt(h, 0, EMR_HEADER);
    putAt(h, 4, uint32_t(EMFT_HEADER_BYTES + t->nDescBytes));
    // Bounds: the page as the records place it, its y flipped against the top
    // edge like every point, so that a page whose rectangle does not start at
    // y 0 still covers what is drawn on it.
    int32_t page[4];
    EMFtBoxToRect(t, p->rcPageCopy, page);
    for (int i = 0; i < 4; ++i) putAt(h, 8 + 4 * i, uint32_t(page[i]));
    // Frame: the output size in hundredths of a millimetre, standing where the
    // Bounds stand. A page whose left edge is not at x 0 has its frame moved by
    // as much, so that a consumer which shows the frame shows the whole page.
    const int32_t width = truncToI32(p->dOutWidth * 2540), height = truncToI32(p->dOutHeight * 2540);
    // Near the ends of the 32-bit range the frame keeps its width and stops
    // at the range's edge.
    int32_t left = 0;
    if (page[0] != 0 && page[2] > page[0])
        left = truncToI32(double(page[0]) * (p->dOutWidth * 2540) / (double(page[2]) - page[0]));
    if (width > 0 && int64_t(left) + width > INT32_MAX) left = int32_t(int64_t(INT32_MAX) - width);
    putAt(h, 24, uint32_t(left));
    putAt(h, 28, 0);
    putAt(h, 32, uint32_t(truncToI32(double(left) + width)));
    putAt(h, 36, uint32_t(height));
    putAt(h, 40, 0x464D4520u);
    putAt(h, 44, 0x00010000u);
    putAt(h, 48, bytes);
    putAt(h, 52, t->nRecords);
    putAt(h, 56, uint32_t(t->nHandles) & 0xFFFFu);  // Handles (16 bits), Reserved 0
    putAt(h, 60, uint32_t(t->nDescUnits));
    putAt(h, 64, EMFT_HEADER_BYTES);
    putAt(h, 68, 0);
    putAt(h, 72, uint32_t(int64_t(p->rcPageCopy[2]) - p->rcPageCopy[0]));
    putAt(h, 76, uint32_t(int64_t(p->rcPageCopy[3]) - p->rcPageCopy[1]));
    putAt(h, 80, uint32_t(truncToI32(p->dOutWidth * 25.4)));
    putAt(h, 84, uint32_t(truncToI32(p->dOutHeight * 25.4)));
}

// Closes the target's stream; false when closing fails (the last buffered
// bytes did not reach the file).
bool closeStream(EMFtTarget* t) {
    _GFTPIOobj* s = t->hdr.pIOobj;
    return !(s && s->qnCloseFunc) || s->qnCloseFunc(s) != 0;
}
}  // namespace

int32_t EMFtStartEMFfile(EMFtTarget* t, _GFTPprofile* p) {
    p->nTrgFlags = 1;
    p->dOutWidth = p->dPageWidth;
    p->dOutHeight = p->dPageHeight;
    // Halve until both fit; a size that is not a finite number stops at once.
    for (int i = 0; i < 64 && (p->dOutWidth > kMaxOutInches || p->dOutHeight > kMaxOutInches); ++i) {
        p->dOutWidth /= 2;
        p->dOutHeight /= 2;
    }
    memcpy(p->rcPageCopy, p->rcPage, sizeof(p->rcPageCopy));
    if (p->dOutWidth <= 0 || p->dOutHeight <= 0) {
        t->dResX = 96;
        t->dResY = 96;
    } else {
        t->dResX = double(int32_t(uint32_t(p->rcPage[2]) - uint32_t(p->rcPage[0]))) / p->dOutWidth;
        t->dResY = double(int32_t(uint32_t(p->rcPage[3]) - uint32_t(p->rcPage[1]))) / p->dOutHeight;
    }
    p->nTrgColorFormat = 4;
    t->nTopY = p->rcPage[3];

    // Header placeholder, counted as the file's first record, then the description.
    t->bStreamFailed = 0;
    memset(t->pBuf, 0, EMFT_HEADER_BYTES);
    putDescription(t->pBuf + EMFT_HEADER_BYTES);
    t->nFill = EMFT_HEADER_BYTES + EMFT_DESC_BYTES;
    t->nRecords = 1;
    t->nDescUnits = EMFT_DESC_UNITS;
    t->nDescBytes = EMFT_DESC_BYTES;

    EMFtInitGDIhandles(t);
    t->hPen = t->hBrush = t->hFont = EMFT_NO_HANDLE;
    if (!EMFtMakePalette(t)) return 0;

    t->nMarkerSize = 1;
    t->nMarkerType = 2058;
    t->markerColor = {0, 0, 0, 0};
    t->bStretchModeSet = 0;
    EMFtDefaultAttributes(t);
    t->textBkGrnd = {EMFT_BK_TRANSPARENT, {255, 255, 255, 0}};
    t->nTextAlign = 0;

    // The selected state starts unlike the defaults so that they are written.
    t->sel.pen = {EMFT_PS_NULL, 0, 1, {0, 0, 0, 0}};
    t->sel.brush = {EMFT_BS_HOLLOW, {0, 0, 0, 0}, 0};
    t->sel.bkGrnd = {EMFT_BK_OPAQUE, {0, 0, 0, 0}};
    t->sel.nROP2 = EMFT_R2_COPYPEN;
    if (!EMFtPenOut(t, &t->line.pen) || !EMFtBrushOut(t, &EMFtZeroBrush) || !EMFtBkGrndOut(t, &t->line.bkGrnd)) {
        EMFtFreePalette(t);
        return 0;
    }
    t->line.bPending = 0;
    t->fill.bPending = 0;
    t->bTextBkPending = 0;
    t->bTextClip = 0;
    return 1;
}

int32_t EMFtEndEMFfile(EMFtTarget* t) {
    _GFTPIOobj* s = t->hdr.pIOobj;
    if (!s || !s->qnTellFunc || !s->qnSeekFunc) return 0;
    if (!EMFtOutHeader(t, EMR_EOF, 12)) return 0;
    EMFtPutU32(t, 0);
    EMFtPutU32(t, 16);
    EMFtPutU32(t, 20);
    if (!EMFtFlushBuf(t)) return 0;
    int64_t end = s->qnTellFunc(s);
    if (end < 0 || end > int64_t(UINT32_MAX)) return 0;
    buildHeader(t, t->pBuf, uint32_t(end));
    // Streams differ in what their seek returns (non-zero, or 0 as fseek does);
    // the position after it says whether the header can be rewritten.
    s->qnSeekFunc(s, 0, GFSEEK_SET);
    if (s->qnTellFunc(s) != 0) return 0;
    if (!EMFtWriteStream(t, t->pBuf, EMFT_HEADER_BYTES)) return 0;
    t->nFill = 0;
    return 1;
}

int32_t EMFtTheEnd(EMFtTarget* t, _GFTPobject* o) {
    // The next page's stream is taken off the object before anything can
    // fail: the object's destruction must never release a stream the host
    // handed to the writer, whether or not the writer got as far as using it.
    _GFTPIOobj* next = o->objectID == nxtPageObjID ? o->u.nextPage.pNextStream : nullptr;
    if (next) o->u.nextPage.pNextStream = nullptr;
    if (!EMFtEndEMFfile(t)) {
        t->bStreamFailed = 1;  // the file is broken: nothing more goes into it
        return 0;
    }
    if (next) {
        EMFtTermGDIhandles(t);
        if (!closeStream(t)) {
            t->hdr.pIOobj = nullptr;
            t->bStreamFailed = 1;
            return 0;
        }
        t->hdr.pIOobj = next;
        t->pDispatch = afpEMFtDispatch.data();
        if (next->qnOpenFunc && next->qnOpenFunc(next) == 0) {
            t->bStreamFailed = 1;  // nothing more can be written to this document
            return 0;
        }
        return EMFtStartEMFfile(t, t->hdr.pProfile);
    }
    bool closed = closeStream(t);
    t->hdr.pIOobj = nullptr;
    if (!closed) t->bStreamFailed = 1;
    return closed ? 2 : 0;
}
