// Content start: what the recorded state still owes the output before the
// next text, tab, picture or field; and lists and positioned blocks.
#include <cstdint>
#include <cstring>

#include "html/operations.h"
#include "html/writer.h"

namespace {

// Brings the output up to date with the recorded state just before content is written.
// HTML_HitContent is the entry: it opens a pending cell, starts the paragraph, list item or
// positioned block, then adds link, font and direction markup, clearing flags as their markup is
// written. The list functions share a stack of levels, in which a pending level has written
// nothing yet and so needs no end tag. The writing functions return 1 for success and 0 for a
// failed step, which their callers pass on.
const char* const kPositionStyles[] = {"static", "relative", "absolute", "fixed", "inherit"};

// A position style index above 4 has no name of its own: it is absolute.
const char* positionStyle(uint8_t i) { return i < 5 ? kPositionStyles[i] : "absolute"; }

// A pixel is 15 twips (1440 twips and 96 pixels to the inch), so 1440 gives 96; fractions are
// dropped towards zero. The 64-bit argument lets callers add offsets before the result is clamped
// to 32 bits.
int32_t px(int64_t twips) {
    int64_t v = twips / 15;
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v);
}

// Bit 0x80 marks the bullet family and the low seven bits choose within it: 0x81 is ul, 0x82 is
// dl, and everything else is ol. Start and end tags both come from here, so a level's kind must
// not change while its element is open.
const char* listElement(const HtmListLevel& l) {
    if (!(l.nKind & 0x80)) return "ol";
    switch (l.nKind & 0x7F) {
    case 1: return "ul";
    case 2: return "dl";
    default: return "ol";
    }
}

// Styles 0 to 4 map to the HTML numbering types, so 3 gives lower-case roman; a higher style
// writes no attribute and leaves the browser's default.
const char* numberingType(uint8_t style) {
    static const char* const t[] = {" type=\"1\"", " type=\"a\"", " type=\"A\"", " type=\"i\"", " type=\"I\""};
    return style < 5 ? t[style] : "";
}

// The bullet type attribute of a level, left out where the browser's own
// default for the nesting level gives the same.
const char* bulletType(int32_t number, int level) {
    if (number == 0 && level != 1) return " type=\"disc\"";
    if (number == 1 && level <= 3) return " type=\"square\"";
    if (number == 2 && level != 2) return " type=\"circle\"";
    return "";
}

// Gives a direction only where the run and the surrounding div disagree: a left-to-right run
// inside the rtl div, or a right-to-left run outside it. With both flags set or both clear, the
// inherited direction already fits.
const char* directionDecl(const TAG_HTMLCnv* ctx) {
    uint32_t d = ctx->nState & (HS_RTL_DIV | HS_RTL_RUN);
    if (d == HS_RTL_DIV) return "direction:ltr;";
    if (d == HS_RTL_RUN) return "direction:rtl;";
    return "";
}

// The name of the current font (empty when the services know none).
std::string fontName(TAG_HTMLCnv* ctx) {
    char name[48] = {};
    tag_TPZAPIServices* s = ctx->pServices;
    if (s->fpGetFontName) s->fpGetFontName(s, int32_t(ctx->nFont), name);
    // Names are cut at 32 characters. The buffer starts zeroed, so the result is empty when the
    // service function is absent.
    name[32] = 0;
    return name;
}

// An unknown font yields no declaration at all, so the surrounding font stays in force.
std::string cssFont(TAG_HTMLCnv* ctx) {
    std::string n = fontName(ctx);
    return n.empty() ? n : "font-family:'" + htmCssFontName(n.c_str()) + "';";
}

// HTML_HitContent opens the direction span after the font markup, so it has to end before the font
// span does. Each flag is cleared only after its end tag was written.
int closeOpenSpans(TAG_HTMLCnv* ctx) {
    if (ctx->bPreSpanOpen) {
        if (!htmWriteStr(ctx, "</span>\n")) return 0;
        ctx->bPreSpanOpen = 0;
    }
    if (ctx->nState & HS_DIR_SPAN) {
        if (!htmWriteStr(ctx, "</span>\n")) return 0;
        ctx->nState &= ~HS_DIR_SPAN;
    }
    return htmCloseFontSpan(ctx);
}

}  // namespace

// Opens the pending cell (and the table before it).
int htmOpenPendingCell(TAG_HTMLCnv* ctx) {
    // A table tag still owed has to come out before the first cell of that table.
    if (ctx->pszTableTag && !ctx->bTableTagWritten && !HTM_WriteTableTag(ctx)) return 0;
    // The merge count is passed on only while a merge is pending, so a count left from an earlier
    // cell has no effect.
    int32_t keep = (ctx->nState & HS_MERGE_PENDING) ? int32_t(ctx->nMergeCount) : 0;
    if (!HTMLDoCell(ctx, keep, ctx->bPrevCellHasContent == 0, 1)) return 0;
    ctx->nState &= ~(HS_MERGE_PENDING | HS_CELL_PENDING);
    ctx->bCellOpen = 1;
    return 1;
}

namespace {
int openPendingCell(TAG_HTMLCnv* ctx) { return htmOpenPendingCell(ctx); }
}  // namespace

// Having nothing pending counts as success, so the paths of HTML_HitContent can call this wherever
// a link may open.
int HTM_WriteDelayedAnchor(TAG_HTMLCnv* ctx) {
    if (!ctx->pszPendingAnchor) return 1;
    if (!htmWriteStr(ctx, ctx->pszPendingAnchor)) return 0;
    htmFreeField(ctx, ctx->pszPendingAnchor);
    ctx->bInLink = 1;
    // Both flags are saved as they stood when the link opened, since later content can change
    // them.
    ctx->bSavedSpanOpen = ctx->bSpanOpen;
    ctx->bSavedPosDivOpen = ctx->bPosDivOpen;
    return 1;
}

// Builds the paragraph tag for inline CSS from the current format. HTML_HitContent relies on its
// shape: the first 5 characters end the previous paragraph and may be skipped, and the last 3 are
// cut off when border declarations are appended.
int HTM_MakeParaStyleText(TAG_HTMLCnv* ctx) {
    const HtmParaFormat& f = ctx->fmt;
    std::string t = "\n</p><p style=\"";
    // Lengths are in twips, so 720 writes 0.50in. A negative left indent is written as 0 and a
    // negative right one is left out, while the first-line indent keeps its sign for hanging text.
    if (f.nIndentLeft != 0) t += htmFormat("margin-left:%.2fin;", f.nIndentLeft < 0 ? 0.0 : f.nIndentLeft / 1440.0);
    if (f.nIndentRight > 0) t += htmFormat("margin-right:%.2fin;", f.nIndentRight / 1440.0);
    if (f.nIndentFirst != 0) t += htmFormat("text-indent:%.2fin;", f.nIndentFirst / 1440.0);
    t += htmFormat("text-align:%s;", *f.szAlign ? f.szAlign : "left");
    t += htmFormat("margin-top:%.2fin;margin-bottom:%.2fin;", f.nSpaceBeforeCSS / 1440.0, f.nSpaceAfterCSS / 1440.0);
    uint32_t c = ctx->nTextColour;
    if (c != 0 && !ctx->bInLink) t += htmFormat("color:#%.2X%.2X%.2X;", htmRed(c), htmGreen(c), htmBlue(c));
    uint32_t b = ctx->nShadeColour;
    if (b != HTM_NO_COLOUR) t += htmFormat("background-color:#%.2X%.2X%.2X;", htmRed(b), htmGreen(b), htmBlue(b));
    // HS_PARA_WRITTEN_RTL records the direction the paragraph has in the output, whether written
    // here or inherited from the div. HTML_HitContent compares each run with it, so the flag and
    // the text must change together.
    if (!(ctx->nState & HS_RTL_DIV)) {
        if (ctx->nState & HS_RTL_PARA) {
            t += "direction:rtl;";
            ctx->nState |= HS_PARA_WRITTEN_RTL;
        } else {
            ctx->nState &= ~HS_PARA_WRITTEN_RTL;
        }
    } else if (!(ctx->nState & HS_RTL_PARA)) {
        t += "direction:ltr;";
        ctx->nState &= ~HS_PARA_WRITTEN_RTL;
    } else {
        ctx->nState |= HS_PARA_WRITTEN_RTL;
    }
    t += "\">\n";
    // The copy is made before the old text is freed, so a failed allocation leaves the slot as it
    // was.
    char* copy = htmDupBytes(ctx, t.data(), t.size());
    if (!copy) return 0;
    char*& slot = (ctx->nState & HS_ZONE) ? ctx->pszZoneParaStyle : ctx->pszParaStyle;
    htmFree(ctx, slot);
    slot = copy;
    return 1;
}

// Writes the start of the innermost list if that is pending, otherwise one item; with all set, the
// list start is followed by its first item. With the type, style and value flags set, number 3 and
// style 1 give an ol with type a and start 3, then a plain li, and leave the number at 4. Without
// a list it writes nothing and returns 1.
int HTMLOutputList(TAG_HTMLCnv* ctx, int all) {
    if (ctx->nListTop < 0 || !ctx->pListStack) return 1;
    HtmListLevel& l = ctx->pListStack[ctx->nListTop];
    // Font and pre spans end first, because they must not reach across the list tags that follow.
    if (!htmCloseFontSpan(ctx)) return 0;
    if (ctx->bPreSpanOpen) {
        if (!htmWriteStr(ctx, "</span>\n")) return 0;
        ctx->bPreSpanOpen = 0;
    }
    const bool bulletFamily = (l.nKind & 0x80) != 0;
    bool again;
    do {
        again = false;
        std::string el;
        bool listElementWritten = false;
        bool isLi = false;
        // The list and its blockquote start inside the pending cell.
        if (ctx->pszTableTag && !ctx->bTableTagWritten && !openPendingCell(ctx)) return 0;
        if (ctx->nState & HS_LIST_PENDING) {
            ctx->nState &= ~HS_LIST_PENDING;
            // Indentation by blockquote is used only without a style sheet. The depth counted here
            // tells HTMLListOff that there is an end tag to write.
            if (ctx->bBlockquoteIndent && !(ctx->nModes & HM_BLOCKQUOTE) && !htmAnyStyleSheet(ctx)) {
                if (!htmWriteStr(ctx, "\n<blockquote>")) return 0;
                ++ctx->nBlockquoteDepth;
            }
            el = std::string("\n<") + listElement(l);
            listElementWritten = true;
        }
        ctx->nState &= ~HS_LIST_ITEM_KIND;
        bool plainItem = false;
        if (!listElementWritten) {
            // In the bullet family the number selects the kind of item: 3 gives dt, 4 gives dd and
            // 5 a plain paragraph. The 5 works once, as it is reset to 0, which is an ordinary li
            // with a disc.
            if (bulletFamily && l.nNumber == 5) {
                l.nNumber = 0;
                ctx->nState &= ~HS_LIST_TYPE;
                el = (ctx->nState & HS_RTL_PARA) ? "\n<p dir=\"ltr\">" : "\n<p>";
                plainItem = true;
            } else if (bulletFamily && l.nNumber == 4) {
                el = "\n<dd>";
                plainItem = true;
            } else if (bulletFamily && l.nNumber == 3) {
                el = "\n<dt>";
                plainItem = true;
            } else {
                el = "\n<li";
                isLi = true;
            }
        }
        if (!plainItem) {
            // These flags are used up by the first tag that can carry them. A list element written
            // in this pass takes the type and the start number, so the li of the next pass repeats
            // neither; an item on its own gets the number as value instead.
            if (ctx->nState & HS_LIST_TYPE) {
                ctx->nState &= ~HS_LIST_TYPE;
                if (bulletFamily) {
                    if (listElementWritten)
                        el += bulletType(l.nNumber, ctx->nListTop);
                    else if (l.nNumber >= 0 && l.nNumber <= 2)
                        el += l.nNumber == 2 ? " type=\"circle\"" : l.nNumber == 1 ? " type=\"square\"" : " type=\"disc\"";
                } else {
                    if (ctx->nState & HS_LIST_STYLE) {
                        ctx->nState &= ~HS_LIST_STYLE;
                        el += numberingType(l.nStyle);
                    }
                    if (ctx->nState & HS_LIST_VALUE) {
                        ctx->nState &= ~HS_LIST_VALUE;
                        el += htmFormat(listElementWritten ? " start=\"%d\"" : " value=\"%d\"", l.nNumber);
                    }
                }
            }
            // One style attribute per item: alignment and font together.
            std::string decl;
            if (!listElementWritten && htmAnyStyleSheet(ctx) && *ctx->fmt.szAlign)
                decl += htmFormat("text-align:%s;", ctx->fmt.szAlign);
            // The item itself carries the font, so font and size are recorded as written and the
            // block flags cleared. The later steps of HTML_HitContent then treat the run as one
            // inside a block that has already begun.
            if (isLi && htmAnyStyleSheet(ctx)) {
                std::string fd = cssFont(ctx);
                if (ctx->nFontSize != 0) fd += htmFormat("font-size:%dpt;", ctx->nFontSize);
                uint32_t c = ctx->nTextColour;
                if ((ctx->nModes & HM_COLOUR_SET) && c != 0)
                    fd += htmFormat("color:#%.2x%.2x%.2x;", htmRed(c), htmGreen(c), htmBlue(c));
                // A hanging first line reduces the margin: left 720 and first line -360 leave 360
                // twips, written as 0.250in. The sum is taken in 64 bits so that it cannot
                // overflow, and a result of 0 or less writes nothing.
                int64_t m = int64_t(ctx->fmt.nIndentLeft) + ctx->fmt.nIndentFirst;
                if (m > 0) fd += htmFormat("margin-left:%.3fin;", double(m) / 1440.0);
                fd += directionDecl(ctx);
                ctx->nModes &= ~(HM_BLOCK_START | HM_RENEW);
                ctx->nWrittenFont = ctx->nFont;
                ctx->nWrittenSize = ctx->nFontSize;
                decl += fd;
            }
            if (!decl.empty()) el += " style=\"" + decl + "\"";
            el += ">";
        }
        if (!htmWrite(ctx, el)) return 0;
        // The pending flag was cleared when the list element was written, so a second pass writes
        // an item and the loop ends.
        again = listElementWritten && all;
    } while (again);
    // The number stays at the largest a start attribute holds.
    if (!bulletFamily && l.nNumber < INT32_MAX) ++l.nNumber;
    return 1;
}

// Ends the innermost list: the stacked modes are turned off first, then the end tags are written,
// and last the level is popped. Without a list the modes are still turned off.
int HTMLListOff(TAG_HTMLCnv* ctx) {
    while (ctx->nModeTop >= 0) {
        int before = ctx->nModeTop;
        if (!HTMLTurnOffModes(ctx, ctx->anModeStack[ctx->nModeTop])) return 0;
        // A call that leaves the stack at the same height ends the loop, which would otherwise
        // repeat on that mode for ever.
        if (ctx->nModeTop == before) break;
    }
    if (ctx->nListTop < 0 || !ctx->pListStack) return 1;
    // A pending level wrote no start tag, so it is dropped without any end tag. The flag has to be
    // read here because it is cleared further down.
    bool wasPending = (ctx->nState & HS_LIST_PENDING) != 0;
    if (!wasPending) {
        if (ctx->bExternalCSS && ctx->nSubChunk == 0 && !HTM_TerminateSpans(ctx)) return 0;
        if (!htmWrite(ctx, std::string("\n</") + listElement(ctx->pListStack[ctx->nListTop]) + ">")) return 0;
        if (ctx->bListMarginDiv) {
            if (!htmWriteStr(ctx, "</div>\n")) return 0;
            ctx->bListMarginDiv = 0;
        }
        // An end tag is written only while the depth shows an open blockquote, and the count drops
        // with it.
        if (ctx->bBlockquoteIndent && ctx->nBlockquoteDepth >= 1) {
            if (!htmWriteStr(ctx, "\n</blockquote>")) return 0;
            --ctx->nBlockquoteDepth;
            ctx->nModes &= ~(HM_INDENT | HM_BLOCKQUOTE);
        }
    }
    --ctx->nListTop;
    // Closing the outermost level ends the list state altogether. After a nested one HS_LIST_OPEN
    // stays if the level now on top belongs to the current table level.
    if (ctx->nListTop < 0) {
        ctx->nState &= ~(HS_LIST_ITEM_KIND | HS_LIST_TYPE | HS_LIST_PENDING | HS_LIST_OPEN);
        if (!wasPending && !htmWriteStr(ctx, "\n")) return 0;
    } else {
        ctx->nState &= ~(HS_LIST_ITEM_KIND | HS_LIST_TYPE | HS_LIST_PENDING);
        // A list around the table that holds the closed one has no items in
        // its cells.
        if (!htmListHere(ctx)) ctx->nState &= ~HS_LIST_OPEN;
    }
    ctx->bListJustClosed = 1;
    return 1;
}

// Identifies the table nesting in which a list level started: 0 outside tables, otherwise the
// depth plus 2, so depth 0 gives 2. The clamp keeps a value inside a table from becoming 0 or
// wrapping round in the byte.
uint8_t htmTableLevel(const TAG_HTMLCnv* ctx) {
    if (!ctx->bInTable) return 0;
    const int32_t level = ctx->nTableDepth + 2;
    return uint8_t(level < 1 ? 1 : level > 255 ? 255 : level);
}

// The first list level that a chunk end closes and the next chunk opens
// again: the levels started inside the current table (or cell); the levels
// around the table stay open across it.
int htmFirstChunkList(const TAG_HTMLCnv* ctx) {
    // Walks down from the innermost level while the table level matches: levels 0, 0, 2 at table
    // level 2 give index 2. If the top level belongs elsewhere the result is nListTop + 1, and the
    // loops of the callers do nothing.
    int i = ctx->nListTop + 1;
    while (i > 0 && ctx->pListStack[i - 1].nTableLevel == htmTableLevel(ctx)) --i;
    return i;
}

// Writes the start tags of the levels that htmCloseLists ended, outermost first. The stack still
// holds them, as closing for a chunk end does not pop anything.
int htmReopenLists(TAG_HTMLCnv* ctx) {
    if (!ctx->pListStack) return 1;
    std::string out;
    // A level still pending wrote nothing (and the chunk end closed
    // nothing of it): its first content opens it.
    const int written = ctx->nListTop + 1 - ((ctx->nState & HS_LIST_PENDING) ? 1 : 0);
    for (int i = htmFirstChunkList(ctx); i < written; ++i) {
        const HtmListLevel& l = ctx->pListStack[i];
        out += std::string("\n<") + listElement(l);
        if (!(l.nKind & 0x80)) {
            out += numberingType(l.nStyle);
            // HTMLOutputList has already moved the number past the last item, so after items 1 to
            // 3 the reopened list starts at 4.
            out += htmFormat(" start=\"%d\"", l.nNumber);
        } else if ((l.nKind & 0x7F) == 1) {
            out += bulletType(l.nNumber, i);
        }
        out += ">";
    }
    if (htmListHere(ctx)) ctx->nState |= HS_LIST_OPEN;
    return htmWrite(ctx, out);
}

// Tells whether the innermost list started at the current table level. A list around the table
// gives false inside its cells, which keeps cell content from becoming items of that list.
bool htmListHere(const TAG_HTMLCnv* ctx) {
    return ctx->pListStack && ctx->nListTop >= 0 && ctx->pListStack[ctx->nListTop].nTableLevel == htmTableLevel(ctx);
}

// Writes an owed list start and item at once, so that what follows lies inside the item. It acts
// only if the list belongs to this table level and its element or a block start is still pending;
// otherwise it returns 1 without output.
int htmListAroundTable(TAG_HTMLCnv* ctx) {
    if ((ctx->nState & HS_LIST_OPEN) && htmListHere(ctx) &&
        ((ctx->nState & HS_LIST_PENDING) || (ctx->nModes & HM_BLOCK_START))) {
        if (!HTMLClearModes(ctx, 1) || !HTMLOutputList(ctx, 1)) return 0;
    }
    return 1;
}

// Ends the written levels of the current table level from the innermost outwards but leaves them
// on the stack for htmReopenLists. A pending level has no start tag and is passed over.
int htmCloseLists(TAG_HTMLCnv* ctx) {
    if (!ctx->pListStack || ctx->nListTop < 0) return 1;
    int open = ctx->nListTop + 1 - ((ctx->nState & HS_LIST_PENDING) ? 1 : 0);
    for (int i = open - 1; i >= htmFirstChunkList(ctx); --i) {
        if (ctx->bExternalCSS && ctx->nSubChunk == 0 && !HTM_TerminateSpans(ctx)) return 0;
        if (!htmWrite(ctx, std::string("\n</") + listElement(ctx->pListStack[i]) + ">")) return 0;
        if (ctx->bExternalCSS && ctx->nSubChunk == 0 && ctx->nLastClass != -1 && !HTM_TerminateCSSClass(ctx)) return 0;
    }
    return 1;
}

// Starts a div at the recorded position and does nothing without one. With the external sheet,
// font, colours and position style are left to the class names, and the inline style holds the
// offsets, plus the opacity for hidden text.
int HTM_GeneratePositionDiv(TAG_HTMLCnv* ctx, int withFont) {
    if (!ctx->pPos) return 1;
    tag_TPZAPIServices* s = ctx->pServices;
    const bool hidden = (ctx->nModes & CNV_ATTR_HIDDEN) != 0;
    // Opacity is a percentage capped at 100 and is written in two notations: 45 gives 0.45 and 45.
    const uint32_t opacity = s->nOpacity > 100 ? 100 : s->nOpacity;
    if (hidden) s->bHiddenTextShown = 1;
    std::string op = htmFormat("opacity:%.2f; filter:alpha(opacity=%u);", opacity / 100.0, opacity);
    const HtmPosition& p = *ctx->pPos;
    std::string t;
    std::string styleClose;
    if (ctx->bExternalCSS) {
        if (!HTM_CaptureState(ctx, "div")) return 0;
        std::string cls = ctx->nCurrentClass >= 0 && ctx->pClasses[ctx->nCurrentClass].pszClass
                              ? htmEscape(ctx, ctx->pClasses[ctx->nCurrentClass].pszClass)
                              : std::string();
        // An index above 4 becomes 2, the entry for absolute, in step with positionStyle.
        unsigned a = p.nStyle < 5 ? p.nStyle : 2;
        if (hidden)
            t = htmFormat("\n</div>\n<div name=\"Invisible\" class=\"%s a%u\" style=\"%s ", cls.c_str(), a, op.c_str());
        else
            t = htmFormat("\n</div>\n<div class=\"%s a%u\" style=\"", cls.c_str(), a);
    } else {
        t = hidden ? "\n</div>\n<div name=\"Invisible\" style=\"" + op + " " : std::string("\n</div>\n<div style=\"");
    }
    // An upward position counts against the offset: nTop 300 with nVertOffset 1500 gives 1200
    // twips, which is 80 pixels. Widening before the negation keeps the smallest 32-bit value from
    // overflowing.
    int64_t y = p.bUpward ? -int64_t(p.nTop) : int64_t(p.nTop);
    int32_t top = px(y + ctx->nVertOffset);
    int32_t left = px(p.nLeft);
    if (!ctx->bExternalCSS)
        t += htmFormat("position:%s;top:%dpx;left:%dpx;", positionStyle(p.nStyle), top, left);
    else
        t += htmFormat("top:%dpx;left:%dpx;", top, left);
    if (top > ctx->nMaxTopPx) ctx->nMaxTopPx = top;
    if (ctx->bExternalCSS) {
        t += "\">";
    } else {
        if (withFont) {
            t += cssFont(ctx);
            t += htmFormat("font-size:%dpt;", ctx->nFontSize);
        }
        uint32_t c = ctx->nTextColour, b = ctx->nBackColour;
        if (c != 0 || b != HTM_NO_COLOUR) {
            t += htmFormat("color:#%.2x%.2x%.2x;", htmRed(c), htmGreen(c), htmBlue(c));
            if (b != HTM_NO_COLOUR) {
                // Text on a background of its own colour could not be read, so the background
                // becomes the complement: black text gets white, and pure red gets #00ffff.
                if (b == c) b = (0xFF - htmRed(c)) | (0xFF - htmGreen(c)) << 8 | (0xFF - htmBlue(c)) << 16;
                t += htmFormat("background-color:#%.2x%.2x%.2x;", htmRed(b), htmGreen(b), htmBlue(b));
            }
        }
        if (hidden) t += op;
        t += "white-space:nowrap;\">";
    }
    const char* lead = "\n</div>\n";
    // Each text built above begins with this lead, which ends an earlier positioned div and is
    // skipped when none is open. If the two ever differ, the skip cuts into the new tag.
    size_t skip = ctx->bPosDivOpen ? 0 : strlen(lead);
    if (!htmWrite(ctx, t.data() + skip, t.size() - skip)) return 0;
    ctx->bPosDivOpen = 1;
    // The context keeps its own copy of the position in a buffer allocated once and reused. While
    // it exists, the external-sheet span in HTML_HitContent leaves out colours.
    if (!ctx->pLastPos) {
        ctx->pLastPos = static_cast<HtmPosition*>(htmAlloc(ctx, sizeof(HtmPosition)));
        if (!ctx->pLastPos) return 0;
    }
    *ctx->pLastPos = p;
    return 1;
}

// Has to run before the content itself is written. The steps follow the nesting of the output: rtl
// div, cell, paragraph or list item, positioned div, font, spans, stacked modes. A failed step
// returns 0 at once, with the flags of earlier steps already changed.
int HTML_HitContent(TAG_HTMLCnv* ctx) {
    bool cellStarted = false;
    bool newSpanWithoutClose = false;
    // Content written while hidden text is shown: the export driver adds the
    // script that toggles it, whether or not a span carries its opacity.
    if (ctx->nModes & CNV_ATTR_HIDDEN) ctx->pServices->bHiddenTextShown = 1;
    if (ctx->nSubChunk == 0) {
        // Stored anchors get an absolute div of their own at the vertical offset, so they do not
        // depend on a paragraph in the flow. For an upward position that offset is taken one page
        // height earlier.
        if (ctx->pPos && ctx->pszTOCAnchors) {
            int64_t v = ctx->nVertOffset;
            if (ctx->pPos->bUpward) v -= ctx->nPageHeight;
            if (!htmWrite(ctx, htmFormat("<div style=\"position:absolute;top:%dpx;\">", px(v))) ||
                !htmWriteStr(ctx, ctx->pszTOCAnchors) || !htmWriteStr(ctx, "&nbsp;</div>\n"))
                return 0;
            htmFreeField(ctx, ctx->pszTOCAnchors);
        }
        // The flag keeps this div from being opened twice. It also turns the later direction tests
        // round: once it is set, left-to-right text is the exception that needs a direction.
        if ((ctx->nState & HS_RTL_DOC) && !(ctx->nState & HS_RTL_DIV)) {
            if (!htmWriteStr(ctx, "\n<div dir=\"rtl\">\n")) return 0;
            ctx->nState |= HS_RTL_DIV;
        }
        if (ctx->bExternalCSS && ((ctx->nModes & HM_BLOCK_START) || (ctx->nState & HS_CELL_PENDING)) &&
            !(ctx->nState & HS_LIST_OPEN)) {
            // When both colours are 0 the backgrounds are set to no colour before the capture, so
            // that 0 is not taken for a black background.
            if (ctx->nTextColour == 0 && ctx->nTableBgColour == 0) {
                ctx->nTableBgColour = ctx->nWrittenBackColour = ctx->nBackColour = HTM_NO_COLOUR;
                ctx->nState &= ~HS_CELL_COLOUR;
                ctx->ParaState.nTextColour = 0;
                ctx->ParaState.nBackground = HTM_NO_COLOUR;
            }
            if (!HTM_CaptureState(ctx, "p")) return 0;
        }
    }
    if (ctx->nState & HS_CELL_PENDING) {
        if (!openPendingCell(ctx)) return 0;
        // Remembered for the rest of the call: a fresh cell can do without the plain paragraph
        // tag, but its font has to be considered again.
        cellStarted = true;
    }
    // Positioned blocks take the other branch, since their div stands in place of a paragraph.
    if ((ctx->nModes & HM_BLOCK_START) && !ctx->bPosDivOpen && !ctx->pPos) {
        // Block start.
        if ((ctx->nModes & HM_INDENT) && ctx->bBlockquoteIndent && !(ctx->nState & HS_LIST_PENDING) &&
            !(ctx->nModes & HM_ALIGN_DIV) && ctx->nBlockquoteDepth == 0 && !htmAnyStyleSheet(ctx)) {
            // HM_INDENT is a one-time request to switch the blockquote: one that is on gets
            // closed, one that is off gets opened.
            ctx->nModes &= ~HM_INDENT;
            if (!HTMLClearModes(ctx, 0) || !htmCloseFontSpan(ctx)) return 0;
            if (ctx->nModes & HM_BLOCKQUOTE) {
                if (!htmWriteStr(ctx, "\n</blockquote>")) return 0;
                ctx->nModes &= ~HM_BLOCKQUOTE;
            } else {
                if (!htmWriteStr(ctx, "\n<blockquote>")) return 0;
                ctx->nModes |= HM_BLOCKQUOTE;
            }
        }
        // This must come before the style text is read below, because it frees the old text and
        // stores a new one.
        if (ctx->bInlineCSS && ctx->nSubChunk == 0 && !HTM_MakeParaStyleText(ctx)) return 0;
        bool skipToFont = false;
        if (ctx->nState & HS_LIST_OPEN) {
            if (!HTMLOutputList(ctx, 1) || !HTM_WriteDelayedAnchor(ctx)) return 0;
            skipToFont = true;
        } else if (ctx->bExternalCSS || (ctx->bKeepTabText && ctx->bInTabTable)) {
            if (ctx->nSubChunk == 0 && ctx->bExternalCSS && ctx->nCurrentClass >= 0) {
                // The previous paragraph's spans and class end before the new class starts.
                // Recording the colours as written keeps the span step below from repeating them
                // for this paragraph.
                if (!HTMLClearModes(ctx, 0) || !HTM_TerminateSpansAndClass(ctx) || !htmStartClass(ctx)) return 0;
                ctx->nWrittenColour = ctx->nTextColour;
                ctx->nWrittenBackColour = ctx->nBackColour;
            }
            // A link that starts the paragraph opens inside it; left pending
            // it would be replaced by the next link start and lost.
            if (!HTM_WriteDelayedAnchor(ctx)) return 0;
            skipToFont = true;
        }
        if (!skipToFont) {
            const bool zone = (ctx->nState & HS_ZONE) != 0;
            const char* styleText = zone ? ctx->pszZoneParaStyle : ctx->pszParaStyle;
            const char* borderText = zone ? ctx->pParaBorderCSS2 : ctx->pParaBorderCSS;
            if (!HTMLClearModes(ctx, 0) || !closeOpenSpans(ctx)) return 0;
            if ((ctx->nModes & HM_ALIGN_CHANGED) && (ctx->nModes & HM_ALIGN_DIV) && !ctx->bCellOpen) {
                if (!htmWriteStr(ctx, "</div>\n")) return 0;
                ctx->nModes &= ~(HM_ALIGN_CHANGED | HM_ALIGN_DIV);
            }
            if (!htmAnyStyleSheet(ctx)) {
                const bool rtl = (ctx->nState & (HS_RTL_PARA | HS_RTL_TABLE)) != 0;
                // HM_JUSTIFY serves as the mask for both alignment bits: both set mean justify,
                // one alone means centre or right. A right-to-left paragraph is right-aligned by
                // default, so there it is left alignment that needs a div.
                const uint32_t al = ctx->nModes & HM_JUSTIFY;
                if ((rtl || al) && !(ctx->nModes & HM_ALIGN_DIV) && ((ctx->nModes & HM_BLOCK_START) || cellStarted)) {
                    const bool rtlPara = (ctx->nState & HS_RTL_PARA) != 0;
                    const char* div = nullptr;
                    if (al == HM_JUSTIFY)
                        div = "<div align=\"justify\">";
                    else if (al == HM_CENTRE)
                        div = "<div align=\"center\">";
                    else if (al == HM_RIGHT)
                        div = rtlPara ? nullptr : "<div align=\"right\">";
                    else if (rtlPara)
                        div = "<div align=\"left\">";
                    if (div) {
                        if (!htmWriteStr(ctx, div)) return 0;
                        ctx->nModes |= HM_ALIGN_DIV;
                    }
                }
                ctx->nModes &= ~HM_ALIGN_CHANGED;
            }
            std::string work;
            // Chooses a tag where no stored style applies. Direction comes first, then spacing
            // gives a plain p, and otherwise a line break is written, which bHitPending holds back
            // once. A cell that has just started gets none of these.
            if (!cellStarted && (!ctx->bInlineCSS || (!styleText && !borderText))) {
                uint32_t d = ctx->nState & (HS_RTL_PARA | HS_RTL_DIV);
                if (d & HS_RTL_PARA) {
                    work = "<p dir=\"rtl\">";
                    ctx->nState |= HS_PARA_WRITTEN_RTL;
                } else if (d == HS_RTL_DIV) {
                    work = "<p dir=\"ltr\">";
                    ctx->nState &= ~HS_PARA_WRITTEN_RTL;
                } else if (ctx->fmt.nSpaceBeforeCSS || ctx->fmt.nSpaceAfterCSS) {
                    work = "<p>";
                } else if (!ctx->bHitPending) {
                    work = "<br />";
                }
                ctx->bHitPending = 0;
                ctx->bParaOpen = 1;
            } else if (ctx->bInlineCSS && (styleText || borderText)) {
                std::string st;
                if (styleText) {
                    size_t n = strlen(styleText);
                    // While a styled paragraph is open, the leading 5 characters are kept as its
                    // end tag; otherwise the text starts at the p tag.
                    size_t from = (ctx->bStyledParaWritten && ctx->bParaOpen) ? 0 : (n >= 5 ? 5 : n);
                    st.assign(styleText + from, n - from);
                    // Joins both texts into one style attribute by dropping the 3 closing
                    // characters of the first and the 10 opening ones of the border text. A p with
                    // text-align:left; and one with border-width:1pt; become a single p with
                    // text-align:left;border-width:1pt; in its style.
                    if (borderText && st.size() >= 3 && strlen(borderText) > 10)
                        st = st.substr(0, st.size() - 3) + (borderText + 10);
                } else if (borderText) {
                    st = (ctx->bStyledParaWritten && ctx->bParaOpen ? "\n</p>" : "") + std::string(borderText);
                }
                ctx->bStyledParaWritten = 1;
                work = st;
                ctx->bParaOpen = 1;
            }
            if (!HTMLClearModes(ctx, 0)) return 0;
            if (!work.empty() && !htmWrite(ctx, work)) return 0;
            // The link opens after the paragraph tag and so lies inside the paragraph.
            if (!HTM_WriteDelayedAnchor(ctx)) return 0;
        }
    } else {
        // A list that starts inside a paragraph holds the runs after its
        // start: its first item opens now.
        if (!cellStarted && (ctx->nState & HS_LIST_OPEN) && (ctx->nState & HS_LIST_PENDING) && !ctx->pPos &&
            htmListHere(ctx)) {
            if (!HTMLClearModes(ctx, 0) || !closeOpenSpans(ctx) || !HTMLOutputList(ctx, 1)) return 0;
        }
        // A new cell reached without a block start still needs its class element and its first
        // list item.
        if (cellStarted) {
            if (ctx->bExternalCSS && !ctx->pPos) {
                if (!HTM_TerminateSpansAndClass(ctx) || !htmStartClass(ctx)) return 0;
                if ((ctx->nState & HS_LIST_OPEN) && !HTMLOutputList(ctx, 1)) return 0;
            } else if ((ctx->nState & HS_LIST_OPEN) && !ctx->pPos) {
                if (!HTMLOutputList(ctx, 1)) return 0;
            }
        }
        if (ctx->pszPendingAnchor && !ctx->pPos) {
            // The link can open at once if the font in force stays or if no font element is used
            // here. Otherwise the old font ends first and the anchor waits for the font step, so
            // that the two elements nest.
            bool unchanged = ctx->nWrittenFont == ctx->nFont && ctx->nWrittenSize == ctx->nFontSize &&
                             !(ctx->nModes & (HM_COLOUR_SET | HM_BLOCK_START | HM_RENEW)) &&
                             !(ctx->bInTable && cellStarted) && ctx->nWrittenColour == ctx->nTextColour;
            if (unchanged || ctx->bPreSpanOpen || ctx->bPosDivOpen || ctx->bExternalCSS || ctx->bEmptyParaFill) {
                if (!HTM_WriteDelayedAnchor(ctx)) return 0;
            } else {
                if (!HTMLEndFont(ctx)) return 0;
                newSpanWithoutClose = true;
            }
        }
    }
    // Position.
    if (ctx->pPos) {
        if (!HTMLClearModes(ctx, 1) || !HTM_GeneratePositionDiv(ctx, 1) || !HTM_WriteDelayedAnchor(ctx)) return 0;
    }
    // Font.
    if (!(ctx->pOptions && ctx->pOptions->bNoFontMarkup)) {
        bool needs = (ctx->nModes & (HM_BLOCK_START | HM_RENEW)) ||
                     ((ctx->nModes & HM_COLOUR_SET) && ctx->nWrittenColour != ctx->nTextColour) ||
                     (ctx->bInTable && cellStarted) || ctx->nWrittenColour != ctx->nTextColour ||
                     ctx->nWrittenBackColour != ctx->nBackColour;
        if (needs) {
            if (!HTMLClearModes(ctx, 0)) return 0;
            bool same = ctx->nWrittenFont == ctx->nFont && ctx->nWrittenSize == ctx->nFontSize &&
                        ctx->nWrittenColour == ctx->nTextColour && !(ctx->nModes & (HM_COLOUR_SET | HM_RENEW | HM_BLOCK_START));
            // No font element is written inside a pre span or positioned div, with the external
            // sheet, or while bEmptyParaFill is set. HTMLWriteNewFont serves the case where the
            // old font was already ended for a pending link.
            if (!same && !ctx->bPreSpanOpen && !ctx->bPosDivOpen && !ctx->bExternalCSS && !ctx->bEmptyParaFill) {
                if (!(newSpanWithoutClose ? HTMLWriteNewFont(ctx) : HTMLWriteFont(ctx))) return 0;
            }
            if (newSpanWithoutClose && !HTM_WriteDelayedAnchor(ctx)) return 0;
        }
    }
    // External-sheet span.
    if (ctx->nSubChunk == 0 && ctx->bExternalCSS && (!(ctx->nModes & HM_BLOCK_START) || ctx->nTextCharSet == 101)) {
        bool changed = (ctx->nModes & (HM_COLOUR_SET | HM_RENEW)) || ctx->nWrittenColour != ctx->nTextColour ||
                       ctx->nWrittenBackColour != ctx->nBackColour;
        // An open span counts as a difference even when the run matches the class again, because
        // that span still has to be ended.
        bool differs = ctx->nCurrentClass < 0 || ctx->nSpansOpen > 0 ||
                       ctx->pClasses[ctx->nCurrentClass].state.nTextColour != ctx->nTextColour ||
                       ctx->pClasses[ctx->nCurrentClass].state.nBackground != ctx->nBackColour;
        if (changed && differs) {
            if (ctx->bPosDivOpen) {
                if (!htmWriteStr(ctx, "</div>\n")) return 0;
                ctx->bPosDivOpen = 0;
            }
            if (!HTM_TerminateSpans(ctx)) return 0;
            std::string sp = "<span style=\"";
            // Font and size are written only where they differ from the class around the span.
            // Without a class both are written, the font only if it has a name.
            if (ctx->nModes & HM_RENEW) {
                std::string fn = fontName(ctx);
                const CssClass* cls = ctx->nCurrentClass >= 0 ? &ctx->pClasses[ctx->nCurrentClass] : nullptr;
                if (!fn.empty() && (!cls || cls->state.nFont != int32_t(ctx->nFont))) sp += cssFont(ctx);
                if (!cls || cls->state.nFontSize != ctx->nFontSize) sp += htmFormat("font-size:%dpt;", ctx->nFontSize);
            }
            if (!ctx->pLastPos) {
                uint32_t c = ctx->nTextColour;
                // After an explicit colour change, black is left out if the colour written before
                // was black too.
                if (ctx->nModes & HM_COLOUR_SET) {
                    if (c != 0 || ctx->nWrittenColour != 0)
                        sp += htmFormat("color:#%.2x%.2x%.2x;", htmRed(c), htmGreen(c), htmBlue(c));
                } else if (c != ctx->nWrittenColour) {
                    sp += htmFormat("color:#%.2x%.2x%.2x;", htmRed(c), htmGreen(c), htmBlue(c));
                }
                ctx->nWrittenColour = c;
                uint32_t b = ctx->nBackColour;
                if ((ctx->nModes & HM_COLOUR_SET) && b != HTM_NO_COLOUR)
                    sp += htmFormat("background-color:#%.2x%.2x%.2x;", htmRed(b), htmGreen(b), htmBlue(b));
            }
            sp += directionDecl(ctx);
            sp += "\">\n";
            // An empty span is 16 characters long and the shortest declaration adds 14, so the
            // limit of 20 drops spans that would say nothing.
            if (sp.size() >= 17 + 3) {
                if (!htmWrite(ctx, sp)) return 0;
                ++ctx->nSpansOpen;
            } else if (!(ctx->nModes & HM_COLOUR_SET)) {
                ctx->nWrittenColour = ctx->nTextColour;
                ctx->nWrittenBackColour = ctx->nBackColour;
            }
        }
    }
    // Direction span.
    if (!(ctx->nModes & HM_BLOCK_START) && (ctx->nState & HS_DIR_SPAN)) {
        if (!htmWriteStr(ctx, "</span>\n")) return 0;
        ctx->nState &= ~HS_DIR_SPAN;
    }
    // A span is needed only where the run differs from the direction its paragraph was written
    // with. Both flags set or both clear mean that they agree.
    uint32_t d = ctx->nState & (HS_PARA_WRITTEN_RTL | HS_RTL_RUN);
    if (d == HS_PARA_WRITTEN_RTL) {
        if (!htmWriteStr(ctx, "<span dir=\"ltr\">\n")) return 0;
        ctx->nState |= HS_DIR_SPAN;
    } else if (d == HS_RTL_RUN) {
        if (!htmWriteStr(ctx, "<span dir=\"rtl\">\n")) return 0;
        ctx->nState |= HS_DIR_SPAN;
    }
    if (!ctx->bContentHit) {
        ctx->bContentHit = 1;
        if (ctx->bInTable) ctx->bRowOpen = 0;
    }
    // A written count at or below the top index means that some stacked modes are not out yet.
    // They follow the font markup and so nest inside it.
    if (ctx->nModesWritten <= ctx->nModeTop && !ctx->bEmptyParaFill && !HTMLTurnOnModes(ctx)) return 0;
    // The stored start text is written only at a block start, so this has to come before the flag
    // is cleared below.
    if (ctx->bCharStyleStartPending && ctx->pCharStyle && (ctx->nModes & HM_BLOCK_START)) {
        ctx->bCharStyleStartPending = 0;
        ctx->bCharStyleOpen = 1;
        if (ctx->pCharStyle->nStartLen && ctx->pCharStyle->pszStart &&
            !htmWrite(ctx, ctx->pCharStyle->pszStart, ctx->pCharStyle->nStartLen))
            return 0;
    }
    // Cleared last because the steps above test both flags; the next run then counts as a
    // continuation of this block.
    ctx->nModes &= ~(HM_BLOCK_START | HM_RENEW);
    return 1;
}
