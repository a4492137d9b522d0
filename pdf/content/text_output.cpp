// Text runs towards the host: where a run starts and breaks, the text
// attributes that go before it, the visibility test, and the text objects.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "common/saturate.h"
#include "pdf/content/object_queue.h"
#include "pdf/content/operators.h"
#include "pdf/content/resources.h"
#include "pdf/content/text_output.h"
#include "pdf/context.h"
#include "pdf/fonts/font_util.h"

// Turns shown strings into queued text objects for the host, with text attributes queued ahead of
// the text they govern. Characters collect in strPendingText of ctx->textRun as one run.
// XPDFTextOutput decides whether the next piece joins that run or, through GFPDFOutputTextObj,
// sends it off and starts another, and XPDFUpdateState sends it off whenever the attributes
// change. Run positions stay in text space, before tmCTM, which is applied here only to find the
// baseline angle and to test a position against the page or form box. A result of 0 means failure,
// while PDF_NOT_FOUND only means there was nothing to queue or show.
double PDFGapFactor(double effectiveSize) {
    if (effectiveSize > 60) return 0.2;
    if (effectiveSize > 40) return 0.3;
    if (effectiveSize > 20) return 0.4;
    return 0.5;
}

int PDFQueuePendingRun(PDFContext* ctx) {
    PDFTextRunState& t = ctx->textRun;
    if (t.strPendingText.nLength <= 0) return PDF_NOT_FOUND;
    // The end defaults to the start, so a run without a recorded end has no extent. Visibility
    // comes from the run's own flag, since nRenderMode may have changed after its text was
    // collected.
    PDFTextPlace at{t.dRunX, t.dRunY, t.dRunX, t.dRunY, t.bRunInvisible ? GF_TEXT_INVISIBLE : GF_TEXT_DRAWN};
    if (t.bRunEnded) {
        at.endX = t.dRunEndX;
        at.endY = t.dRunEndY;
    }
    if (PDFQueueText(ctx, at, reinterpret_cast<const uint8_t*>(t.strPendingText.pBase), t.strPendingText.nLength,
                     t.nRunCharSet) == 0)
        return 0;
    // Emptied only once queued: after a failure the text is still pending. The buffer at pBase is
    // kept for the next run.
    t.strPendingText.nLength = 0;
    t.strPendingText.pData = t.strPendingText.pBase;
    t.bRunEnded = 0;
    return PDF_QUEUED;
}

// The run start moves to the current text position even when nothing was pending, so callers also
// use this to place a new run.
int GFPDFOutputTextObj(PDFContext* ctx) {
    PDFTextRunState& t = ctx->textRun;
    const int result = PDFQueuePendingRun(ctx);
    if (result == 0) return 0;
    t.bFontChanged = t.bCharsetChanged = 0;
    t.dRunX = t.dTextX;
    // On an unchanged baseline the run start keeps its height (a raised or
    // lowered piece stays on its line), unless no run start is known.
    const bool sameLine = t.dTextY == t.dPrevTextY && t.dTextScaleY == t.dPrevTextScaleY;
    if (!sameLine || t.dRunY == -1.0) t.dRunY = t.dTextY + t.dRise * t.dTextScaleY;
    // Remembered for GFPDFOutputSpaceTextObj, which may be called after dRunX and dRunY have moved
    // on.
    t.dLastRunX = t.dRunX;
    t.dLastRunY = t.dRunY;
    return result;
}

// Queues one blank of zero extent at the start last set by GFPDFOutputTextObj. If that start was
// taken for the word after a gap, the blank and the word share one position. The pending run is
// left alone, so the current render mode decides visibility.
int GFPDFOutputSpaceTextObj(PDFContext* ctx) {
    static const uint8_t kBlank[2] = {0x00, 0x20};
    const PDFTextRunState& t = ctx->textRun;
    const PDFTextPlace at{t.dLastRunX, t.dLastRunY, t.dLastRunX, t.dLastRunY,
                          t.nRenderMode == 3 ? GF_TEXT_INVISIBLE : GF_TEXT_DRAWN};
    return PDFQueueText(ctx, at, kBlank, 2, PDF_CS_UTF16);
}

int XPDFTextOutput(PDFContext* ctx) {
    PDFTextRunState& t = ctx->textRun;
    const PDFFontRecord& f = ctx->fonts.curFont;
    double size = t.dFontSize, sx = t.dTextScaleX, sy = t.dTextScaleY, th = t.dHorizScale;
    double factor = PDFGapFactor(size * sx * th);
    double adv = f.dSpaceWidth * size * f.dScaleX + t.dCharSpacing + t.dWordSpacing;
    // After a change of size the expected space is the mean of the old and new ones: 4 and 8 units
    // without extra spacing give 6. A previous size of 0 means there is none to average with.
    if (t.dPrevFontSize != 0 && t.dPrevFontSize != size)
        adv = (f.dSpaceWidth * size * f.dScaleX + t.dPrevFontSize * t.dPrevSpaceWidth * t.dPrevScaleX + t.dCharSpacing +
               t.dWordSpacing) * 0.5;
    // A baseline shift of a quarter of the ascent or more starts a new run. Rise is not part of
    // dTextY, so raised text does not count as a new line.
    double lineThreshold = std::fabs(f.nAscent * f.dScaleY * sy * size) * 0.25;
    bool brk = std::fabs(t.dTextY - t.dPrevTextY) >= lineThreshold;
    if (!brk) {
        double gap = factor * adv * sx * th;
        // Text that may join pending text (the last letter of a
        // letter-spaced string) is measured from where that text ends: the
        // spacing after its last glyph is a gap the producer may set anew.
        const double from = t.strPendingText.nLength > 0 && t.bRunEnded ? t.dRunEndX : t.dPrevTextX;
        // At size 10 with a 4 unit space and unit scales, gap is 0.5 x 4 = 2. If the text before
        // ended at 108, a piece starting below 106 or from 114 on breaks the run, and anything
        // between joins it.
        brk = (from - gap > t.dTextX) || (t.dTextX >= from + 3 * gap) || t.bFontChanged || t.bCharsetChanged;
    }
    if (brk) {
        int r = GFPDFOutputTextObj(ctx);
        if (r == 0) return 0;
        // Updated only after GFPDFOutputTextObj, which compares dTextY with the previous value to
        // see whether the baseline moved. Set earlier, a new line would keep the old run's height.
        t.dPrevTextX = t.dTextX;
        t.dPrevTextY = t.dTextY;
        return r;
    }
    // Text still pending (the last letter of a letter-spaced string) keeps
    // the start it was placed at: the text that joins it follows it in the
    // same run.
    if (t.strPendingText.nLength <= 0) {
        t.dRunX = t.dTextX;
        t.dRunY = t.dTextY + t.dRise * sy;
    }
    t.nRunCharSet = f.nFontCharSet;
    t.dPrevTextX = t.dTextX;
    t.dPrevTextY = t.dTextY;
    return 1;
}

// The first face in table order found in the name wins, and a name that holds none gives Times.
// The result is a static string that the caller must not free.
const char* PDFMapFaceName(const char* baseFont) {
    static const char* const kFaces[] = {"Courier", "Lucida", "Helvetica", "Times", "Symbol", "Arial"};
    for (const char* face : kFaces)
        if (PDFContains(baseFont, face)) return face;
    return "Times";
}

// Gives the amount by which XPDFUpdateState narrows the character width. The divisions are
// whole-number ones: size 24 gives 24 / 6 = 4 when styled and 24 / 8 = 3 when plain. The
// saturating cast keeps huge sizes within int.
int PDFSizeCorrection(double s, bool styled) {
    int n = docsuite::SaturateCast<int>(s);
    if (s < 5) return styled ? 0 : 2;
    if (s < 12) return 1;
    if (s < 20) return styled ? 2 : 1;
    if (s < 40) return styled ? n / 6 : n / 8;
    if (s < 60) return styled ? n / 5 : n / 6;
    return styled ? n / 4 : n / 5;
}

double PDFBaselineAngle(PDFContext* ctx) {
    // The text's advance in user space (backwards for a negative size),
    // then through the transformation matrix.
    const PDFTextRunState& t = ctx->textRun;
    const double sign = t.bSizeFlipped ? -1.0 : 1.0;
    const double ux = t.dTmA * sign, uy = t.dTmB * sign;
    const TransformRecord& m = ctx->gstate.tmCTM;
    // Only the 2 x 2 part is used, since translation does not change a direction. An advance of
    // (1, 0) under the matrix 0 1 -1 0 becomes (0, 1), which is 90 degrees.
    const double dx = ux * m.m[0][0] + uy * m.m[1][0], dy = ux * m.m[0][1] + uy * m.m[1][1];
    if (dx == 0 && dy == 0) return ctx->gstate.tmText.dRotation;
    // Handled apart from atan2, which would give -180 for a negative zero dy with a negative dx.
    if (dy == 0) return dx > 0 ? 0 : 180;
    return std::atan2(dy, dx) * 180.0 / M_PI;
}

// Compares the current font, size, angle and fill colour with the cached attributes and queues a
// new attribute object only on a difference. Returns 1 when nothing changed, and 0 without a cache
// or on failure.
int XPDFUpdateState(PDFContext* ctx) {
    PDFTextRunState& t = ctx->textRun;
    PDFFontRecord& f = ctx->fonts.curFont;
    GFtextAttPayload* cache = t.pTextAttrCache;
    if (cache == nullptr) return 0;
    const TransformRecord& tm = ctx->gstate.tmText;
    const char* base = f.szBaseFont;
    // The facts of a name are worked out once while it stays among the last few.
    constexpr uint32_t kBold = 1, kBlack = 2, kItalic = 4, kGill = 8, kSymbol = 16, kKnown = 32;
    static_assert(sizeof t.aFacts[0].szOf == PDF_NAME_LEN && sizeof t.aFacts[0].szFace == PDF_NAME_LEN);
    constexpr uint32_t kEntries = sizeof t.aFacts / sizeof t.aFacts[0];
    // An entry counts only once kKnown is set, so an unused one cannot match an empty font name.
    // When no entry matches, the slots are overwritten in turn.
    PDFTextRunState::NameFacts* known = nullptr;
    for (auto& e : t.aFacts)
        if ((e.nBits & kKnown) && std::strncmp(e.szOf, base, PDF_NAME_LEN) == 0) known = &e;
    if (known == nullptr) {
        known = &t.aFacts[t.nFactsNext % kEntries];
        t.nFactsNext = (t.nFactsNext + 1) % kEntries;
        PDFCopyName(known->szOf, base, PDF_NAME_LEN);
        PDFCopyName(known->szFace, PDFMapFaceName(base), PDF_NAME_LEN);
        known->nBits = kKnown | (PDFContains(base, "Bold") ? kBold : 0) | (PDFContains(base, "Black") ? kBlack : 0) |
                       (PDFContains(base, "Italic") || PDFContains(base, "Oblique") ? kItalic : 0) |
                       (PDFContains(base, "GillSans") ? kGill : 0) |
                       (PDFContains(known->szFace, "Symbol") ? kSymbol : 0);
    }
    const uint32_t facts = known->nBits;
    PDFCopyName(f.szFaceName, known->szFace, PDF_NAME_LEN);
    double s = std::fmin(t.dFontSize * std::fabs(tm.dScaleX), t.dFontSize * std::fabs(tm.dScaleY));
    bool styled = (facts & (kBold | kItalic)) != 0;
    int e = PDFSizeCorrection(s, styled);
    if (facts & kGill) e = static_cast<int>(e * 1.6);
    double T = ctx->nUnitsPerPoint > 0 ? ctx->nUnitsPerPoint : 20;
    double w = f.dAvgWidth * f.dScaleX;
    int32_t H = docsuite::SaturateCast<int32_t>(std::fabs(s * T));
    int e2 = w > 0.55 ? e + 2 : e;
    // With w 0.5, size 10, T 20, full horizontal scale and e2 of 1, this is 0.95 x (100 - 18) =
    // 77.9 before the cast. Wider faces, with w above 0.55, are narrowed by two more steps.
    uint32_t W = docsuite::SaturateCast<uint32_t>(0.95 * std::fabs(w * s * t.dHorizScale * T - 0.9 * T * e2));
    // Tenths of a degree, but always whole degrees because the cast comes before the factor: 90
    // becomes 900.
    int32_t esc = 10 * docsuite::SaturateCast<int32_t>(CPDFNormalizeAngle(ctx->nRotation + PDFBaselineAngle(ctx)));
    bool bold = (facts & kBold) != 0, black = (facts & kBlack) != 0;
    bool italic = (facts & kItalic) != 0;
    const PDFColour& fill = ctx->gstate.clrFill;
    uint32_t faceCharSet = (facts & kSymbol) ? 3 : 0;
    bool changed = false;
    // A height of 10000 or a missing font record marks a cache not yet filled, so every field is
    // written and the attributes are queued without comparison.
    if (cache->nHeight == 10000 || cache->pFont == nullptr) {
        if (cache->pFont == nullptr) {
            cache->pFont = static_cast<TextFontRecord*>(PDFCalloc(ctx, 1, sizeof(TextFontRecord)));
            if (cache->pFont == nullptr) return 0;
        }
        TextFontRecord& r = *cache->pFont;
        r.bBold = bold || black;
        if (black && !bold) r.lfFull.lfWeight = 900;
        r.bItalic = italic;
        r.nFamily = 1;
        r.nPitch = 2;
        PDFCopyName(r.szFaceName, f.szFaceName, sizeof r.szFaceName);
        r.nCharSet = faceCharSet;
        cache->nHeight = H;
        cache->nWidth = W;
        cache->nEscapement = esc;
        cache->nHorzAlign = 1;
        cache->nVertAlign = 4;
        if (fill.nModel == 3) cache->color = _GFTPcolor{0, 0, 0, 0};
        else cache->color = _GFTPcolor{static_cast<uint8_t>(fill.nRed), static_cast<uint8_t>(fill.nGreen),
                                       static_cast<uint8_t>(fill.nBlue), 0};
        changed = true;
    } else {
        TextFontRecord& r = *cache->pFont;
        if (cache->nHeight != H || cache->nWidth != W) {
            cache->nHeight = H;
            cache->nWidth = W;
            changed = true;
        }
        if (cache->nEscapement != esc) {
            cache->nEscapement = esc;
            changed = true;
        }
        if (std::strncmp(r.szFaceName, f.szFaceName, sizeof r.szFaceName - 1) != 0) {
            PDFCopyName(r.szFaceName, f.szFaceName, sizeof r.szFaceName);
            r.nCharSet = faceCharSet;
            changed = true;
        }
        uint32_t newBold = r.bBold;
        if (bold) newBold = 1;
        else if (black && !r.bBold) {
            newBold = 1;
            r.lfFull.lfWeight = 900;
        } else if (!black) newBold = 0;
        if (newBold != r.bBold) {
            r.bBold = newBold;
            changed = true;
        }
        if (r.bItalic != static_cast<uint32_t>(italic)) {
            r.bItalic = italic;
            changed = true;
        }
        uint8_t red = static_cast<uint8_t>(fill.nRed), green = static_cast<uint8_t>(fill.nGreen),
                blue = static_cast<uint8_t>(fill.nBlue);
        if (red != cache->color.r || green != cache->color.g || blue != cache->color.b) {
            if (fill.nModel != 3) {
                cache->color = _GFTPcolor{red, green, blue, 0};
                changed = true;
            } else if (red != 0 || green != 0 || blue != 0) {
                cache->color = _GFTPcolor{0, 0, 0, 0};
                changed = true;
            }
        }
    }
    if (!changed) return 1;
    // The pending run was collected under the old attributes, so it must enter the queue before
    // the new ones.
    if (GFPDFOutputTextObj(ctx) == 0) return 0;
    return PDFQueueTextAtt(ctx, *cache);
}

// Tests only the point where the text starts, so text that begins inside the box and runs out of
// it is kept. With no operand and no pending text the answer is PDF_NOT_FOUND as well.
int XPDFTjValidate(PDFContext* ctx) {
    PDFTextRunState& t = ctx->textRun;
    const PDFContentState& cs = ctx->content;
    // Stays all zero in any other scope or without a current form, and such a box sets no limit.
    double box[4] = {0, 0, 0, 0};
    if (cs.nResScope == 1) {
        for (int i = 0; i < 4; ++i) box[i] = ctx->rcMediaCur[i];
    } else if (cs.nResScope == 2) {
        if (const PDFFormEntry* form = PDFCurrentForm(ctx))
            for (int i = 0; i < 4; ++i) box[i] = form->rcBBox[i];
    }
    const TransformRecord& m = ctx->gstate.tmCTM;
    // Works in thousandths, hence the factor 1000 on the translation, then cuts to whole points. A
    // start at 216.8 becomes 216, left of a box edge at 216.8, and passes through the slack.
    double x = std::trunc(t.dTextX * 1000), y = std::trunc(t.dTextY * 1000);
    double px = x * m.m[0][0] + y * m.m[1][0] + m.m[2][0] * 1000;
    double py = x * m.m[0][1] + y * m.m[1][1] + m.m[2][1] * 1000;
    px = std::trunc(px * 0.001);
    py = std::trunc(py * 0.001);
    bool something = ctx->content.strOperand.nLength > 0 || t.strPendingText.nLength > 0;
    bool zero = box[0] == 0 && box[1] == 0 && box[2] == 0 && box[3] == 0;
    // Box corners may come in either order.
    double x0 = std::fmin(box[0], box[2]), x1 = std::fmax(box[0], box[2]);
    double y0 = std::fmin(box[1], box[3]), y1 = std::fmax(box[1], box[3]);
    // Both the point and the box are whole points: a point of slack keeps
    // text that starts on the box's edge.
    constexpr double kSlack = 1;
    if (something && (zero || (px >= x0 - kSlack && px <= x1 + kSlack && py >= y0 - kSlack && py <= y1 + kSlack)))
        return 1;
    // Marks the run start as unknown, so that GFPDFOutputTextObj works out the height afresh even
    // on an unchanged baseline.
    t.dRunX = t.dRunY = -1.0;
    return PDF_NOT_FOUND;
}
