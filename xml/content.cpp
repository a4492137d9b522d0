// What the state owes the output when content arrives: the pending cell, the
// paragraph or list item, the font element or style span, the modes, the
// character style, a held-back link; positions and list elements.
#include <cstdint>
#include <cstring>

#include "xml/operations.h"
#include "xml/writer.h"

// Pays out the markup that the context still owes just before content is written. xmlHitContent
// drives this, taking in turn the position, the pending cell, the list item or paragraph, the font
// element or style span, the modes, the character style and the held-back link. What is owed
// stands as flags and held strings in the context, and pending flags are cleared as their markup
// goes out. List markup produced in a table while no cell is open is held and written by
// xmlOpenPendingCell. Functions that write return 1 on success or when nothing is due, and 0 when
// a write or an allocation fails.
const char* const XLinkNamespace = "http://www.w3.org/TR/xlink";

// The caller's text must begin with the quote that ends the namespace attribute and must also
// finish the start tag, as the text built in xmlCheckForEMailAddress does.
std::string xmlAnchor(const std::string& rest) { return std::string("<a xmlns:xlink=\"") + XLinkNamespace + rest; }

// Replaces an open link with the held one. The held text is released even when its write fails,
// but it stays held when closing the old link fails.
int xmlWriteDelayedAnchor(TAG_Tagloom* ctx) {
    if (!ctx->pszPendingAnchor) return 1;
    if (ctx->bInLink && !xmlWriteStr(ctx, "</a>")) return 0;
    const size_t n = strlen(ctx->pszPendingAnchor);
    // Held text that ends in a slash and a closing bracket is an element complete in itself, so no
    // end tag is owed for it and bInLink becomes 0. The length test keeps the comparison from
    // starting before the string.
    ctx->bInLink = !(n >= 2 && strcmp(ctx->pszPendingAnchor + n - 2, "/>") == 0);
    int ok = xmlWriteStr(ctx, ctx->pszPendingAnchor);
    xmlFreeField(ctx, ctx->pszPendingAnchor);
    return ok;
}

// Builds an empty positioning element from pPos, dividing lengths by 15 to get pixels: an nLeft of
// 1440 gives 96px. pPos stays set, and fontAndColour tests it to leave out the font element.
int xmlGeneratePosition(TAG_Tagloom* ctx, int withFont) {
    static const char* const kinds[] = {"static", "relative", "absolute", "fixed", "inherit"};
    const XmlPosition* p = ctx->pPos;
    if (!p) return 1;
    // Widened to 64 bits before the sign change, because the smallest 32-bit value has no positive
    // counterpart in 32 bits.
    int64_t v = p->bFromBottom ? -int64_t(p->nTop) : int64_t(p->nTop);
    const long long top = (v + ctx->nPageHeight) / 15, left = int64_t(p->nLeft) / 15;
    // A kind above 4 has no entry in the table and is written as absolute.
    std::string t = mkFormat("\n<Position style=\"position:%s;top:%lldpx;left:%lldpx;", kinds[p->nKind <= 4 ? p->nKind : 2],
                             top, left);
    if (withFont && xmlModeZero(ctx)) {
        // The zeroed buffer yields an empty name when the service is absent, and the last byte is
        // forced to zero so that the name ends within 33 bytes.
        char name[33] = {};
        tag_TPZAPIServices* s = ctx->pServices;
        if (s->fpGetFontName) s->fpGetFontName(s, ctx->nFont, name);
        name[32] = 0;
        t += "font-family:'" + xmlEsc(ctx, mkCssString(name).c_str()) + "';";
        t += mkFormat("font-size:%dpt;", ctx->nFontSize);
        if (!(ctx->nTextColour == 0 && ctx->nBackColour == XML_NO_COLOUR)) {
            // Equal text and background colours would hide the text, so the background becomes the
            // complement: 0x0000FF on 0x0000FF gets a background of 0xFFFF00.
            uint32_t bg = ctx->nBackColour == ctx->nTextColour ? (~ctx->nBackColour & 0xFFFFFF) : ctx->nBackColour;
            t += "color:" + xmlColour(ctx->nTextColour) + ";background-color:" + xmlColour(bg) + ";";
        }
    }
    t += "white-space:nowrap;\" />";
    return xmlWrite(ctx, t);
}

// Starts a pending level or writes the next item of the current one. A round does one of the two;
// with all set, a level start is followed by a second round for its first item. With no level on
// the stack it succeeds without output.
int xmlOutputList(TAG_Tagloom* ctx, int all) {
    for (int round = 0; round < 2; ++round) {
        if (ctx->nListTop < 0 || ctx->nListTop >= ctx->nListCap) return 1;
        XmlListLevel& l = ctx->pListStack[ctx->nListTop];
        int newKind = -1;
        std::string t;
        if (ctx->nState & XS_LEVEL_PENDING) {
            newKind = l.nKind;
            // With the flag gone, newKind stays -1 in the second round, which sends that round to
            // the item branch.
            ctx->nState &= ~XS_LEVEL_PENDING;
            if (!xmlResetModesThenFont(ctx)) return 0;
            if (ctx->bParaOpen) {
                if (!xmlEndParagraph(ctx)) return 0;
            }
            if (ctx->bDtOpen) t += "</dt>";
            if (ctx->bDdOpen) t += "</dd>";
            ctx->bDtOpen = ctx->bDdOpen = 0;
            if (!xmlWritePendingZone(ctx, XZ_LIST)) return 0;
        }
        if (!xmlResetModesThenFont(ctx)) return 0;
        bool toWrite = false;
        if (newKind >= 0) {
            if (ctx->bListItemOpen) {
                t += "</li>";
                ctx->bListItemOpen = 0;
            }
            // The start tag is left without its closing bracket, which is added further down once
            // a bullet type may have been appended. A style index of 5 or more falls back to the
            // first letter; index 4 with number 3 gives type 1 and start 3.
            if (newKind == 2)
                t += "\n<dl";
            else if (newKind == 1)
                t += "\n<ul";
            else
                t += mkFormat("\n<ol type=\"%c\" start=\"%d\"", "AaIi1"[l.nStyle < 5 ? l.nStyle : 0], l.nNumber);
            ++ctx->nListsOpen;
        }
        bool itemOnly = false;
        if (newKind < 0) {
            ctx->nState &= ~XS_ITEM_PENDING;
            // Definition lists track their open term and definition in bDtOpen and bDdOpen. The
            // items term, definition, term give: open term; close term, open definition; close
            // definition, open term. A second definition in a row adds nothing, so its text goes
            // on in the open one.
            if (l.nKind & 0x2) {
                if (l.nItemKind == 5) {
                    l.nNumber = 0;
                    ctx->nState &= ~XS_VALUE_PENDING;
                    t += (ctx->nState & XS_RTL_PARA) ? "\n<p dir=\"ltr\"/>" : "\n<p/>";
                } else if (l.nItemKind == 4) {
                    if (ctx->bDtOpen) t += "</dt>";
                    ctx->bDtOpen = 0;
                    if (!ctx->bDdOpen) {
                        t += "\n<dd>";
                        ctx->bDdOpen = 1;
                    }
                } else if (l.nItemKind == 3) {
                    if (ctx->bDdOpen) t += "</dd>";
                    ctx->bDdOpen = 0;
                    t += ctx->bDtOpen ? "</dt>\n<dt>" : "\n<dt>";
                    ctx->bDtOpen = 1;
                }
                // The tags built for definition lists are already complete, so the attribute and
                // closing-bracket part below must be skipped.
                itemOnly = true;
            } else {
                // The closing order runs from inside out: link, item, then the zone around the
                // item if its end token has come. A pending item zone starts before the new item
                // tag, so that it encloses the item.
                if (ctx->bInLink) {
                    if (!xmlWriteStr(ctx, "</a>\n")) return 0;
                    ctx->bInLink = 0;
                }
                if (ctx->bListItemOpen) {
                    if (!xmlWriteStr(ctx, "</li>\n")) return 0;
                    ctx->bListItemOpen = 0;
                    if ((ctx->nState & XS_ZONE_ENDED) && xmlInnermostZone(ctx) == XZ_ITEM && !xmlWriteZoneEnd(ctx, 1))
                        return 0;
                }
                if (!xmlWritePendingZone(ctx, XZ_ITEM)) return 0;
                t += "\n<li";
                ctx->bListItemOpen = 1;
            }
        }
        if (!itemOnly && newKind != 2) {
            // A pending value ends the current class in class mode. Inside a table a class is
            // started again at once; elsewhere the class is just ended, and only when nContinuing
            // is 0.
            if (ctx->nState & XS_VALUE_PENDING) {
                ctx->nState &= ~XS_VALUE_PENDING;
                if (xmlClassMode(ctx) && ctx->bInTable) {
                    if (!xmlTerminateSpansAndClass(ctx) || !xmlStartClass(ctx)) return 0;
                } else if (!ctx->nContinuing && xmlClassMode(ctx) && !xmlTerminateSpansAndClass(ctx)) {
                    return 0;
                }
            }
            // The bullet type goes both on the list start and on each item that reaches this
            // point. Item kinds of 3 and above have no entry in the table and get no type.
            if (l.nKind == 1 && (newKind >= 0 || l.nItemKind < 3)) {
                static const char* const types[] = {" type=\"disc\"", " type=\"square\"", " type=\"circle\""};
                if (l.nItemKind < 3) t += types[l.nItemKind];
            }
            t += ">";
        } else if (newKind == 2) {
            t += ">";
        }
        toWrite = !t.empty();
        // Inside a table with no open cell the text cannot be written yet, since it would land
        // between cells. It is held until xmlOpenPendingCell opens the cell.
        if (!ctx->bInTable || ctx->bCellOpen) {
            if (ctx->bInLink) {
                if (!xmlWriteStr(ctx, "</a>\n")) return 0;
                ctx->bInLink = 0;
            }
            if (toWrite && !xmlWrite(ctx, t)) return 0;
        } else if (toWrite) {
            // New text is joined to what is already held, so a level start from the first round
            // and its item from the second come out in order. The joined copy is allocated before
            // the old one is freed, so a failed allocation loses nothing held.
            std::string held = ctx->pszPendingListStart ? std::string(ctx->pszPendingListStart) + t : t;
            char* c = xmlStrdup(ctx, held.c_str());
            if (!c) return 0;
            xmlFree(ctx, ctx->pszPendingListStart);
            ctx->pszPendingListStart = c;
        }
        // The number stays at the largest a start attribute holds.
        if (!(l.nKind & 0x2) && newKind < 0 && l.nNumber < INT32_MAX) ++l.nNumber;
        // Starting a level does not advance the number, but each numbered item does: a list
        // started at 3 stands at 4 after its first item, ready for a later start attribute.
        if (newKind < 0 || !all) break;
        // A new level was started: its first item follows in the next round.
    }
    return 1;
}

// Writes the paragraph's start tag and, with an external style sheet, a rule tied to it by the
// same id. The paragraph element is not closed here; the caller marks it open.
int xmlGenerateXMLandCSS(TAG_Tagloom* ctx) {
    const XmlParaState& s = ctx->ParaState;
    const uint32_t id = ++ctx->nParaId;
    // The tag and each attribute added to it end in one space, because the last character is later
    // overwritten with the closing bracket. An attribute added without that space would lose its
    // final quote.
    std::string t = mkFormat("<p id=\"p%u\" ", id);
    if (ctx->szStyleName[0]) t += "style=\"" + xmlEsc(ctx, ctx->szStyleName) + "\" ";
    const bool rtl = (ctx->nState & XS_RTL_PARA) != 0;
    static const char* const aligns[] = {"left", "right", "center", "justify"};
    const char* fontName = xmlFontName(ctx, s.nFont);
    if (ctx->bAttributeMode && ctx->pOptions && ctx->pOptions->nMode == 0) {
        // Margins are divided by 1440 to give inches, so 720 becomes 0.50in. A negative margin is
        // written as zero in the attribute, while a first-line indent keeps its sign.
        if (s.nLeftMargin) t += mkFormat("margin-left=\"%.2fin\" ", s.nLeftMargin < 0 ? 0.0 : s.nLeftMargin / 1440.0);
        if (s.nRightMargin) t += mkFormat("margin-right=\"%.2fin\" ", s.nRightMargin < 0 ? 0.0 : s.nRightMargin / 1440.0);
        if (s.nFirstIndent) t += mkFormat("first-indent=\"%.2fin\" ", s.nFirstIndent / 1440.0);
        // The whole-number quotient is tested, not the raw value: 19 gives no attribute, and 30
        // gives 1pt.
        if (s.nSpaceBefore / 20) t += mkFormat("space-before=\"%dpt\" ", s.nSpaceBefore / 20);
        if (s.nSpaceAfter / 20) t += mkFormat("space-after=\"%dpt\" ", s.nSpaceAfter / 20);
        // Left is stated just for right-to-left paragraphs, where it is not the default. The range
        // test also keeps the index inside the four names; larger values write no alignment.
        if ((s.nAlignment >= 1 && s.nAlignment <= 3) || (s.nAlignment == 0 && rtl))
            t += mkFormat("text-align=\"%s\" ", aligns[s.nAlignment]);
        if (fontName) {
            t += "font-family=\"" + xmlEsc(ctx, fontName) + "\" ";
            // Recording what the tag carries lets fontAndColour compare the first run with it and
            // write just the differences.
            ctx->nWrittenFont = s.nFont;
        }
        if (s.nFontSize > 0) {
            t += mkFormat("font-size=\"%dpt\" ", s.nFontSize);
            ctx->nWrittenSize = s.nFontSize;
        }
        if ((ctx->nModes & XM_COLOUR_CHANGED) && s.nTextColour) t += "color=\"" + xmlColour(s.nTextColour) + "\" ";
        // Recorded even when no colour attribute was written, so the comparison for the next run
        // starts from this paragraph's colour.
        ctx->nWrittenColour = uint32_t(s.nTextColour);
        if (s.nBackground != XML_NO_COLOUR && s.nBackground != s.nTextColour)
            t += "background-color=\"" + xmlColour(s.nBackground) + "\" ";
    }
    if (s.nFlags & 0x20) t += "dir=\"rtl\" ";
    t.back() = '>';
    // A style with this flag starts directly after the paragraph tag, in the same write. Clearing
    // the pending flag keeps the character style step of xmlHitContent from writing it a second
    // time.
    if (ctx->bCharStyleStartPending && ctx->pCharStyle && (ctx->pCharStyle->nFlags & 0x400)) {
        ctx->bCharStyleStartPending = 0;
        ctx->bCharStyleOpen = 1;
        if (ctx->pCharStyle->pszStart && ctx->pCharStyle->nStartLen)
            t.append(ctx->pCharStyle->pszStart, ctx->pCharStyle->nStartLen);
    }
    if (!xmlWrite(ctx, t)) return 0;
    if (!ctx->bExternalCSS) return 1;
    std::string r = mkFormat("\np [id=\"p%u\"] {\n\tdisplay:block;\n", id);
    if (s.nLeftMargin) r += mkFormat("\tmargin-left:%.2fin;\n", s.nLeftMargin / 1440.0);
    if (s.nRightMargin) r += mkFormat("\tmargin-right:%.2fin;\n", s.nRightMargin / 1440.0);
    if (s.nFirstIndent) r += mkFormat("\tfirst-indent:%.2fin;\n", s.nFirstIndent / 1440.0);
    if (s.nSpaceBefore / 20) r += mkFormat("\tspace-before:%dpt;\n", s.nSpaceBefore / 20);
    if (s.nSpaceAfter / 20) r += mkFormat("\tspace-after:%dpt;\n", s.nSpaceAfter / 20);
    if ((s.nAlignment >= 1 && s.nAlignment <= 3) || (s.nAlignment == 0 && rtl))
        r += mkFormat("\ttext-align:%s;\n", aligns[s.nAlignment]);
    // The style sheet is not XML, so the name gets CSS quoting without the XML escaping it needs
    // inside an attribute.
    if (fontName) r += "\tfont-family:'" + mkCssString(fontName) + "';\n";
    if (s.nFontSize > 0) r += mkFormat("\tfont-size:%dpt;\n", s.nFontSize);
    if ((ctx->nModes & XM_COLOUR_CHANGED) && s.nTextColour) r += "\tcolor:" + xmlColour(s.nTextColour) + ";\n";
    if (s.nBackground != XML_NO_COLOUR && s.nBackground != s.nTextColour)
        r += "\tbackground-color:" + xmlColour(s.nBackground) + ";\n";
    if (s.nFlags & 0x20) r += "\tdirection:rtl;\n";
    r += "}\n";
    return xmlStyleSheetWrite(ctx, r);
}

namespace {

// Step 5: the font element or, in class mode, a style span.
// A paragraph started by this content is no longer pending here: its first
// run gets the font element that the paragraph start does not carry.
int fontAndColour(TAG_Tagloom* ctx, bool cellOpened, bool paraStarted, bool* runZoneOpened) {
    const uint32_t fontChanged = ctx->nModes & XM_FONT_CHANGED, colourChanged = ctx->nModes & XM_COLOUR_CHANGED,
                   pending = paraStarted ? 0 : ctx->nModes & XM_PARA_PENDING;
    // An open font element also goes on from here, since it may have to be closed although nothing
    // changed.
    if (!fontChanged && !colourChanged && !pending && !ctx->bFontOpen && !(ctx->bInTable && cellOpened)) return 1;
    if (pending && ctx->nModesWritten > 0 && !ctx->bInLink && !xmlClearModes(ctx)) return 0;
    const XmlParaState& s = ctx->ParaState;
    if (!ctx->nContinuing && xmlClassMode(ctx)) {
        // In class mode the caller leaves paraStarted false, so the first run of a new paragraph
        // returns here and takes its look from the class element.
        if (pending || (!fontChanged && !colourChanged)) return 1;
        if (!ctx->pClasses || ctx->nCurrentClass < 0) return 1;
        const XmlClass& c = ctx->pClasses[ctx->nCurrentClass];
        // Compares all bytes, padding included. A false mismatch does no harm to the output: the
        // field comparisons below then find no difference and no span is written. With a span
        // still open, equality is not enough, because that span must first be ended.
        if (memcmp(&c.state, &s, sizeof s) == 0 && ctx->nSpansOpen == 0) return 1;
        // Spans are not stacked: the old one ends first, and the new one states differences from
        // the class, not from the previous span.
        if (!xmlTerminateSpans(ctx)) return 0;
        std::string d;
        if (fontChanged) {
            const char* name = xmlFontName(ctx, s.nFont);
            if (name && s.nFont != c.state.nFont) d += "font-family:'" + xmlEsc(ctx, mkCssString(name).c_str()) + "';";
            if (s.nFontSize != c.state.nFontSize) d += mkFormat("font-size:%dpt;", s.nFontSize);
        }
        if (colourChanged) {
            if (s.nTextColour != c.state.nTextColour) d += "color:" + xmlColour(s.nTextColour) + ";";
            if (s.nBackground != c.state.nBackground && s.nBackground != XML_NO_COLOUR)
                d += "background-color:" + xmlColour(s.nBackground) + ";";
        }
        if (ctx->nState & XS_RTL_RUN) d += "direction:rtl;";
        if (d.empty()) return 1;
        if (!xmlWrite(ctx, "<span style=\"" + d + "\">")) return 0;
        ++ctx->nSpansOpen;
        return 1;
    }
    if (pending || ctx->pPos) return 1;
    std::string attrs;
    if (fontChanged) {
        const char* name = xmlFontName(ctx, s.nFont);
        // A run that keeps the font already written gets no family attribute; with 12pt written
        // before, a change to 14pt alone yields just the size.
        if (name && s.nFont != ctx->nWrittenFont) {
            attrs += "family=\"" + xmlEsc(ctx, name) + "\" ";
            ctx->nWrittenFont = s.nFont;
        }
        if (s.nFontSize != ctx->nWrittenSize) {
            attrs += mkFormat("size=\"%dpt\" ", s.nFontSize);
            ctx->nWrittenSize = s.nFontSize;
        }
    }
    if (colourChanged) {
        if (s.nTextColour && s.nTextColour != ctx->nWrittenColour) {
            attrs += "color=\"" + xmlColour(s.nTextColour) + "\" ";
            ctx->nWrittenColour = uint32_t(s.nTextColour);
        }
        if (s.nBackground != s.nTextColour && s.nBackground != XML_NO_COLOUR)
            attrs += "background-color=\"" + xmlColour(s.nBackground) + "\" ";
    }
    // The run zone has to end before the font element changes, or the two elements would overlap.
    if (!xmlCloseZoneOf(ctx, XZ_RUN)) return 0;
    if (!ctx->bFontOpen && !xmlClearModes(ctx)) return 0;
    if (attrs.empty()) {
        if (ctx->bFontOpen && !colourChanged) return xmlClearModes(ctx) && xmlResetFontElement(ctx);
        // The pending zone starts outside modes and font. The caller is told, because its modes
        // step begins by closing a run zone and would end this one at once.
        if (ctx->pszPendingZone) {
            if (!xmlResetModesThenFont(ctx) || !xmlWriteZoneStart(ctx, XZ_RUN)) return 0;
            *runZoneOpened = true;
        }
        return 1;
    }
    attrs.back() = '>';
    if (ctx->bFontOpen && !(xmlClearModes(ctx) && xmlResetFontElement(ctx))) return 0;
    // The held link starts before the font element, so the font nests inside it. xmlHitContent
    // then finds no pending link in its later step.
    if (!xmlWriteDelayedAnchor(ctx)) return 0;
    if (!xmlWrite(ctx, "\n<font " + attrs)) return 0;
    ctx->bFontOpen = 1;
    return 1;
}

}  // namespace


// Opens the pending cell (and the table tag and a pending list before and
// inside it) and counts it.
int xmlOpenPendingCell(TAG_Tagloom* ctx) {
    // The zone comes first so that it encloses the table. bTableTagWritten keeps later cells from
    // repeating the tag.
    if (ctx->pszTableTag && !ctx->bTableTagWritten) {
        if (!xmlWritePendingZone(ctx, XZ_TABLE) || !xmlWriteTableTag(ctx)) return 0;
    }
    // nMergeCount counts only while its flag is set; otherwise the cell is opened with a merge of
    // 0.
    const int32_t merge = (ctx->nState & XS_MERGE_PENDING) ? int32_t(ctx->nMergeCount) : 0;
    if (!xmlDoCell(ctx, merge, ctx->bCellHasContent ? 0 : 1, 1)) return 0;
    // List markup that xmlOutputList held back can go out now that the cell is open.
    if (ctx->pszPendingListStart) {
        if (!xmlWritePendingZone(ctx, XZ_LIST) || !xmlWriteStr(ctx, ctx->pszPendingListStart)) return 0;
        xmlFreeField(ctx, ctx->pszPendingListStart);
    }
    // The flags change after the writes, so a failure above leaves the cell pending. From here on
    // bCellOpen makes xmlOutputList write directly.
    ctx->nState &= ~(XS_MERGE_PENDING | XS_CELL_PENDING);
    ctx->bCellOpen = 1;
    ctx->bCellHasContent = 0;
    return 1;
}

// To be called before content is written. The steps depend on their order: outer elements come
// before inner ones, and later steps test flags that earlier ones clear. The first failure returns
// 0 and leaves the remaining flags as they are.
int xmlHitContent(TAG_Tagloom* ctx) {
    const bool pending = (ctx->nModes & XM_PARA_PENDING) != 0;
    // 1. The style sheet and the class of the new paragraph.
    if (!ctx->nContinuing && pending && !(ctx->nState & XS_LISTS_ACTIVE)) {
        if (ctx->bAttributeMode) {
            if (ctx->bExternalCSS && !ctx->bCssStarted && ctx->pCssStream && !xmlInitiateCSSFile(ctx)) return 0;
        } else if (ctx->bExternalCSS) {
            // Text and cell colour both 0 would capture a class with black on black, so the
            // background is set to none first. ParaState is changed too, as the rules and spans
            // are built from it.
            if (ctx->nTextColour == 0 && ctx->nCellColour == 0) {
                ctx->nCellColour = ctx->nBackColour = XML_NO_COLOUR;
                ctx->nState &= ~XS_CELL_COLOUR;
                ctx->ParaState.nTextColour = 0;
                ctx->ParaState.nBackground = XML_NO_COLOUR;
            }
            if (!xmlCaptureState(ctx)) return 0;
        }
    }
    // 2. A position.
    if (ctx->pPos && !xmlGeneratePosition(ctx, 1)) return 0;
    // 3. A pending cell.
    bool cellOpened = false, paraStarted = false;
    if (ctx->nState & XS_CELL_PENDING) {
        if (!xmlOpenPendingCell(ctx)) return 0;
        cellOpened = true;
    }
    // 4. A new block.
    const bool newBlock = (ctx->nState & XS_VALUE_PENDING) || ((ctx->nModes & XM_PARA_PENDING) && !ctx->pPos) ||
                          (ctx->nState & XS_LISTS_ACTIVE) || cellOpened;
    if (newBlock) {
        if (ctx->nState & XS_LISTS_ACTIVE) {
            // Text that is empty or a single space does not by itself start an item; in that case
            // a level or item must be pending.
            if (ctx->pText && ctx->pText[0] && strcmp(ctx->pText, " ") != 0 && (ctx->nModes & XM_PARA_PENDING)) {
                if (!xmlOutputList(ctx, 1)) return 0;
            } else if (ctx->nState & (XS_LEVEL_PENDING | XS_ITEM_PENDING)) {
                if (!xmlOutputList(ctx, 1)) return 0;
            }
        } else if (!ctx->nContinuing && (ctx->nModes & XM_PARA_PENDING || cellOpened || (ctx->nState & XS_VALUE_PENDING))) {
            // The previous paragraph is closed from inside out: modes, font, link, run zone,
            // paragraph, and then its zone if that has ended.
            if (ctx->bParaOpen) {
                if (!xmlResetModesThenFont(ctx)) return 0;
                if (ctx->bInLink) {
                    if (!xmlClearModes(ctx) || !xmlWriteStr(ctx, "</a>\n")) return 0;
                    ctx->bInLink = 0;
                }
                if (!xmlCloseZoneOf(ctx, XZ_RUN) || !xmlEndParagraph(ctx)) return 0;
                if ((ctx->nState & XS_ZONE_ENDED) && xmlInnermostZone(ctx) == XZ_PARA) {
                    if (!xmlClearModes(ctx) || !xmlWriteZoneEnd(ctx, 1)) return 0;
                }
                // Closing the paragraph was all that was wanted here: the pending flag is dropped
                // and no new paragraph, font or mode is written.
                if (ctx->bEmptyParaBreak) {
                    ctx->nModes &= ~XM_PARA_PENDING;
                    return 1;
                }
            }
            if (!xmlWritePendingZone(ctx, ctx->bInTable ? XZ_CELL : XZ_PARA)) return 0;
            if (xmlClassMode(ctx)) {
                if (ctx->pClasses && !xmlStartClass(ctx)) return 0;
                ctx->bParaOpen = 1;
                // A class element stands for the paragraph; the modes and
                // font follow inside it.
                ctx->nModesWritten = 0;
            } else {
                if (!xmlGenerateXMLandCSS(ctx)) return 0;
                ctx->bParaOpen = 1;
                // The new paragraph has none of the modes written inside it, so the count goes
                // back to 0 and the modes step writes them again.
                ctx->nModesWritten = 0;
                paraStarted = true;
            }
        }
        ctx->bCellHasContent = 0;
    }
    bool runZoneOpened = false;
    if (xmlModeZero(ctx)) {
        // 5. Font and colour.
        if (!(ctx->pOptions && ctx->pOptions->bNoFontMarkup) &&
            !fontAndColour(ctx, cellOpened, paraStarted, &runZoneOpened))
            return 0;
        // 6.
        if (!ctx->bContentHit) {
            ctx->bContentHit = 1;
            if (ctx->bInTable) ctx->bRowOpen = 0;
        }
        // 7. Modes.
        if (ctx->nModesWritten <= ctx->nModeTop && !ctx->pszPendingAnchor && !runZoneOpened) {
            if (!xmlCloseZoneOf(ctx, XZ_RUN) || !xmlTurnOnModes(ctx)) return 0;
        }
        // 8. A run zone and the character style's start.
        if (!xmlWritePendingZone(ctx, XZ_RUN)) return 0;
        // Comes after font and modes so that the style's own markup sits innermost. Nothing is
        // left to do if the paragraph tag already carried it.
        if (ctx->bCharStyleStartPending && ctx->pCharStyle) {
            ctx->bCharStyleStartPending = 0;
            ctx->bCharStyleOpen = 1;
            if (ctx->pCharStyle->pszStart && ctx->pCharStyle->nStartLen &&
                !xmlWrite(ctx, ctx->pCharStyle->pszStart, ctx->pCharStyle->nStartLen))
                return 0;
        }
    }
    // 9. A held-back link.
    if (ctx->pszPendingAnchor) {
        // A link must not begin inside modes, font or run zone, so these are closed first. The
        // link zone then starts, the old link ends, the new one opens, and the modes are turned on
        // again within it.
        if (!xmlResetModesThenFont(ctx) || !xmlCloseZoneOf(ctx, XZ_RUN) || !xmlWritePendingZone(ctx, XZ_LINK)) return 0;
        if (ctx->bInLink) {
            if (!xmlWriteStr(ctx, "</a>\n")) return 0;
            ctx->bInLink = 0;
        }
        if (!xmlWriteDelayedAnchor(ctx)) return 0;
        if (xmlModeZero(ctx) && ctx->nModesWritten <= ctx->nModeTop && !xmlTurnOnModes(ctx)) return 0;
    }
    // 10.
    if (!(ctx->nModes & XM_PARA_PENDING) && !xmlWritePendingZone(ctx, XZ_RUN)) return 0;
    // XM_COLOUR_CHANGED is left set, so the colours are examined again at the next content.
    ctx->nModes &= ~(XM_PARA_PENDING | XM_FONT_CHANGED);
    return 1;
}
