// The host's drawing context as a target plug-in uses it. It records the
// preparation calls, hands back 8 x 8 two-colour pictures for picture and host
// patterns (palette entry 0 takes the brush colour, entry 1 the background),
// keeps the pictures of texture objects and announces them to the target's
// texture callback. A texture picture request finds a picture given with
// gfhostDrawContextSetPicture, or else decodes the texture's bytes (a TIFF
// file or JPEG 2000 data) into a raster picture.
#include "platform/host/draw_context.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <tuple>
#include <vector>

#include "platform/host/raster_picture.h"

namespace {

constexpr intptr_t kContextWord = 0x4443;  // handed back through slot 92
constexpr int32_t kPatternSide = 8;

// Sixteen 8 x 8 patterns, one byte per row, a set bit showing the background.
const uint8_t kPatterns[16][8] = {
    {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA},  // 50 %
    {0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD},  // 25 %
    {0x77, 0xFF, 0xDD, 0xFF, 0x77, 0xFF, 0xDD, 0xFF},  // 12.5 %
    {0x7F, 0xFF, 0xFF, 0xFF, 0xF7, 0xFF, 0xFF, 0xFF},  // 3 %
    {0x00, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xFF},  // horizontal lines
    {0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77},  // vertical lines
    {0x7E, 0xBD, 0xDB, 0xE7, 0xE7, 0xDB, 0xBD, 0x7E},  // diagonal cross
    {0x00, 0xF7, 0xF7, 0xF7, 0x00, 0x7F, 0x7F, 0x7F},  // bricks
    {0xFE, 0xFD, 0xFB, 0xF7, 0xEF, 0xDF, 0xBF, 0x7F},  // rising diagonal
    {0x7F, 0xBF, 0xDF, 0xEF, 0xF7, 0xFB, 0xFD, 0xFE},  // falling diagonal
    {0x00, 0x77, 0x77, 0x77, 0x00, 0x77, 0x77, 0x77},  // grid
    {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA},  // narrow vertical
    {0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF},  // narrow horizontal
    {0xE7, 0xC3, 0x81, 0x00, 0x00, 0x81, 0xC3, 0xE7},  // diamonds
    {0x88, 0x00, 0x22, 0x00, 0x88, 0x00, 0x22, 0x00},  // 75 %
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},  // solid
};

// A picture handed to the target: the record it reads, and what its scan-line
// function delivers (top line first).
struct Picture {
    GFdcPicture record{};
    uint8_t palette[4 + 2 * 3]{};
    int32_t pattern = 0;
    int32_t nextRow = 0;
};

uint32_t patternScanLine(_GFTPrasterImage* image, uint8_t* line) {
    auto* p = static_cast<Picture*>(image->pUserData);
    if (!p || p->nextRow >= kPatternSide) return 0xFFFFFFFFu;
    line[0] = kPatterns[p->pattern][p->nextRow++];
    return 1;
}

constexpr uint32_t kFormatTiff = 19;
constexpr uint32_t kFormatJpeg2000 = 60;
constexpr uint32_t kFormatUnnamed = 0;  // told by its bytes: a device-independent bitmap
constexpr int64_t kMaxTextureBytes = int64_t(1) << 30;  // one picture file; larger ones are not read

struct Texture {
    uint32_t nKind = 0;
    uint32_t nFormat = 0;
    std::vector<uint8_t> bytes;  // the picture file, read when the texture object arrives
};

// The bytes behind a texture's stream. The stream belongs to the object, which
// the target destroys right after, so they are read at once. Empty when the
// stream cannot be opened or holds more than kMaxTextureBytes.
std::vector<uint8_t> readTextureStream(_GFTPIOobj* s) {
    std::vector<uint8_t> bytes;
    if (!s || !s->qnReadFunc) return bytes;
    if (s->qnOpenFunc && !s->qnOpenFunc(s)) return bytes;
    if (s->qnSeekFunc) s->qnSeekFunc(s, 0, GFSEEK_SET);
    try {
        if (s->llSize > 0 && s->llSize <= kMaxTextureBytes) bytes.reserve(size_t(s->llSize));
        uint8_t buf[1 << 16];
        int n;
        while ((n = s->qnReadFunc(s, buf, int(sizeof buf))) > 0) {
            if (int64_t(bytes.size()) + n > kMaxTextureBytes) {
                bytes.clear();
                break;
            }
            bytes.insert(bytes.end(), buf, buf + n);
        }
    } catch (const std::bad_alloc&) {
        bytes.clear();
    }
    if (s->qnCloseFunc) s->qnCloseFunc(s);
    bytes.shrink_to_fit();
    return bytes;
}

struct DrawContext {
    _GFTPgfifServices* table = nullptr;
    void* target = nullptr;
    GFtextureCallback textureCallback = nullptr;
    GFhostDrawContextInfo info{};
    std::map<std::tuple<int, int64_t>, std::unique_ptr<Picture>> pictures;  // by (request kind, value)
    std::map<uint64_t, Texture> textures;                                  // by picture number
    std::map<uint64_t, GFdcPicture*> given;                                // fill pictures by picture number
    // The texture picture decoded last; one is held at a time.
    uint64_t decodedNumber = 0;
    std::unique_ptr<gfhost::RasterPicture> decoded;
    std::string lastDecodeError;
};

// The raster picture of a texture, decoded on the first request and rewound
// for later ones; nullptr when the texture's bytes give no picture.
GFdcPicture* texturePicture(DrawContext* dc, uint64_t number) {
    if (dc->decoded && dc->decodedNumber == number) {
        dc->decoded->rewind();
        return &dc->decoded->record;
    }
    auto it = dc->textures.find(number);
    if (it == dc->textures.end() || it->second.bytes.empty()) return nullptr;
    dc->decoded.reset();
    gfhost::DecodedPixels pixels;
    const Texture& tx = it->second;
    bool ok = false;
    if (tx.nFormat == kFormatTiff)
        ok = gfhost::decodeTiff(tx.bytes.data(), tx.bytes.size(), &pixels, &dc->lastDecodeError);
    else if (tx.nFormat == kFormatJpeg2000)
        ok = gfhost::decodeJpeg2000(tx.bytes.data(), tx.bytes.size(), &pixels, &dc->lastDecodeError);
    else if (tx.nFormat == kFormatUnnamed && gfhost::isDib(tx.bytes.data(), tx.bytes.size()))
        ok = gfhost::decodeDib(tx.bytes.data(), tx.bytes.size(), &pixels, &dc->lastDecodeError);
    else
        dc->lastDecodeError = "texture format " + std::to_string(tx.nFormat) + " is not a picture format";
    if (!ok) return nullptr;
    dc->decoded = gfhost::makeRasterPicture(std::move(pixels));
    if (!dc->decoded) {
        dc->lastDecodeError = "decoded picture cannot be laid out";
        return nullptr;
    }
    dc->decodedNumber = number;
    dc->lastDecodeError.clear();
    dc->info.nTexturesDecoded++;
    return &dc->decoded->record;
}

GFdrawContext* slotOf(void* target) {
    return reinterpret_cast<GFdrawContext*>(static_cast<uint8_t*>(target) + GF_TARGET_DRAW_CONTEXT_OFFSET);
}
DrawContext* contextOf(void* target) { return target ? static_cast<DrawContext*>(*slotOf(target)) : nullptr; }
DrawContext* dcOf(GFdrawContext dc) { return static_cast<DrawContext*>(dc); }

// The picture for one request, made once and rewound for every later request.
GFdcPicture* pictureFor(DrawContext* dc, int requestKind, int64_t value, int32_t pattern) {
    auto& slot = dc->pictures[{requestKind, value}];
    if (!slot) {
        slot.reset(new (std::nothrow) Picture);
        if (!slot) return nullptr;
        Picture& p = *slot;
        p.pattern = pattern;
        const uint32_t count = 2;
        memcpy(p.palette, &count, 4);
        memset(p.palette + 7, 0xFF, 3);  // entry 1 white until the target puts its background there
        _GFTPrasterImage& img = p.record.image;
        img.rcFrame[2] = kPatternSide;
        img.rcFrame[1] = 0;
        img.ptTopLeft = {0, kPatternSide};
        img.nWidth = kPatternSide;
        img.nHeight = kPatternSide;
        img.nBitsPerPixel = 1;
        img.nBytesPerLine = 1;
        img.nLineOrder = 2;
        img.pPalette = p.palette;
        img.fpGetScanLine = patternScanLine;
        img.pUserData = &p;
        p.record.nKind = 1;
    }
    slot->nextRow = 0;
    return &slot->record;
}

int32_t patternIndex(int64_t v) { return int32_t(((v % 16) + 16) % 16); }

int createDrawContext(_GFTPprofile* profile, void* target) {
    if (!profile || !target || !profile->pObjServices) return 0;
    auto* dc = new (std::nothrow) DrawContext;
    if (!dc) return 0;
    dc->table = profile->pObjServices;
    dc->target = target;
    *slotOf(target) = dc;
    return 1;
}

void destroyDrawContext(void* target) {
    if (!target) return;
    delete contextOf(target);
    *slotOf(target) = nullptr;
}

int dcSetup(GFdrawContext dc, int32_t what, intptr_t word, _GFTPgfifServices* t) {
    if (!dc || !t || word != kContextWord) return 0;
    dcOf(dc)->table = t;
    dcOf(dc)->info.nSetupWhat = what;
    dcOf(dc)->info.nSetupWord = word;
    return 1;
}
int dcSetMode(GFdrawContext dc, int32_t mode) {
    if (!dc) return 0;
    dcOf(dc)->info.nMode = mode;
    return 1;
}
int dcSetOption(GFdrawContext dc, int32_t option, int32_t value) {
    if (!dc) return 0;
    dcOf(dc)->info.nOption = option;
    dcOf(dc)->info.nOptionValue = value;
    return 1;
}
int dcRegisterTexture(GFdrawContext dc, GFtextureCallback cb) {
    if (!dc) return 0;
    dcOf(dc)->textureCallback = cb;
    dcOf(dc)->info.bTextureCallback = cb != nullptr;
    return 1;
}
int dcBegin(GFdrawContext dc) {
    if (!dc) return 0;
    dcOf(dc)->info.nBegun++;
    return 1;
}
int dcPrepareFills(GFdrawContext dc) {
    if (!dc) return 0;
    dcOf(dc)->info.nFillsPrepared++;
    return 1;
}
int dcPrepareText(GFdrawContext dc) {
    if (!dc) return 0;
    dcOf(dc)->info.nTextPrepared++;
    return 1;
}
int dcSetLevel(GFdrawContext dc, int32_t level) {
    if (!dc) return 0;
    dcOf(dc)->info.nLevel = level;
    return 1;
}

// A picture pattern from its value.
void* dcHatchPicture(GFdrawContext dc, int64_t value, int32_t, int32_t) {
    if (!dc) return nullptr;
    dcOf(dc)->info.nHatchRequests++;
    return pictureFor(dcOf(dc), 5, value, patternIndex(value));
}

// A host pattern: kind 6 with a value, or kinds 13 to 28 with a set.
void* dcPatternPicture(GFdrawContext dc, void* request, int32_t, int32_t) {
    if (!dc || !request) return nullptr;
    dcOf(dc)->info.nPatternRequests++;
    const auto* r = static_cast<const GFdcPatternRequest*>(request);
    if (r->nKind == 6) return pictureFor(dcOf(dc), 6, r->llValue, patternIndex(r->llValue));
    if (r->nKind < 13 || r->nKind > 28) return nullptr;
    int64_t key = int64_t(r->nSet) * 1000 + r->nKind;
    return pictureFor(dcOf(dc), -1, key, r->nKind - 13);
}

// The fill picture given for the number, handed out as it stands, or else the
// picture of the texture object of that number.
void* dcTexturePicture(GFdrawContext dc, int64_t picture, void*, void*) {
    if (!dc) return nullptr;
    dcOf(dc)->info.nTextureRequests++;
    auto it = dcOf(dc)->given.find(uint64_t(picture));
    if (it != dcOf(dc)->given.end()) return it->second;
    return texturePicture(dcOf(dc), uint64_t(picture));
}

// Attributes of a texture for a picture fill: 2 when the texture is a raster
// picture (the formats the readers send are raster data).
int textureAttr(_GFTPgfifServices*, void* attributes, void* out, _GFTPobject*) {
    if (!attributes) return 0;
    if (out) static_cast<GFtextureOut*>(out)->nKind = 1;
    return 2;
}

}  // namespace

int gfhostDrawContextObject(void* target, _GFTPobject* object) {
    DrawContext* dc = contextOf(target);
    if (!dc || !object) return 0;
    if (object->objectID == nxtPageObjID || object->objectID == theEndObjID) {
        // Picture numbers are used on the page that brings them: a page's
        // pictures are let go when it ends.
        dc->textures.clear();
        dc->decoded.reset();
        return 0;
    }
    if (object->objectID != textureObjID) return 0;
    const GFtexturePayload& tx = object->u.texture;
    Texture& kept = dc->textures[tx.nPicture];
    kept.nKind = tx.nKind;
    kept.nFormat = tx.nFormat;
    kept.bytes = readTextureStream(tx.pStream);
    if (dc->decoded && dc->decodedNumber == tx.nPicture) dc->decoded.reset();
    dc->info.nTexturesSeen++;
    if (dc->textureCallback) {
        GFtextureDescription desc{};
        desc.nKind = tx.nKind;
        desc.attr.nPicture = tx.nPicture;
        desc.attr.nFormat = tx.nFormat;
        GFtextureOut out{};
        dc->textureCallback(target, &desc, &out);
        dc->info.nTextureCallbackCalls++;
    }
    return 1;
}

int gfhostDrawContextSetPicture(void* target, uint64_t picture, GFdcPicture* record) {
    DrawContext* dc = contextOf(target);
    if (!dc) return 0;
    if (record)
        dc->given[picture] = record;
    else
        dc->given.erase(picture);
    return 1;
}

std::string gfhostDrawContextDecodeError(void* target) {
    DrawContext* dc = contextOf(target);
    return dc ? dc->lastDecodeError : std::string();
}

int gfhostDrawContextInfo(void* target, GFhostDrawContextInfo* out) {
    DrawContext* dc = contextOf(target);
    if (!dc || !out) return 0;
    *out = dc->info;
    return 1;
}

void gfhostInstallDrawContext(_GFTPgfifServices* t) {
    t->nDrawContextWord = kContextWord;
    t->GFcreateDrawContext = createDrawContext;
    t->GFdestroyDrawContext = destroyDrawContext;
    t->GFdcSetup = dcSetup;
    t->GFdcSetMode = dcSetMode;
    t->GFdcSetOption = dcSetOption;
    t->GFregisterTextureCallback = dcRegisterTexture;
    t->GFdcBegin = dcBegin;
    t->GFdcPrepareFills = dcPrepareFills;
    t->GFdcPrepareText = dcPrepareText;
    t->GFdcSetLevel = dcSetLevel;
    t->GFdcHatchPicture = dcHatchPicture;
    t->GFdcPatternPicture = dcPatternPicture;
    t->GFdcTexturePicture = dcTexturePicture;
    t->GFtextureAttr = textureAttr;
}
