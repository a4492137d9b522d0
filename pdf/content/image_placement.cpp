// Placing an image on a rotated page. The picture itself is turned by the
// TIFF Orientation field, so the unit square it fills is given an
// axis-aligned matrix computed from the CTM, the page rotation and the page
// box; afterwards the CTM's own matrix is sent again.
#include "pdf/content/image_placement.h"

#include <cmath>

#include "pdf/content/matrix.h"
#include "pdf/content/object_queue.h"
#include "pdf/content/operators.h"
#include "pdf/context.h"
#include "pdf/syntax/lexer.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

double Radians(double degrees) { return degrees * kPi / 180.0; }

}  // namespace

int PDFPlaceRotatedImage(PDFContext* ctx, bool isDo, TransformRecord* saved) {
    *saved = ctx->gstate.tmCTM;
    const TransformRecord& ctm = ctx->gstate.tmCTM;

    if (ctx->textRun.strPendingText.nLength > 0) {
        int r = GFPDFOutputTextObj(ctx);
        if (r == 0 && isDo) return 0;
        ctx->textRun.dRunX = -1.0;
        ctx->textRun.dRunY = -1.0;
    }

    const double T = ctx->nUnitsPerPoint;
    TransformRecord S;
    PDFHostMatrix(ctx, &S, T * 0.001, 0, 0, T * 0.001, 0, 0);

    const double alpha = ctm.dRotation;
    const double phi = Radians(CPDFNormalizeAngle(-alpha));
    TransformRecord R, X;
    PDFHostMatrix(ctx, &R, CPDFRound2(std::cos(phi)), CPDFRound2(std::sin(phi)), -CPDFRound2(std::sin(phi)),
                  CPDFRound2(std::cos(phi)), 0, 0);
    XPDFConcatMatrix(ctx, &X, &R, &ctm);
    const double a1 = X.m[0][0], d1 = X.m[1][1];
    const double W = ctx->rcCropCur[2], H = ctx->rcCropCur[3];
    const double k = H != 0 ? W / H : 1.0;
    const double A = k * a1, D = k * d1;

    const int32_t rho = ctx->nRotation;
    const double e = ctm.m[2][0], f = ctm.m[2][1];
    const double cr = std::cos(Radians(rho)), sr = std::sin(Radians(rho));
    double x = e * cr - f * sr;
    double y = e * sr + f * cr;

    double m[4] = {0, 0, 0, 0};  // a, d of the placement; M stays zero for other rotations
    if (rho == 270) {
        x = k * x;
        y = H + std::fabs(y) - k * std::fabs(y) + y;
        if (alpha == 0) y -= A;
        else if (alpha == 180) x -= D;
        else if (alpha == 270) { y -= A; x -= D; }
        m[0] = D;
        m[3] = A;
    } else if (rho == 180) {
        x += W;
        y += H;
        if (alpha == 90) y -= d1;
        else if (alpha == 270) x -= a1;
        else if (isDo) {
            if (alpha != 180) { x -= W; y -= H; }
        } else if (alpha == 180) {
            y -= d1;
            x -= a1;
        }
        m[0] = a1;
        m[3] = d1;
    } else if (rho == 90) {
        x = k * x + k * H;
        y = H - k * (W - y);
        if (alpha == 90) { y -= A; x -= D; }
        else if (alpha == 180) y -= A;
        else if (alpha == 0) x -= D;
        m[0] = D;
        m[3] = A;
    } else {
        x = y = 0;
    }

    TransformRecord M, placement;
    PDFHostMatrix(ctx, &M, m[0], 0, 0, m[3], x * T, y * T);
    XPDFConcatMatrix(ctx, &placement, &S, &M);
    return PDFQueueMatrix(ctx, placement);
}

int PDFEndRotatedImage(PDFContext* ctx, const TransformRecord& saved) {
    ctx->gstate.tmCTM = saved;
    return PDFQueueCTM(ctx);
}
