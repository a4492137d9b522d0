// Pictures and drawing objects: the host's picture converted by the objbridge
// library, stored as an external file and referred to by an img (or applet)
// element. Repeated pictures get files of their own.
#include <unistd.h>

#include <cstring>
#include <string>

#include "common/markup/picture_steps.h"
#include "xml/handlers/handler_util.h"

// Draws on the same nPicCounter as xmlGetPicName. Kind 0 is asked for the converter's output and
// kind 1 for the JPEG made from it.
int GetTempPicFileName(TAG_Tagloom* ctx, char* out, int kind) {
    return mkTempPicName(ctx->pServices, ctx->pOptions, &ctx->nPicCounter, out, kind);
}

void xmlGetPicName(TAG_Tagloom* ctx, char* out, int size) {
    mkPicName(ctx->pServices, ctx->pStreamState ? ctx->pStreamState->pszOutputPath : nullptr, &ctx->nPicCounter, out, size);
}

// Called directly for copies and by the objbridge library through rq.fpGetExtIO, hence the untyped
// context. It hands on szFirstExtFile, from which pictureMarkup later takes the file name.
extern "C" _GFTPIOobj* xmlGetExtIO(void* vctx, uint32_t type, char* urlPrefix, int urlSize, char* fileName, int nameSize) {
    auto* ctx = static_cast<TAG_Tagloom*>(vctx);
    if (!ctx) return nullptr;
    return mkGetExtIO(ctx->pServices, ctx->fpCallback, ctx->pHost, ctx->pOptions, ctx->szFirstExtFile, type, urlPrefix,
                      urlSize, fileName, nameSize);
}

// The converted picture goes one of three ways: into streams the library requests through
// xmlGetExtIO, into a temporary file that is then copied to such a stream, or, without options,
// straight into the file called name. False means the conversion could not be set up; true with
// type 0 means it gave no usable picture. writePicture drops the picture in both cases.
bool xmlGetOutputPicture(TAG_Tagloom* ctx, _GFTPIOobj* source, tag_RQT_PictureInfo* pic, uint32_t* type, char* name,
                         uint32_t nameSize) {
    if (!ctx || !source || !pic || !type || !name || nameSize == 0) return false;
    *type = 0;
    name[0] = 0;
    tag_TPZAPIServices* s = ctx->pServices;
    const tag_RQXSAOpenStreamOptions* o = ctx->pOptions;
    FileFormatInfo info{};
    info.llFirst = -1;
    info.pStream = source;
    info.pServices = s;
    if (!s->fpGetFileInfo || !s->fpGetFileInfo(s, &info)) return false;
    const uint32_t raster = mkRasterTarget(o), vector = mkVectorTarget(o);
    const bool rasterize = mkRasterizes(o);
    void* lib = nullptr;
    // The library is loaded for this one picture, so each return from here on has to free it.
    if (!s->fpLoadLibrary || !s->fpLoadLibrary(s, "objbridge.dll", &lib) || !lib) return false;
    auto entry = reinterpret_cast<GFgetObjbridgeServicesFunc>(s->fpGetSymbol ? s->fpGetSymbol(s, lib, "GFgetObjbridgeServices")
                                                                             : nullptr);
    if (!entry) {
        s->fpFreeLibrary(s, lib);
        return false;
    }
    _GFTPIOobj* out = nullptr;
    // Raster sources never take the detour through a temporary file.
    const bool temporary = info.nClass != GF_CLASS_RASTER && rasterize;
    if (!temporary && o) {
        // Emptied so that the name of an earlier picture cannot end up in this one's markup. name
        // stays empty on this path, and out stays null.
        ctx->szFirstExtFile[0] = 0;
    } else {
        if (temporary)
            GetTempPicFileName(ctx, name, 0);
        else
            xmlGetPicName(ctx, name, int(nameSize));
        // Opened for reading as well as writing, because a temporary file is read back when it is
        // copied.
        out = name[0] && s->fpCreateIOObjFromPath ? s->fpCreateIOObjFromPath(s, name, "w+b") : nullptr;
        if (out && !out->qnOpenFunc(out)) {
            out->qnReleaseFunc(out);
            out = nullptr;
        }
        if (!out) {
            s->fpFreeLibrary(s, lib);
            return false;
        }
    }
    GFObjbridgeServices sv{};
    uint32_t result = 0;
    if (entry(s, &sv) && sv.fpConvert) {
        GFObjbridgeRequest rq{};
        // 15 units make one pixel at 96 per inch, that is 1440 units per inch: a width of 1500
        // becomes 100 pixels. pictureMarkup divides in the same way, so the request and the
        // element agree.
        rq.nWidthPx = pic->nWidth / 15;
        rq.nHeightPx = pic->nHeight / 15;
        rq.nResX = rq.nResY = 96;
        if (o) {
            rq.nMaxWidth = o->nRasterWidth;
            rq.nMaxHeight = o->nRasterHeight;
            rq.nFlags = o->nPictureConversion304;
        }
        rq.nDepth = 24;
        rq.pContext = ctx;
        rq.fpGetExtIO = xmlGetExtIO;
        // If the services or fpConvert are missing, this call is skipped and result stays 0, which
        // the caller takes as no picture.
        result = sv.fpConvert(s, &info, source, raster, vector, out, &rq);
        if (sv.fpRelease) sv.fpRelease(&sv);
    }
    *type = result;
    _GFTPIOobj* ext = nullptr;
    _GFTPIOobj* jpeg = nullptr;
    std::string jpegName;
    if (temporary && out && result == GFPICT_VECTOR_TEXT) {
        char j[XML_NAME_BUF] = {};
        GetTempPicFileName(ctx, j, 1);
        jpegName = j;
        // Closed before the helper runs, since the helper gets the file by its path and must find
        // all of the data there.
        out->qnCloseFunc(out);
        // A failed run, a missing JPEG file or a failed copy drops the
        // picture, as the HTML converter does.
        bool ok = !jpegName.empty() && mkRunPixelpress(s->pszInstallDir, name, jpegName, pic->nWidth / 15, pic->nHeight / 15);
        ctx->szFirstExtFile[0] = 0;
        char prefix[XML_NAME_BUF] = {}, file[XML_NAME_BUF] = {};
        // The external stream is requested after the helper has succeeded, so a failed run leaves
        // no empty file in the output folder.
        if (ok) ext = xmlGetExtIO(ctx, GFPICT_JPEG, prefix, XML_NAME_BUF, file, XML_NAME_BUF);
        if (ok && ext) jpeg = s->fpCreateIOObjFromPath(s, jpegName.c_str(), "r+b");
        ok = ok && ext && jpeg && mkCopyStream(jpeg, ext);
        *type = ok ? uint32_t(GFPICT_JPEG) : 0u;
    } else if (temporary && out && result != 0) {
        out->qnCloseFunc(out);
        ctx->szFirstExtFile[0] = 0;
        char prefix[XML_NAME_BUF] = {}, file[XML_NAME_BUF] = {};
        ext = xmlGetExtIO(ctx, result, prefix, XML_NAME_BUF, file, XML_NAME_BUF);
        if (!ext || !mkCopyStream(out, ext)) *type = 0;
    }
    s->fpFreeLibrary(s, lib);
    mkReleaseStream(out);
    // The streams are released before their temporary files are removed, here and for the JPEG
    // below.
    if (temporary && name[0]) unlink(name);
    mkReleaseStream(ext);
    mkReleaseStream(jpeg);
    if (!jpegName.empty()) unlink(jpegName.c_str());
    // Without options and without rasterizing, name is the picture file.
    if (temporary) name[0] = 0;
    return true;
}

namespace {

bool cellFiltered(const TAG_Tagloom* ctx) { return cnvCellOutsideRange(ctx->pStreamState); }

// Both separators count and the later one wins: a\b/c.jpg gives c.jpg. A path without a separator
// is returned whole.
std::string afterLastSeparator(const char* p) {
    const char* s = strrchr(p, '\\');
    const char* f = strrchr(p, '/');
    if (f && (!s || f > s)) s = f;
    return s ? s + 1 : p;
}

// The markup of a converted picture (step 6).
std::string pictureMarkup(TAG_Tagloom* ctx, const tag_RQT_PictureInfo& pic, uint32_t type, const char* name) {
    const tag_RQXSAOpenStreamOptions* o = ctx->pOptions;
    const long h = pic.nHeight / 15, w = pic.nWidth / 15;
    if (type == GFPICT_VECTOR_TEXT) {
        std::string ref = (o && o->pszPicUrlPrefix ? std::string(o->pszPicUrlPrefix) : std::string()) + ctx->szFirstExtFile;
        const std::string e = xmlEsc(ctx, ref.c_str());
        if (o && o->pszAppletCodeBase)
            return mkFormat("\n<applet codebase=\"%s\" code=\"strokeView\" archive=\"strokeview.jar\" height=\"%ld\" "
                            "width=\"%ld\">\n<param name=\"PictFile\" value=\"%s\" />\n</applet>\n",
                            xmlEsc(ctx, o->pszAppletCodeBase).c_str(), h, w, e.c_str());
        return mkFormat("\n<applet code=\"strokeView\" archive=\"strokeview.jar\" height=\"%ld\" width=\"%ld\">\n"
                        "<param name=\"PictFile\" value=\"%s\" />\n</applet>\n",
                        h, w, e.c_str());
    }
    const char* out = ctx->pStreamState->pszOutputPath;
    std::string src;
    // With an output path the reference is the bare file name, relative to the document. Otherwise
    // it is the URL prefix and the file name, or a file URL when there are no options. With
    // options name is empty, so szFirstExtFile has to be used.
    if (out && *out)
        src = o ? std::string(ctx->szFirstExtFile) : afterLastSeparator(name);
    else if (o)
        src = std::string(o->pszPicUrlPrefix ? o->pszPicUrlPrefix : "") + ctx->szFirstExtFile;
    else
        src = std::string("file:///") + name;
    return mkFormat("<img src=\"%s\" height=\"%ldpx\" width=\"%ldpx\"/>", xmlEsc(ctx, src.c_str()).c_str(), h, w);
}

// Steps 2 to 8 after the fetch; the caller releases the picture.
uint32_t writePicture(TAG_Tagloom* ctx, tag_RQT_PictureInfo* pic, _GFTPIOobj* source, uint32_t adv) {
    const tag_RQXSAOpenStreamOptions* o = ctx->pOptions;
    // Returning adv drops the picture but still consumes the token, and the handlers go on to
    // finish.
    if ((ctx->nFlags & CNV_FLAG_WHOLE_TEXT) || (ctx->nCharStyleFlags & 0x200) || ctx->nContinuing ||
        (o && ((o->nConfigBits & 0x2) || o->nMode != 0)))
        return adv;
    if (ctx->pStreamState->nTextStart != 0 || cellFiltered(ctx)) {
        // Reset here, so a text start that dropped this picture does not drop the next one as
        // well.
        ctx->pStreamState->nTextStart = 0;
        return adv;
    }
    if (!source) return adv;
    char name[XML_NAME_BUF] = {};
    uint32_t type = 0;
    if (!xmlGetOutputPicture(ctx, source, pic, &type, name, XML_NAME_BUF) || type == 0) return adv;
    const std::string markup = pictureMarkup(ctx, *pic, type, name);
    if (ctx->pPos) {
        // Added in 64 bits and clamped: a top of 2147483000 plus 1500 would overflow int32_t and
        // becomes 2147483647.
        int64_t top = int64_t(ctx->pPos->nTop) + pic->nHeight;
        ctx->pPos->nTop = top > INT32_MAX ? INT32_MAX : top < INT32_MIN ? INT32_MIN : int32_t(top);
        // The modes and font are reset before the new position is written, and the picture's
        // markup follows it.
        XML_TRY(xmlResetModesThenFont(ctx));
        XML_TRY(xmlGeneratePosition(ctx, 0));
    }
    XML_TRY(xmlWrite(ctx, markup));
    return adv;
}

// Runs for dropped pictures too, so a link around a picture that gave no markup is still closed.
// The modes are reset before the anchor ends, since tags opened inside it must close inside it.
uint32_t finish(TAG_Tagloom* ctx, uint32_t adv) {
    if (ctx->bInTable) ctx->bCellHasContent = 1;
    if (ctx->bInLink) {
        XML_TRY(xmlResetModesThenFont(ctx));
        XML_TRY(xmlWriteStr(ctx, "</a>\n"));
        ctx->bInLink = 0;
    }
    return adv;
}

}  // namespace

XML_DEFINE_HANDLER(xmlPicture) {
    const uint32_t adv = xmlAdvance(t);
    XML_TRY(xmlHitContent(ctx));
    tag_RQT_PictureInfo pic{};
    pic.pToken = t;
    XML_TRY(ctx->fpCallback(ctx->pHost, cbGetPicture, &pic, 0));
    _GFTPIOobj* source = nullptr;
    bool own = false;
    tag_TPZAPIServices* s = ctx->pServices;
    // pSource is either a stream, known by the mark in its first four bytes, or a file path.
    if (pic.pSource && *static_cast<const uint32_t*>(pic.pSource) == GF_STREAM_MARK) {
        source = static_cast<_GFTPIOobj*>(pic.pSource);
    } else if (pic.pSource && s->fpCreateIOObjFromPath) {
        source = s->fpCreateIOObjFromPath(s, static_cast<const char*>(pic.pSource), "rb");
        if (source && !source->qnOpenFunc(source)) {
            source->qnReleaseFunc(source);
            source = nullptr;
        }
        // Just a stream opened here is released here; one handed over by the host is left to the
        // host.
        own = source != nullptr;
    }
    const uint32_t r = writePicture(ctx, &pic, source, adv);
    if (own) mkReleaseStream(source);
    // Made after the own stream is released, and also when writePicture failed, so the host gets
    // its second call for each successful fetch that reaches this point.
    ctx->fpCallback(ctx->pHost, cbGetPicture, &pic, 1);
    return r == CNV_TOKEN_FAILED ? r : finish(ctx, adv);
}

// Unlike xmlPicture, a missing source fails the token here, and the fetch comes before
// xmlHitContent, so such a failure leaves the output untouched.
XML_DEFINE_HANDLER(xmlSetDrawingObj) {
    const uint32_t adv = xmlAdvance(t);
    tag_RQT_PictureInfo pic{};
    pic.pToken = t;
    if (!ctx->fpCallback(ctx->pHost, cbGetDrawingObj, &pic, 0) || !pic.pSource) return CNV_TOKEN_FAILED;
    auto* source = static_cast<_GFTPIOobj*>(pic.pSource);
    // Releases the source on every way out below, including the early returns inside XML_TRY.
    struct Releaser {
        _GFTPIOobj* io;
        ~Releaser() {
            if (io && io->qnReleaseFunc) io->qnReleaseFunc(io);
        }
    } owner{source};
    XML_TRY(xmlHitContent(ctx));
    // A stream that does not open drops the drawing, but the link and cell state are still brought
    // up to date.
    if (source->qnOpenFunc && !source->qnOpenFunc(source)) return finish(ctx, adv);
    const uint32_t r = writePicture(ctx, &pic, source, adv);
    return r == CNV_TOKEN_FAILED ? r : finish(ctx, adv);
}
