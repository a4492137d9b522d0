// Type handlers of the text entities: TEXT, ATTRIB, ATTDEF, MTEXT and the
// string items of XRECORD objects.
#include "dwg/objects/text_entities.h"

#include "dwg/bits/bitstream.h"
#include "dwg/file/summary.h"
#include "dwg/objects/object_record.h"
#include "dwg/objects/page_transform.h"
#include "dwg/text/text_emit.h"

namespace draftmoor {
namespace {

constexpr uint32_t kMoreTextFlag = 0x10;

struct TextValue {
    GFTPDWGsGlobal* g;
    uint8_t* text = nullptr;
    uint32_t bytes = 0;
    uint16_t count = 0;
    bool unicode = false;
    explicit TextValue(GFTPDWGsGlobal* ctx) : g(ctx) {}
    TextValue(const TextValue&) = delete;
    TextValue& operator=(const TextValue&) = delete;
    ~TextValue() { dwgFree(g, text); }
    int read() { return dwgVariableText(g, &unicode, &count, &text, &bytes); }
    bool empty() const { return text == nullptr || bytes == 0; }
    uint32_t charSet() const { return unicode ? kCharSetUtf16 : g->nDocCharSet; }
};

int saveText(GFTPDWGsGlobal* g, TextValue& t, uint8_t mtext) {
    return dwgSaveText(g->pGen, g->pObj, &g->pMainObjList, &t.text, t.bytes, mtext, t.charSet());
}

bool moreText(const GFTPDWGsGlobal* g) { return (g->pGen->nPGFlags & kMoreTextFlag) != 0; }

}  // namespace

int dwgTEXT(GFTPDWGsGlobal* g, DwgTextPlacement* place) {
    const uint32_t v = g->nVersion;
    DwgTextPlacement p{};
    int s = kOk;
    uint8_t flags = 0;
    if (v <= kVerR14) {
        s = dwgBitDouble(g, nullptr);
        if (s == kOk) s = dwg2RawDouble(g, &p.x, &p.y);
        if (s == kOk) s = dwg2RawDouble(g, nullptr, nullptr);
        if (s == kOk) s = dwg3BitDouble(g, nullptr, nullptr, nullptr);
        if (s == kOk) s = dwgBitDouble(g, nullptr);
        if (s == kOk) s = dwgBitDouble(g, nullptr);
        if (s == kOk) s = dwgBitDouble(g, &p.rotation);
        if (s == kOk) s = dwgBitDouble(g, &p.height);
        if (s == kOk) s = dwgBitDouble(g, nullptr);
    } else {
        s = dwgRawChar(g, &flags);
        if (s == kOk && !(flags & 0x01)) s = dwgRawDouble(g, nullptr);
        if (s == kOk) s = dwg2RawDouble(g, &p.x, &p.y);
        if (s == kOk && !(flags & 0x02)) s = dwg2BitDoubleDefault(g, p.x, p.y, nullptr, nullptr);
        if (s == kOk) s = dwgBitExtrusion(g, nullptr, nullptr, nullptr);
        if (s == kOk) s = dwgBitThickness(g, nullptr);
        if (s == kOk && !(flags & 0x04)) s = dwgRawDouble(g, nullptr);
        if (s == kOk && !(flags & 0x08)) s = dwgRawDouble(g, &p.rotation);
        if (s == kOk) s = dwgRawDouble(g, &p.height);
        if (s == kOk && !(flags & 0x10)) s = dwgRawDouble(g, nullptr);
    }
    if (s != kOk) return s;
    const uint16_t type = g->obj.nType;
    {
        TextValue value(g);
        s = value.read();
        if (s != kOk) {
            ErrorLog("dwgTEXT(): dwgVariableText() failed (Text value)");
            return s;
        }
        if (!value.empty()) {
            if (!g->bGraphics) {
                s = saveText(g, value, 0);
                if (s != kOk) {
                    ErrorLog("dwgTEXT(): dwgSaveText() failed (Text value)");
                    return s;
                }
            } else if (type == kTypeText && place != nullptr) {
                s = dwgGraphicsText(g, &p, value.text, value.bytes, value.count, value.unicode, 0, 0, false);
                value.text = nullptr;
                if (s != kOk) return s;
            }
        }
    }
    // Alignment.
    uint16_t h = 0, va = 0;
    if (v <= kVerR14) {
        s = dwgBitShort(g, nullptr);
        if (s == kOk) s = dwgBitShort(g, &h);
        if (s == kOk) s = dwgBitShort(g, &va);
    } else {
        if (!(flags & 0x20)) s = dwgBitShort(g, nullptr);
        if (s == kOk && !(flags & 0x40)) s = dwgBitShort(g, &h);
        if (s == kOk && !(flags & 0x80)) s = dwgBitShort(g, &va);
    }
    if (s != kOk) return s;
    if (type == kTypeText) return kOk;
    {
        TextValue tag(g);
        s = tag.read();
        if (s != kOk) {
            ErrorLog("dwgTEXT(): dwgVariableText() failed (Tag)");
            return s;
        }
        if (!tag.empty()) {
            if (!g->bGraphics) {
                if (moreText(g)) s = saveText(g, tag, 0);
            } else if (place != nullptr) {
                s = dwgGraphicsText(g, &p, tag.text, tag.bytes, tag.count, tag.unicode, h, va, true);
                tag.text = nullptr;
            }
            if (s != kOk) return s;
        }
    }
    s = dwgBitShort(g, nullptr);
    if (s == kOk) s = dwgRawChar(g, nullptr);
    if (s == kOk && v >= kVerR2007) s = dwgBit(g, nullptr);
    if (s != kOk) return s;
    if (type == kTypeAttdef) {
        TextValue prompt(g);
        s = prompt.read();
        if (s != kOk) return s;
        if (!prompt.empty() && !g->bGraphics && moreText(g)) s = saveText(g, prompt, 0);
    }
    return s;
}

int dwgMTEXT(GFTPDWGsGlobal* g, DwgMtextPlacement* place) {
    DwgMtextPlacement p{};
    int s = dwg3BitDouble(g, &p.x, &p.y, nullptr);
    if (s != kOk) return s;
    if (dwgDrawing(g)) {
        g->dLastMtextX = p.x;
        g->bLastMtext = 1;
    }
    s = dwg3BitDouble(g, nullptr, nullptr, nullptr);
    if (s == kOk) s = dwg3BitDouble(g, &p.dirX, &p.dirY, nullptr);
    if (s == kOk && g->nVersion >= kVerR2007) s = dwgBitDouble(g, &p.rectHeight);
    if (s == kOk) s = dwgBitDouble(g, &p.rectWidth);
    if (s == kOk) s = dwgBitDouble(g, &p.textHeight);
    if (s == kOk) s = dwgBitShort(g, nullptr);
    if (s == kOk) s = dwgBitShort(g, nullptr);
    if (s == kOk) s = dwgBitDouble(g, nullptr);
    if (s == kOk) s = dwgBitDouble(g, nullptr);
    if (s != kOk) return s;
    {
        TextValue value(g);
        s = value.read();
        if (s != kOk) return s;
        if (!value.empty()) {
            if (!g->bGraphics) {
                s = saveText(g, value, 1);
            } else if (place != nullptr) {
                s = dwgGraphicsMtext(g, &p, value.text, value.bytes, value.count, value.unicode);
                value.text = nullptr;
            }
            if (s != kOk) {
                ErrorLog("dwgMTEXT(): dwgSaveText() failed (Text value)");
                return s;
            }
        }
    }
    if (g->nVersion >= kVerR2000) {
        s = dwgBitShort(g, nullptr);
        if (s == kOk) s = dwgBitDouble(g, nullptr);
        if (s == kOk) s = dwgBit(g, nullptr);
        if (s == kOk && g->nVersion >= kVerR2004) s = dwgBitLong(g, nullptr);
    }
    return s;
}

int dwgXRECORD(GFTPDWGsGlobal* g) {
    uint64_t count;
    int s = dwgBitLong(g, &count);
    if (s != kOk) return s;
    if (int32_t(uint32_t(count)) < 0) return kMalformed;
    const uint64_t startBit = dwgBitPos(g);
    const uint64_t endBit = startBit + count * 8;
    const uint64_t handleBit = uint64_t(g->obj.nHandlePos) * 8 + g->obj.nHandleBit;
    if (endBit > handleBit) {
        ErrorLog("dwgXRECORD(): data beyond the handle stream");
        return kMalformed;
    }
    while (dwgBitPos(g) < endBit) {
        uint16_t code;
        s = dwgRawShort(g, &code);
        if (s != kOk) {
            ErrorLog("dwgXRECORD(): dwgRawShort() failed (indicator number)");
            return s;
        }
        if (int16_t(code) < 0) return kMalformed;
        switch (code) {
            case 1: {
                uint16_t len;
                s = dwgRawShort(g, &len);
                if (s != kOk) return s;
                uint32_t charSet = kCharSetUtf16;
                bool unicode = g->nVersion >= kVerR2007;
                if (!unicode) {
                    uint8_t cp;
                    s = dwgRawChar(g, &cp);
                    if (s != kOk) return s;
                    charSet = dwgCharSet(nullptr, cp);
                }
                if (int16_t(len) < 0) return kMalformed;
                if (len == 0) break;
                uint8_t* text = nullptr;
                uint32_t bytes = 0;
                s = dwgText(g, unicode, len, &text, &bytes);
                if (s != kOk) return s;
                if (!g->bGraphics && text != nullptr && bytes > 0) {
                    s = dwgSaveText(g->pGen, g->pObj, &g->pMainObjList, &text, bytes, 1, charSet);
                }
                dwgFree(g, text);
                if (s != kOk) return s;
                break;
            }
            case 10: s = dwgSkipBits(g, 24 * 8); break;
            case 40: s = dwgSkipBits(g, 8 * 8); break;
            case 70: s = dwgSkipBits(g, 2 * 8); break;
            default:
                ErrorLog("dwgXRECORD(): unknown group code");
                return kMalformed;
        }
        if (s != kOk) return s;
    }
    dwgSetBitPos(g, endBit);
    if (g->nVersion >= kVerR2000) s = dwgBitShort(g, nullptr);
    return s;
}

}  // namespace draftmoor
