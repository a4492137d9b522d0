// The class table: every distinct pair of element and paragraph state is one
// class, one rule in the sheet; and the sheet's font names.
#include <cstring>
#include <string>

#include "html/operations.h"
#include "html/writer.h"

// Gives each distinct paragraph state a numbered CSS class and writes the tags that use it.
// HTM_CaptureState looks ctx->ParaState up through hash chains; on a miss the class table grows
// and HTM_GenerateCSS builds the rule, the tags and the index entry, then sends the rule to
// pCssStream. htmStartClass writes the start tag of nCurrentClass and records it in nLastClass,
// from which HTM_TerminateCSSClass takes the end tag. Document font names sit in an array by font
// index, while names read from a sheet wait in a list until a document font of the same name turns
// up.
void htmResetParaState(CssParaState* s) {
    *s = CssParaState{};
    // Line spacing counts half lines, so 2 is single spacing, for which no line-height is written.
    s->nLineSpacing = 2;
    s->nBackground = HTM_NO_COLOUR;
}

// Makes room for one more class, five slots at a time. Growth may move the array, so a CssClass
// pointer or reference taken before the call must be fetched again.
int HTM_ReallocStateArray(TAG_HTMLCnv* ctx) {
    if (ctx->nClasses < ctx->nClassCap) return 1;
    if (ctx->nClassCap > INT32_MAX - 5) return 0;
    int32_t cap = ctx->nClassCap + 5;
    auto* n = static_cast<CssClass*>(htmRealloc(ctx, ctx->pClasses, int64_t(cap) * int64_t(sizeof(CssClass))));
    if (!n) {
        ctx->pClasses = nullptr;
        ctx->nClasses = ctx->nClassCap = 0;
        return 0;
    }
    // HTM_FreeStyleMemory walks the whole capacity, not just the used classes, so unused slots
    // must hold null pointers.
    memset(n + ctx->nClassCap, 0, sizeof(CssClass) * 5);
    ctx->pClasses = n;
    ctx->nClassCap = cap;
    return 1;
}

int HTM_ReallocFontNameArray(TAG_HTMLCnv* ctx) {
    // The slot needed is nFont itself, which may lie well past the end: with a capacity of 0 and
    // font 7 the loop grows to 5, then to 10.
    while (int64_t(ctx->nFontNameCap) <= int64_t(ctx->nFont)) {
        if (ctx->nFontNameCap > INT32_MAX - 5 || ctx->nFont > 1000000) return 0;  // font indexes stay small
        int32_t cap = ctx->nFontNameCap + 5;
        auto* n = static_cast<char**>(htmRealloc(ctx, ctx->ppFontNames, int64_t(cap) * int64_t(sizeof(char*))));
        if (!n) {
            ctx->ppFontNames = nullptr;
            ctx->nFontNameCap = 0;
            return 0;
        }
        memset(n + ctx->nFontNameCap, 0, sizeof(char*) * 5);
        ctx->ppFontNames = n;
        ctx->nFontNameCap = cap;
    }
    return 1;
}

namespace {

// The capture lookup: classes chained by a hash of element and state, so a
// capture does not compare every class. The index is rebuilt after changes
// to states of classes already in the table.
uint32_t stateHash(const char* element, const CssParaState& s) {
    uint32_t h = 2166136261u;
    for (const char* p = element; *p; ++p) h = (h ^ uint8_t(*p)) * 16777619u;
    // The lookup compares states with memcmp, so the hash runs over the same raw bytes; a new
    // field in CssParaState takes part in both without more code.
    const auto* b = reinterpret_cast<const uint8_t*>(&s);
    for (size_t i = 0; i < sizeof s; ++i) h = (h ^ b[i]) * 16777619u;
    return h % HTM_CLASS_BUCKETS;
}

// Puts the class at the head of its chain. It must run once per class and index build: a second
// insertion could make the entry its own successor and the chain endless.
void indexClass(TAG_HTMLCnv* ctx, int32_t i) {
    CssClass& c = ctx->pClasses[i];
    if (!c.pszElement) return;
    uint32_t b = stateHash(c.pszElement, c.state);
    c.nNextInBucket = ctx->pClassBuckets[b];
    ctx->pClassBuckets[b] = i;
}

bool buildIndex(TAG_HTMLCnv* ctx) {
    if (ctx->pClassBuckets) return true;
    ctx->pClassBuckets = static_cast<int32_t*>(htmAlloc(ctx, HTM_CLASS_BUCKETS * int64_t(sizeof(int32_t))));
    if (!ctx->pClassBuckets) return false;
    // An empty chain is -1 because 0 is a valid class index.
    for (int i = 0; i < HTM_CLASS_BUCKETS; ++i) ctx->pClassBuckets[i] = -1;
    // Chains list lower indexes first, so the first equal class is found.
    for (int32_t i = ctx->nClasses - 1; i >= 0; --i) indexClass(ctx, i);
    return true;
}

// The hash covers the state, so a class whose state changes would sit in the wrong chain; the
// index is thrown away as a whole.
void dropIndex(TAG_HTMLCnv* ctx) { htmFreeField(ctx, ctx->pClassBuckets); }

// There are 1440 twips to an inch, so 720 with %.3f prints 0.500. The format must take exactly one
// double.
std::string inches(double twips, const char* fmt) { return htmFormat(fmt, twips / 1440.0); }

}  // namespace

// Returns 1 with nCurrentClass set to a class equal to ParaState, or 0 when memory runs out or the
// rule cannot be written.
int HTM_CaptureState(TAG_HTMLCnv* ctx, const char* element) {
    if (!buildIndex(ctx)) return 0;
    uint32_t b = stateHash(element, ctx->ParaState);
    int32_t best = -1;
    // Classes added after the build go to the head of their chain, so a chain is not sorted by
    // index; the smallest match is the earliest class.
    for (int32_t i = ctx->pClassBuckets[b]; i >= 0; i = ctx->pClasses[i].nNextInBucket) {
        const CssClass& c = ctx->pClasses[i];
        if (c.pszElement && strcmp(c.pszElement, element) == 0 && memcmp(&c.state, &ctx->ParaState, sizeof c.state) == 0)
            if (best < 0 || i < best) best = i;
    }
    if (best >= 0) {
        ctx->nCurrentClass = best;
        return 1;
    }
    // The table has to grow before the reference below is taken, since growing can move it.
    if (!HTM_ReallocStateArray(ctx)) return 0;
    int32_t i = ctx->nClasses++;
    CssClass& c = ctx->pClasses[i];
    c = CssClass{};
    c.state = ctx->ParaState;
    c.nNextInBucket = -1;
    // The class is counted and current before its rule is written, so it stays in the table even
    // if HTM_GenerateCSS fails.
    ctx->nCurrentClass = i;
    return HTM_GenerateCSS(ctx, i, element);
}

// Writes mostly what departs from the defaults: an untouched state on a p yields just
// text-align:left. The strings it allocates belong to the class and are freed by
// HTM_FreeStyleMemory.
int HTM_GenerateCSS(TAG_HTMLCnv* ctx, int32_t index, const char* element) {
    CssClass& c = ctx->pClasses[index];
    const CssParaState& s = c.state;
    // The name is P and the table index, so after one class read from a sheet the first generated
    // one is P1.
    std::string r = htmFormat("\n%s.%s%0d {\n", element, "P", index);
    // Direction is inherited from the enclosing div, so it is written only where the paragraph
    // differs from it; flag 0x20 means right to left.
    const bool rtlDiv = (ctx->nState & HS_RTL_DIV) != 0;
    if (!rtlDiv && (s.nFlags & 0x20)) r += "\tdirection:rtl;\n";
    if (rtlDiv && !(s.nFlags & 0x20)) r += "\tdirection:ltr;\n";
    // A left margin of -720 is written as 0.000in, while a negative right margin is left out.
    if (s.nLeftMargin != 0) r += inches(s.nLeftMargin < 0 ? 0 : s.nLeftMargin, "\tmargin-left:%.3fin;\n");
    if (s.nRightMargin > 0) r += inches(s.nRightMargin, "\tmargin-right:%.3fin;\n");
    if (s.nSpaceBefore != 0) r += inches(s.nSpaceBefore, "\tmargin-top:%.3fin;\n");
    if (s.nSpaceAfter != 0) r += inches(s.nSpaceAfter, "\tmargin-bottom:%.3fin;\n");
    if (strcmp(element, "p") == 0) {
        const char* a = s.nAlignment == 3 ? "justify" : s.nAlignment == 2 ? "center" : s.nAlignment == 1 ? "right" : "left";
        r += htmFormat("\ttext-align:%s;\n", a);
    }
    if (s.nFirstIndent != 0) r += inches(s.nFirstIndent, "\ttext-indent:%.2fin;\n");
    if (s.anPadding[0] != 0) r += inches(s.anPadding[0], "\tpadding-top:%.4fin;\n");
    if (s.anPadding[2] != 0) r += inches(s.anPadding[2], "\tpadding-bottom:%.4fin;\n");
    // Sides run top, right, bottom, left, the order of the CSS shorthand. One non-zero side is
    // enough to write all four.
    const int32_t* w = s.anBorderWidth;
    if (w[0] || w[1] || w[2] || w[3]) {
        if (w[0] == w[1] && w[1] == w[2] && w[2] == w[3])
            r += inches(w[0], "\tborder-width:%.3fin;\n");
        else
            r += htmFormat("\tborder-width:%.3fin %.3fin %.3fin %.3fin;\n", w[0] / 1440.0, w[1] / 1440.0, w[2] / 1440.0,
                           w[3] / 1440.0);
        const uint64_t* bc = s.anBorderColour;
        // Colours keep red in the low byte: 0x0000FF comes out as #ff0000.
        auto hex = [](uint64_t v) {
            uint32_t c = uint32_t(v);
            return htmFormat("#%.2x%.2x%.2x", htmRed(c), htmGreen(c), htmBlue(c));
        };
        if (bc[0] || bc[1] || bc[2] || bc[3]) {
            if (bc[0] != 0 && bc[0] == bc[1] && bc[1] == bc[2] && bc[2] == bc[3])
                r += "\tborder-color:" + hex(bc[0]) + ";\n";
            else
                r += "\tborder-color:" + hex(bc[0]) + ", " + hex(bc[1]) + ", " + hex(bc[2]) + ", " + hex(bc[3]) + ";\n";
        }
        // The CSS default border style is none, under which the widths above would have no effect.
        r += "\tborder-style:solid;\n";
    }
    uint32_t tc = uint32_t(s.nTextColour);
    // Zero stands for no colour set, so black text gets no declaration and takes the inherited
    // colour.
    if (s.nTextColour != 0) r += htmFormat("\tcolor:#%.2x%.2x%.2x;\n", htmRed(tc), htmGreen(tc), htmBlue(tc));
    uint32_t bg = uint32_t(s.nBackground);
    if (s.nBackground != HTM_NO_COLOUR)
        r += htmFormat("\tbackground-color:#%.2x%.2x%.2x;\n", htmRed(bg), htmGreen(bg), htmBlue(bg));
    // Half lines become a factor: 3 is written as 1.50.
    if (s.nLineSpacing != 0 && s.nLineSpacing != 2) r += htmFormat("\tline-height:%.2f;\n", s.nLineSpacing / 2.0);
    if (s.nFont >= 0 && s.nFont < ctx->nFontNameCap && ctx->ppFontNames && ctx->ppFontNames[s.nFont])
        r += "\tfont-family:'" + htmCssFontName(ctx->ppFontNames[s.nFont]) + "';\n";
    if (s.nFontSize > 0) r += htmFormat("\tfont-size:%dpt;\n", s.nFontSize);
    if (strcmp(element, "div") == 0) r += "\twhite-space:nowrap;\n";
    r += "}\n";
    std::string cls = htmFormat("%s%0d", "P", index);
    c.pszClass = htm_strdup(ctx, cls.c_str());
    c.nClassLen = uint32_t(cls.size());
    c.pszElement = htm_strdup(ctx, element);
    if (!c.pszClass || !c.pszElement) return 0;
    // Only p classes get tags here; for other elements the pointers stay null and htmStartClass
    // writes nothing.
    if (strcmp(element, "p") == 0) {
        std::string start = "<p class=\"" + cls + "\">";
        c.pszStart = htm_strdup(ctx, start.c_str());
        c.nStartLen = uint32_t(start.size());
        c.pszEnd = htm_strdup(ctx, "</p>\n");
        c.nEndLen = 5;
        if (!c.pszStart || !c.pszEnd) return 0;
    }
    // This has to follow the setting of pszElement, because indexClass passes over a class without
    // one.
    if (ctx->pClassBuckets) indexClass(ctx, index);
    _GFTPIOobj* io = ctx->pCssStream;
    if (!io) return 0;
    // The banner goes out once, ahead of the first generated rule, so a sheet that gains no rule
    // gains no banner.
    if (!ctx->bCssStarted) {
        ctx->bCssStarted = 1;
        tag_TPZAPIServices* sv = ctx->pServices;
        char date[80] = {};
        tag_RQ_I18NSTR out{date, 79, 0};
        if (!sv->fpFormatDateTime || !sv->fpFormatDateTime(sv, nullptr, 54, sv->nOutCharSet, 0, &out)) date[0] = 0;
        date[79] = 0;
        std::string d = htmEscape(ctx, date);
        for (size_t k; (k = d.find("*/")) != std::string::npos;) d.replace(k, 2, "* /");
        std::string banner;
        if (ctx->bCssFileNew) {
            banner = "/* This CSS file was generated by Pelvan HTML Export\n   on " + d + ". */\n";
            // Generated rules leave out zero margins, so without these defaults the browser's own
            // paragraph margins would show.
            banner +=
                "\n/* Default margins for paragraphs */\np {\n\tmargin-top:0.000in;\n\tmargin-right:0.000in;"
                "\n\tmargin-bottom:0.000in;\n\tmargin-left:0.000in;\n}\n";
            const char* const ps[] = {"static", "relative", "absolute", "fixed", "inherit"};
            for (int k = 0; k < 5; ++k) banner += htmFormat("\ndiv.a%d {  position:%s; \n}\n", k, ps[k]);
        } else {
            banner = "\n\n/* This CSS file was modified by Pelvan HTML Export\n   on " + d + ". */\n";
        }
        io->qnWriteFunc(io, banner.data(), int(banner.size()));
    }
    return io->qnWriteFunc(io, r.data(), int(r.size())) > 0 ? 1 : 0;
}

// Call it before HTM_CaptureState: it sets the font and size in ParaState, and both are part of
// what the lookup compares.
int HTM_CaptureSourceFileFontNames(TAG_HTMLCnv* ctx) {
    ctx->ParaState.nFont = int32_t(ctx->nFont);
    ctx->ParaState.nFontSize = ctx->nFontSize;
    char name[33] = {};
    tag_TPZAPIServices* s = ctx->pServices;
    if (s->fpGetFontName) {
        char buf[48] = {};
        s->fpGetFontName(s, int32_t(ctx->nFont), buf);
        // Takes at most 32 bytes; the 33rd byte of name stays zero and ends the string.
        memcpy(name, buf, 32);
    }
    if (!*name) return 1;
    for (int32_t i = 0; i < ctx->nFontNameCap && ctx->ppFontNames; ++i)
        if (ctx->ppFontNames[i] && strcmp(ctx->ppFontNames[i], name) == 0) return 1;
    if (!HTM_ReallocFontNameArray(ctx)) return 0;
    ctx->ppFontNames[ctx->nFont] = htm_strdup(ctx, name);
    if (!ctx->ppFontNames[ctx->nFont]) return 0;
    if (ctx->bCssFileNew) return 1;
    // Classes read from a sheet know their font by list number only. If the sheet's font 0 has the
    // name of document font 4, its classes get nFont 4, and captured states can then match them.
    for (CssFontName* n = ctx->pSheetFonts; n; n = n->pNext) {
        if (strcmp(n->pszName, name) != 0) continue;
        for (int32_t i = 0; i < ctx->nClasses; ++i) {
            if (ctx->pClasses[i].nSheetFont == int32_t(n->nNumber)) {
                ctx->pClasses[i].state.nFont = int32_t(ctx->nFont);
                // With -1 a later font can no longer rebind the class.
                ctx->pClasses[i].nSheetFont = -1;
            }
        }
        dropIndex(ctx);
        break;
    }
    return 1;
}

// Equal names share one node and number, which is why the search in HTM_CaptureSourceFileFontNames
// may stop at its first hit. The class index is not checked here.
int HTM_StoreCSSFileFontNames(TAG_HTMLCnv* ctx, int32_t classIndex, const char* name) {
    for (CssFontName* n = ctx->pSheetFonts; n; n = n->pNext) {
        if (strcmp(n->pszName, name) == 0) {
            ctx->pClasses[classIndex].nSheetFont = int32_t(n->nNumber);
            return 1;
        }
    }
    auto* n = static_cast<CssFontName*>(htmAlloc(ctx, sizeof(CssFontName)));
    if (!n) return 0;
    n->pszName = htm_strdup(ctx, name);
    if (!n->pszName) {
        htmFree(ctx, n);
        return 0;
    }
    n->nNumber = uint32_t(ctx->nSheetFonts++);
    if (ctx->pSheetFontsTail)
        ctx->pSheetFontsTail->pNext = n;
    else
        ctx->pSheetFonts = n;
    ctx->pSheetFontsTail = n;
    ctx->pClasses[classIndex].nSheetFont = int32_t(n->nNumber);
    return 1;
}

int htmStartClass(TAG_HTMLCnv* ctx) {
    if (ctx->nCurrentClass < 0 || ctx->nCurrentClass >= ctx->nClasses) return 1;
    const CssClass& c = ctx->pClasses[ctx->nCurrentClass];
    if (c.pszStart && c.nStartLen && !htmWrite(ctx, c.pszStart, c.nStartLen)) return 0;
    // The end tag must come from the class that was started, even if nCurrentClass has moved on by
    // then.
    ctx->nLastClass = ctx->nCurrentClass;
    return 1;
}

// Stops at the first failed write and returns 0; with nothing open it succeeds.
int HTM_TerminateSpans(TAG_HTMLCnv* ctx) {
    if (!HTMLClearModes(ctx, 0)) return 0;
    if (ctx->bPosDivOpen) {
        if (!htmWriteStr(ctx, "</div>\n")) return 0;
        ctx->bPosDivOpen = 0;
    }
    while (ctx->nSpansOpen > 0) {
        --ctx->nSpansOpen;
        if (!htmWriteStr(ctx, "</span>\n")) return 0;
    }
    return 1;
}

int HTM_TerminateCSSClass(TAG_HTMLCnv* ctx) {
    if (ctx->pClasses && ctx->nLastClass >= 0 && ctx->nLastClass < ctx->nClasses) {
        const CssClass& c = ctx->pClasses[ctx->nLastClass];
        if (c.pszEnd && c.nEndLen && !htmWrite(ctx, c.pszEnd, c.nEndLen)) return 0;
    }
    // Forgetting the class keeps a second call from writing the end tag again.
    ctx->nLastClass = -1;
    return 1;
}

int HTM_TerminateSpansAndClass(TAG_HTMLCnv* ctx) {
    // Spans lie inside the paragraph and are closed before it. With no span open a positioned div
    // stays open, which is left to HTM_TerminateAlignmentDiv.
    if (ctx->nSpansOpen != 0 && !HTM_TerminateSpans(ctx)) return 0;
    if (ctx->nLastClass != -1 && ctx->pClasses) return HTM_TerminateCSSClass(ctx);
    return 1;
}

// The one block the style-sheet engine keeps open across runs is a
// positioned block's div; a cell end closes it, spans open or not.
int HTM_TerminateAlignmentDiv(TAG_HTMLCnv* ctx) {
    if (!ctx->bPosDivOpen) return 1;
    if (!htmWriteStr(ctx, "</div>\n")) return 0;
    ctx->bPosDivOpen = 0;
    return 1;
}

void HTM_FreeStyleFileObjects(TAG_HTMLCnv* ctx) {
    if (_GFTPIOobj* io = ctx->pCssStream) {
        if (io->qnCloseFunc) io->qnCloseFunc(io);
        if (io->qnReleaseFunc) io->qnReleaseFunc(io);
    }
    // With the pointer cleared a second call does nothing, and HTM_GenerateCSS returns 0 from here
    // on.
    ctx->pCssStream = nullptr;
}

void HTM_FreeStyleMemory(TAG_HTMLCnv* ctx) {
    for (int32_t i = 0; i < ctx->nClassCap && ctx->pClasses; ++i) {
        CssClass& c = ctx->pClasses[i];
        htmFree(ctx, c.pszElement);
        htmFree(ctx, c.pszClass);
        htmFree(ctx, c.pszStart);
        htmFree(ctx, c.pszEnd);
    }
    htmFreeField(ctx, ctx->pClasses);
    ctx->nClasses = ctx->nClassCap = 0;
}

void HTM_FreeFontNamesArray(TAG_HTMLCnv* ctx) {
    for (int32_t i = 0; i < ctx->nFontNameCap && ctx->ppFontNames; ++i) htmFree(ctx, ctx->ppFontNames[i]);
    htmFreeField(ctx, ctx->ppFontNames);
    ctx->nFontNameCap = 0;
}

void HTM_FreeCSSFileFontNames(TAG_HTMLCnv* ctx) {
    while (CssFontName* n = ctx->pSheetFonts) {
        // The head moves on before its node is freed, since pNext cannot be read afterwards.
        ctx->pSheetFonts = n->pNext;
        htmFree(ctx, n->pszName);
        htmFree(ctx, n);
    }
    // A stale tail would make HTM_StoreCSSFileFontNames append to a freed node.
    ctx->pSheetFontsTail = nullptr;
}
