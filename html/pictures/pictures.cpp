// The picture and drawing-object handlers: the host's picture converted by
// the objbridge library into a web format, stored as an external file and
// referred to by an img (or applet) element; repeated pictures written once.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "html/handlers/handler_util.h"
#include "html/pictures/md5.h"
#include "html/pictures/pictures.h"
#include "common/markup/picture_steps.h"

namespace {

// A result of 0 means there is no picture to show; both handlers then skip the token without
// failing. Other values are the GFPICT_ format that was produced.
struct Conversion {
    uint32_t result = 0;
    std::string writtenFile;  // the file this conversion wrote, for the digest
    std::string tempName;     // without options: the file name made for the output
};

// convert() also calls this with null, for streams it never created.
void release(_GFTPIOobj* io) { mkReleaseStream(io); }

// Steps 8 to 12: identify, convert, rasterize when asked, clean up.
Conversion convert(TAG_HTMLCnv* ctx, _GFTPIOobj* source, int32_t widthTw, int32_t heightTw) {
    Conversion c;
    tag_TPZAPIServices* s = ctx->pServices;
    const tag_RQXSAOpenStreamOptions* o = ctx->pOptions;
    FileFormatInfo info{};
    info.llFirst = -1;
    info.pStream = source;
    info.pServices = s;
    // Nothing has been acquired yet, so a plain return is enough here and at the library load
    // below. Once the library is loaded, failures only clear ok and run on to the shared cleanup.
    if (!s->fpGetFileInfo || !s->fpGetFileInfo(s, &info)) return c;
    const uint32_t raster = mkRasterTarget(o), vector = mkVectorTarget(o);
    const bool rasterize = mkRasterizes(o);
    void* lib = nullptr;
    if (!s->fpLoadLibrary || !s->fpLoadLibrary(s, "objbridge.dll", &lib) || !lib) return c;
    auto entry = reinterpret_cast<GFgetObjbridgeServicesFunc>(s->fpGetSymbol ? s->fpGetSymbol(s, lib, "GFgetObjbridgeServices") : nullptr);
    _GFTPIOobj* tempOut = nullptr;
    std::string tempPath;
    bool ok = entry != nullptr;
    // With options set, a raster source or a conversion that needs no rasterizing lets the library
    // open its own output through HTML_GetExtIO, and tempOut stays null. In the other cases the
    // output file is named and opened here.
    const bool libraryOpens = o && (info.nClass == GF_CLASS_RASTER || !rasterize);
    if (ok && libraryOpens) {
        // Cleared so that a name found here after the conversion belongs to this picture and not
        // to an earlier one.
        ctx->szFirstExtFile[0] = 0;
    } else if (ok) {
        char name[HTM_NAME_BUF] = {};
        // With options the file is an intermediate one; without them it gets a regular picture
        // name, because it is the picture itself.
        if (o)
            ok = GetTempPicFileName(ctx, name, 0) != 0;
        else
            HTMLGetPicName(ctx, name, HTM_NAME_BUF);
        ok = ok && name[0];
        tempPath = name;
        tempOut = ok && s->fpCreateIOObjFromPath ? s->fpCreateIOObjFromPath(s, name, "w+b") : nullptr;
        // When the open fails tempOut stays set, so the cleanup below still releases it.
        ok = tempOut && tempOut->qnOpenFunc(tempOut);
    }
    _GFTPIOobj* ext = nullptr;
    _GFTPIOobj* jpeg = nullptr;
    std::string jpegPath;
    uint32_t result = 0;
    if (ok) {
        GFObjbridgeServices sv{};
        ok = entry(s, &sv) && sv.fpConvert;
        if (ok) {
            GFObjbridgeRequest rq{};
            // There are 1440 twips to an inch and 96 pixels at this resolution, so 15 twips make a
            // pixel: a width of 1440 gives 96.
            rq.nWidthPx = widthTw / 15;
            rq.nHeightPx = heightTw / 15;
            rq.nResX = rq.nResY = 96;
            if (o) {
                // One positive limit is enough to take both from the options: 800 by 0 is passed
                // on as it stands, and 6144 is used only when neither is positive.
                bool given = o->nRasterWidth > 0 || o->nRasterHeight > 0;
                rq.nMaxWidth = given ? o->nRasterWidth : 6144;
                rq.nMaxHeight = given ? o->nRasterHeight : 6144;
                rq.nFlags = o->nPictureConversion304;
            }
            rq.nDepth = 24;
            rq.pContext = ctx;
            rq.fpGetExtIO = HTML_GetExtIO;
            result = sv.fpConvert(s, &info, source, raster, vector, tempOut, &rq);
            // Has to come before fpFreeLibrary below, as the function lives in that library.
            if (sv.fpRelease) sv.fpRelease(&sv);
        }
        // Vector text takes a second step when a raster image is wanted: the temporary file is
        // drawn into a JPEG file, which is then copied to the external stream.
        if (ok && rasterize && tempOut && result == GFPICT_VECTOR_TEXT) {
            char name[HTM_NAME_BUF] = {};
            if (GetTempPicFileName(ctx, name, 1)) {
                jpegPath = name;
                // The next call gets the file by its path and not by this stream, so the stream is
                // closed first.
                tempOut->qnCloseFunc(tempOut);
                mkRunPixelpress(s->pszInstallDir, tempPath, jpegPath, widthTw / 15, heightTw / 15);
                ctx->szFirstExtFile[0] = 0;
                ext = HTML_GetExtIO(ctx, GFPICT_JPEG, nullptr, 0, nullptr, 0);
                jpeg = s->fpCreateIOObjFromPath(s, jpegPath.c_str(), "r+b");
                if (jpeg && !jpeg->qnOpenFunc(jpeg)) {
                    release(jpeg);
                    // Set to null so that the copy below is skipped and the cleanup does not
                    // release the stream a second time.
                    jpeg = nullptr;
                }
                // The result turns into JPEG only if both streams exist and the copy succeeds;
                // otherwise the picture counts as not converted.
                result = ext && jpeg && mkCopyStream(jpeg, ext) ? uint32_t(GFPICT_JPEG) : 0u;
            } else {
                result = 0;
            }
        } else if (ok && rasterize && tempOut && result != 0) {
            // The library has already produced a format other than vector text in the temporary
            // file, so its bytes are just copied to an external file of that type.
            tempOut->qnCloseFunc(tempOut);
            ctx->szFirstExtFile[0] = 0;
            ext = HTML_GetExtIO(ctx, result, nullptr, 0, nullptr, 0);
            if (!ext || !mkCopyStream(tempOut, ext)) result = 0;
        }
    }
    s->fpFreeLibrary(s, lib);
    release(tempOut);
    // Only an intermediate file is removed. Without rasterizing, the file at tempPath is the
    // finished picture and has to stay.
    if (rasterize && !tempPath.empty()) unlink(tempPath.c_str());
    release(ext);
    release(jpeg);
    if (!jpegPath.empty()) unlink(jpegPath.c_str());
    if (!ok) return Conversion{};
    c.result = result;
    // tempOut is only tested here to see who opened the output; its stream was released above and
    // must not be used.
    if (tempOut && !rasterize) {
        c.writtenFile = tempPath;
        c.tempName = tempPath;
    } else if (ctx->szFirstExtFile[0]) {
        c.writtenFile = GetPicFilePath(ctx) + ctx->szFirstExtFile;
    }
    return c;
}

// Escapes just '#', which would start a URL fragment, and the space: "a #1.png" becomes
// "a%20%231.png". A '%' passes unchanged. The length is tested before each character is added, so
// an escape may carry the result slightly past 4095.
std::string urlEscaped(const char* name) {
    std::string r;
    for (const char* p = name; *p && r.size() < 4095; ++p) {
        if (*p == '#')
            r += "%23";
        else if (*p == ' ')
            r += "%20";
        else
            r += *p;
    }
    return r;
}

// Accepts both kinds of slash; a path without one is returned whole.
std::string afterLastSeparator(const std::string& p) {
    size_t s = p.find_last_of("/\\");
    return s == std::string::npos ? p : p.substr(s + 1);
}

bool isJustified(const TAG_HTMLCnv* ctx) { return strcmp(ctx->fmt.szAlign, "justify") == 0; }
// An img element has no "justify" alignment, so such a paragraph gives "left". An empty alignment
// comes back empty, so callers test szAlign first.
const char* alignWord(const TAG_HTMLCnv* ctx) { return isJustified(ctx) ? "left" : ctx->fmt.szAlign; }

bool cellFiltered(const TAG_HTMLCnv* ctx) { return cnvCellOutsideRange(ctx->pStreamState); }

// Division truncates toward zero: 29 twips give 1 pixel, and anything from -14 to 14 gives 0.
int px(int32_t twips) { return twips / 15; }

// A size that comes to zero or less is left out, and the browser then works out that dimension
// from the image.
std::string sizeAttrs(int32_t w, int32_t h) {
    std::string r;
    if (px(h) > 0) r += htmFormat(" height=\"%d\"", px(h));
    if (px(w) > 0) r += htmFormat(" width=\"%d\"", px(w));
    return r;
}

std::string appletMarkup(TAG_HTMLCnv* ctx, int32_t w, int32_t h) {
    const tag_RQXSAOpenStreamOptions* o = ctx->pOptions;
    std::string file = (o && o->pszPicUrlPrefix ? std::string(o->pszPicUrlPrefix) : std::string()) + ctx->szFirstExtFile;
    std::string archive = o && o->pszAppletArchive ? o->pszAppletArchive : "strokeview.jar";
    // URL escaping comes first. In the other order the '#' of a numeric character reference would
    // be turned into "%23".
    std::string ef = htmEscape(ctx, urlEscaped(file.c_str()).c_str()), ea = htmEscape(ctx, archive.c_str());
    if (o && o->pszAppletCodeBase)
        return htmFormat("\n<applet codebase=\"%s\" code=\"strokeView\" archive=\"%s\" height=%ld width=%ld>\n"
                         "<param name=\"PictFile\" value=\"%s\" />\n</applet>\n",
                         htmEscape(ctx, o->pszAppletCodeBase).c_str(), ea.c_str(), long(px(h)), long(px(w)), ef.c_str());
    return htmFormat("\n<applet code=\"strokeView\" archive=\"%s\" height=%ld width=%ld>\n<param name=\"PictFile\" "
                     "value=\"%s\" />\n</applet>\n",
                     ea.c_str(), long(px(h)), long(px(w)), ef.c_str());
}

// Prepares the position div for a positioned picture; without a position it does nothing and
// succeeds. The top moves down by the picture's height, so a second call for the same picture
// would move it twice.
int writePositioned(TAG_HTMLCnv* ctx, int32_t height) {
    if (!ctx->pPos) return 1;
    // Added in 64 bits and capped, because a top near INT32_MAX plus the height would overflow an
    // int32_t.
    int64_t top = int64_t(ctx->pPos->nTop) + height;
    ctx->pPos->nTop = top > INT32_MAX ? INT32_MAX : int32_t(top);
    if (!HTMLClearModes(ctx, 1)) return 0;
    const uint32_t hidden = ctx->nModes & CNV_ATTR_HIDDEN;
    // The hidden attribute is masked only while the div is generated. It is put back before the
    // result is returned, so a failure keeps it as well.
    ctx->nModes &= ~CNV_ATTR_HIDDEN;
    int ok = HTM_GeneratePositionDiv(ctx, 0);
    ctx->nModes |= hidden;
    return ok;
}

// Runs after the markup, and also when a placeholder was too small to be written. Failing to write
// the break does not fail the token; it only leaves bSkipLineBreak unset.
void finish(TAG_HTMLCnv* ctx, const tag_RQT_PictureInfo& pic) {
    if (ctx->bInTable) ctx->bCellHasContent = 1;
    if (!ctx->fmt.szAlign[0] && (pic.nWrapX || pic.nWrapY)) {
        if (htmWriteStr(ctx, "<br />")) ctx->bSkipLineBreak = 1;
    }
}

}  // namespace

// Handles a picture token: fetches the picture from the host, closes what an earlier one left
// open, builds the markup from a placeholder, a direct link or a conversion, and writes it.
// Skipped pictures return adv so that the token is still consumed; CNV_TOKEN_FAILED is kept for
// failed host calls and writes.
HTM_DEFINE_HANDLER(HTML_Picture) {
    const uint32_t adv = htmAdvance(t);
    if (!htmFlush(ctx)) return CNV_TOKEN_FAILED;
    // A positioned picture does not go through HTML_HitContent; writePositioned() prepares its div
    // later.
    if (!ctx->pPos && !HTML_HitContent(ctx)) return CNV_TOKEN_FAILED;
    tag_RQT_PictureInfo pic{};
    pic.pToken = t;
    if (!ctx->fpCallback(ctx->pHost, cbGetPicture, &pic, 0)) return CNV_TOKEN_FAILED;
    // A last argument of 1 gives back what the call with 0 obtained. From here on each return path
    // has to run this once. The sizes in pic are still read afterwards, but pSource is not.
    auto releasePicture = [&] { ctx->fpCallback(ctx->pHost, cbGetPicture, &pic, 1); };
    // An earlier HTML5 picture left its outer div open. A paragraph opened inside it has to be
    // ended before the div, or the elements would not nest.
    if (ctx->bPicBlockOpen) {
        ctx->bPicBlockOpen = 0;
        if (ctx->bParaOpen) {
            ctx->bParaOpen = 0;
            if (ctx->bInlineCSS && !htmWriteStr(ctx, "</p>\n")) {
                releasePicture();
                return CNV_TOKEN_FAILED;
            }
        }
        if (!htmWriteStr(ctx, "\n</div>")) {
            releasePicture();
            return CNV_TOKEN_FAILED;
        }
    }
    // Tested after the closing above, so a picture that is not written still ends the earlier
    // block.
    if ((ctx->nFlags & CNV_FLAG_WHOLE_TEXT) || (ctx->nCharStyleFlags & 0x200) || ctx->nSubChunk) {
        releasePicture();
        return adv;
    }
    if (ctx->pStreamState->nTextStart != 0 || cellFiltered(ctx)) {
        releasePicture();
        // Reset here, so a nonzero start suppresses this picture but not the next one, unless it
        // is set again.
        ctx->pStreamState->nTextStart = 0;
        return adv;
    }
    const bool floatStyle = pic.nPlacement == 2 || pic.nPlacement == 3;
    // The markup stops inside the src attribute; the branches below add the value and the closing
    // quote, or replace the whole string.
    std::string markup = floatStyle ? htmFormat("<img style=\"float:%s\" src=\"", pic.nPlacement == 3 ? "right" : "left")
                                    : std::string("<img src=\"");
    tag_TPZAPIServices* s = ctx->pServices;
    const char* outPath = ctx->pStreamState->pszOutputPath;
    const bool hasOut = outPath && *outPath;
    const tag_RQXSAOpenStreamOptions* o = ctx->pOptions;
    bool isNew = false;
    uint8_t digest[16] = {};
    std::string remembered;
    if (s->bPicturePlaceholders) {
        releasePicture();
        // Both sides must come to at least one pixel, and 15 twips is the smallest such size.
        // Otherwise the markup is emptied and nothing is written.
        if ((pic.nWidth > 14 || pic.nWidth < -14) && (pic.nHeight > 14 || pic.nHeight < -14)) {
            bool aligned = ctx->fmt.szAlign[0] && !(!hasOut && o && isJustified(ctx));
            markup = aligned ? htmFormat("<img src=\"\" height=\"%d\" width=\"%d\" align=\"%s\" hspace=\"10\" vspace=\"10\" "
                                         "alt=\"image\" title=\"\">",
                                         px(pic.nHeight), px(pic.nWidth), alignWord(ctx))
                             : htmFormat("<img src=\"\" height=\"%d\" width=\"%d\" alt=\"image\" title=\"\">",
                                         px(pic.nHeight), px(pic.nWidth));
        } else {
            markup.clear();
        }
    } else {
        // The source: a stream object (first u32 3) or a path.
        _GFTPIOobj* source = nullptr;
        // Marks a stream created here from a path, which must be released here. A stream supplied
        // by the host goes back through releasePicture().
        bool ownSource = false;
        if (pic.pSource && *static_cast<const uint32_t*>(pic.pSource) == GF_STREAM_MARK) {
            source = static_cast<_GFTPIOobj*>(pic.pSource);
        } else if (pic.pSource) {
            source = s->fpCreateIOObjFromPath(s, static_cast<const char*>(pic.pSource), "rb");
            if (source && !source->qnOpenFunc(source)) {
                release(source);
                source = nullptr;
            }
            ownSource = source != nullptr;
        }
        // Reached when the host gave no source or its path could not be opened. This branch writes
        // its own markup and returns, without positioning, the HTML5 block or finish().
        if (!source) {
            // Linked directly: the token's path, escaped as an attribute value.
            uint32_t size = cnvU32(t + 1);
            std::string path;
            // The path starts after the opcode byte and the four size bytes, and ends at a zero
            // byte or at the end of the token.
            for (uint32_t i = 5; i < size && t[i]; ++i) path += char(t[i]);
            markup += htmEscape(ctx, path.c_str()) + "\"" + sizeAttrs(pic.nWidth, pic.nHeight) + " alt=\"image\" title=\"\">\n";
            int ok = HTM_WriteDelayedAnchor(ctx);
            ctx->bSavedPosDivOpen = ctx->bPosDivOpen;
            ok = ok && htmWrite(ctx, markup);
            releasePicture();
            return ok ? adv : CNV_TOKEN_FAILED;
        }
        // The conversion reads the source, so both releases have to wait until it is done.
        Conversion c = convert(ctx, source, pic.nWidth, pic.nHeight);
        if (ownSource) release(source);
        releasePicture();
        // A picture that cannot be converted is left out and the rest of the document goes on.
        if (c.result == 0) return adv;
        if (c.result == GFPICT_VECTOR_TEXT) {
            // Replaces the img start built above. isNew stays false, so applet files do not enter
            // the de-duplication table.
            markup = appletMarkup(ctx, pic.nWidth, pic.nHeight);
        } else {
            std::string escaped = urlEscaped(ctx->szFirstExtFile);
            bool duplicate = false;
            // If the file cannot be read for its digest, the picture is still written, only
            // without de-duplication.
            if (!c.writtenFile.empty() && getMD5Checksum(c.writtenFile.c_str(), digest)) {
                HtmPicEntry* hit = lookup_pic_hash_table(ctx, digest);
                if (hit && hit->pszSource) {
                    duplicate = true;
                    // The same bytes were stored before, so the new file is deleted and the
                    // element points to the first one.
                    unlink(c.writtenFile.c_str());
                    remembered = hit->pszSource;
                } else {
                    isNew = true;
                }
            }
            std::string src;
            if (duplicate) {
                src = remembered;
            } else if (!hasOut) {
                // Without an output path the options' prefix goes before the name: "img/" and "a
                // 1.png" give "img/a%201.png". With an output path the bare file name is used.
                src = o ? std::string(o->pszPicUrlPrefix ? o->pszPicUrlPrefix : "") + escaped : "file:///" + urlEscaped(c.tempName.c_str());
            } else {
                src = o ? escaped : urlEscaped(afterLastSeparator(c.tempName).c_str());
            }
            markup += htmEscape(ctx, src.c_str()) + "\"" + sizeAttrs(pic.nWidth, pic.nHeight);
            // A floated image gets no align attribute, since its style already places it.
            bool plainClose = floatStyle || !ctx->fmt.szAlign[0] || (o && hasOut && isJustified(ctx));
            markup += plainClose ? std::string(" alt=\"image\" title=\"\">")
                                 : htmFormat(" align=\"%s\" hspace=\"10\" vspace=\"10\" alt=\"image\" title=\"\">", alignWord(ctx));
            // Kept before HTML escaping, because a later duplicate passes through htmEscape above
            // like any other source.
            if (isNew) remembered = src;
        }
    }
    if (!markup.empty()) {
        if (!writePositioned(ctx, pic.nHeight)) return CNV_TOKEN_FAILED;
        bool wrap = false;
        // The range test also guards the array: placement 1 reads entry 0 and placement 4 entry 3,
        // so 2 gives "start" and 3 gives "end".
        if (ctx->bHTML5 && pic.nPlacement >= 1 && pic.nPlacement <= 4) {
            static const char* const flow[] = {"both", "start", "end", "maximum"};
            if (!htmCloseOpenBlockElem(ctx) ||
                !htmWriteStr(ctx, " <div class=\"rqpicBlock\" style=\"position: relative;text-align:justify;\">"))
                return CNV_TOKEN_FAILED;
            // The write below closes two of the three divs. The outer one stays open for the
            // content that follows, and this flag tells the next picture to close it.
            ctx->bPicBlockOpen = 1;
            // The margin is cut to whole pixels before it is subtracted: a wrap of 190 and a
            // margin of 30 give 20 - 2 = 18.
            int top = int(pic.nWrapY / 9.5 - pic.nDistTop / 15), left = int(pic.nWrapX / 9.5 - pic.nDistLeft / 15);
            // Each part is rounded down on its own, so the outer box equals the inner box's
            // offset, size and far margin: 25, 25 and 1500 twips give 1 + 1 + 100 = 102, while
            // dividing the sum would give 103.
            int hh = pic.nDistBottom / 15 + pic.nDistTop / 15 + pic.nHeight / 15;
            int ww = pic.nDistRight / 15 + pic.nDistLeft / 15 + pic.nWidth / 15;
            std::string d = htmFormat("\n <div class=\"rqpicPos\" style=\"-ms-wrap-flow: %s; position: absolute; top: %dpx;"
                                      "left: %dpx;height: %dpx;width: %dpx; \">",
                                      flow[pic.nPlacement - 1], top, left, hh, ww);
            d += htmFormat("\n <div style=\"position: relative; top: %dpx;left: %dpx;height: %dpx;width: %dpx; \">",
                           pic.nDistTop / 15, pic.nDistLeft / 15, pic.nHeight / 15, pic.nWidth / 15);
            if (!htmWrite(ctx, d)) return CNV_TOKEN_FAILED;
            wrap = true;
        }
        if (!HTM_WriteDelayedAnchor(ctx)) return CNV_TOKEN_FAILED;
        ctx->bSavedPosDivOpen = ctx->bPosDivOpen;
        if (!htmWrite(ctx, markup)) return CNV_TOKEN_FAILED;
        if (wrap && !htmWriteStr(ctx, " \n</div> \n</div>\n")) return CNV_TOKEN_FAILED;
        // The revision summary gets the same markup; its result is not checked, so a failure there
        // does not stop the picture.
        if (ctx->nRevKind) htmWriteRevSummary(ctx, reinterpret_cast<const uint8_t*>(markup.data()), uint32_t(markup.size()));
        // Entered only after the markup has been written. Running out of memory here just means
        // that a later copy is stored again.
        if (isNew && !remembered.empty()) {
            auto* e = static_cast<HtmPicEntry*>(htmAlloc(ctx, sizeof(HtmPicEntry)));
            if (e) {
                e->pszSource = htm_strdup(ctx, remembered.c_str());
                // Once inserted, the entry and its string belong to the table, which frees them
                // when it is destroyed. A nonzero return means the digest was already present, so
                // both are freed here.
                if (!e->pszSource || insert_pic_hash_table(ctx, digest, e)) {
                    htmFree(ctx, e->pszSource);
                    htmFree(ctx, e);
                }
            }
        }
    }
    finish(ctx, pic);
    return adv;
}

// Handles a drawing object in the same way as a picture, but the host must supply a stream, which
// this handler releases itself. There is no de-duplication, direct link, delayed anchor or HTML5
// block.
HTM_DEFINE_HANDLER(HTML_SetDrawingObj) {
    const uint32_t adv = htmAdvance(t);
    tag_RQT_PictureInfo pic{};
    pic.pToken = t;
    if (!ctx->fpCallback(ctx->pHost, cbGetDrawingObj, &pic, 0) || !pic.pSource) return CNV_TOKEN_FAILED;
    auto* source = static_cast<_GFTPIOobj*>(pic.pSource);
    // Releases the host's stream on every return below, including the early ones for skipped or
    // failed objects.
    struct Releaser {
        _GFTPIOobj* io;
        ~Releaser() {
            if (io && io->qnReleaseFunc) io->qnReleaseFunc(io);
        }
    } owner{source};
    if (!htmFlush(ctx) || !HTML_HitContent(ctx)) return CNV_TOKEN_FAILED;
    if ((ctx->nFlags & CNV_FLAG_WHOLE_TEXT) || (ctx->nCharStyleFlags & 0x200) || ctx->nSubChunk) return adv;
    if (ctx->pStreamState->nTextStart != 0 || cellFiltered(ctx)) {
        ctx->pStreamState->nTextStart = 0;
        return adv;
    }
    tag_TPZAPIServices* s = ctx->pServices;
    const char* outPath = ctx->pStreamState->pszOutputPath;
    const bool hasOut = outPath && *outPath;
    const tag_RQXSAOpenStreamOptions* o = ctx->pOptions;
    std::string markup;
    // Justified text with options but no output path gets no align attribute; elsewhere
    // alignWord() turns it into "left".
    const bool aligned = ctx->fmt.szAlign[0] && !(o && !hasOut && isJustified(ctx));
    if (s->bPicturePlaceholders) {
        if ((pic.nWidth > 14 || pic.nWidth < -14) && (pic.nHeight > 14 || pic.nHeight < -14))
            markup = aligned ? htmFormat("<img src=\"\" height=\"%d\" width=\"%d\" align=\"%s\" hspace=\"10\" vspace=\"10\">",
                                         px(pic.nHeight), px(pic.nWidth), alignWord(ctx))
                             : htmFormat("<img src=\"\" height=\"%d\" width=\"%d\">", px(pic.nHeight), px(pic.nWidth));
    } else {
        // A stream that does not open skips the drawing without failing the conversion, as does a
        // conversion result of 0 below.
        if (!source->qnOpenFunc || !source->qnOpenFunc(source)) return adv;
        Conversion c = convert(ctx, source, pic.nWidth, pic.nHeight);
        if (c.result == 0) return adv;
        if (c.result == GFPICT_VECTOR_TEXT) {
            markup = appletMarkup(ctx, pic.nWidth, pic.nHeight);
        } else {
            std::string src;
            if (!hasOut)
                src = o ? std::string(o->pszPicUrlPrefix ? o->pszPicUrlPrefix : "") + ctx->szFirstExtFile
                        : "file:///" + c.tempName;
            else
                src = o ? std::string(ctx->szFirstExtFile) : afterLastSeparator(c.tempName);
            // The source is escaped as a whole here, so a space or '#' in the URL prefix is
            // escaped too, unlike in HTML_Picture.
            markup = "<img src=\"" + htmEscape(ctx, urlEscaped(src.c_str()).c_str()) + "\"" + sizeAttrs(pic.nWidth, pic.nHeight);
            markup += aligned ? htmFormat(" align=\"%s\" hspace=\"10\" vspace=\"10\">", alignWord(ctx)) : std::string(">");
        }
    }
    if (!markup.empty()) {
        // This has to precede the markup, because it clears the open modes and writes the div that
        // the image goes into.
        if (!writePositioned(ctx, pic.nHeight)) return CNV_TOKEN_FAILED;
        if (!htmWrite(ctx, markup)) return CNV_TOKEN_FAILED;
        if (ctx->nRevKind) htmWriteRevSummary(ctx, reinterpret_cast<const uint8_t*>(markup.data()), uint32_t(markup.size()));
    }
    finish(ctx, pic);
    return adv;
}
