#include "pdf/content/matrix.h"

#include <cmath>
#include <cstring>

#include "pdf/content/object_queue.h"
#include "pdf/context.h"
#include "pdf/syntax/lexer.h"

namespace {

// Radians to whole degrees, then into 0..360.
double Deg(double radians) { return CPDFNormalizeAngle(std::floor(radians * 180.0 / M_PI + 0.5)); }

int32_t TruncI32(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// The mirror and 180-degree rules shared by several cases.
void MirrorRules(TransformRecord* a, double ma, double md) {
    if (ma * md < 0) a->nMirror = ma < 0 ? 1 : 2;
    if (ma < 0 && md < 0) a->dRotation = 180;
}

}  // namespace

void PDFIdentity(PDFContext* ctx, TransformRecord* m) {
    memset(m, 0, sizeof(*m));
    _GFTPgfifServices* t = ctx->pObjServices;
    if (t != nullptr && t->GFmatrixIdentity != nullptr) {
        t->GFmatrixIdentity(m);
    } else {
        m->m[0][0] = m->m[1][1] = m->m[2][2] = 1.0;
    }
    m->dScaleX = m->dScaleY = 1.0;
}

void PDFHostMatrix(PDFContext* ctx, TransformRecord* m, double a, double b, double c, double d, double e,
                   double f) {
    PDFIdentity(ctx, m);
    _GFTPgfifServices* t = ctx->pObjServices;
    if (t != nullptr && t->GFmatrixSet != nullptr) {
        t->GFmatrixSet(m, a, b, c, d, e, f);
    } else {
        XPDFSetMatrix(ctx, m, a, b, c, d, e, f);
    }
    m->dScaleX = m->dScaleY = 1.0;
}

void XPDFSetMatrix(PDFContext*, TransformRecord* r, double a, double b, double c, double d, double e, double f) {
    r->m[0][0] = a; r->m[0][1] = b; r->m[0][2] = 0;
    r->m[1][0] = c; r->m[1][1] = d; r->m[1][2] = 0;
    r->m[2][0] = e; r->m[2][1] = f; r->m[2][2] = 1;
}

int XPDFConcatMatrix(PDFContext*, TransformRecord* r, const TransformRecord* a, const TransformRecord* b) {
    double prod[3][2];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j)
            prod[i][j] = a->m[i][0] * b->m[0][j] + a->m[i][1] * b->m[1][j] + a->m[i][2] * b->m[2][j];
    double sx = a->dScaleX * b->dScaleX, sy = a->dScaleY * b->dScaleY;
    uint32_t mirror = a->nMirror ^ b->nMirror;
    double skx = CPDFNormalizeAngle(a->dSkewX + b->dSkewX);
    double sky = CPDFNormalizeAngle(a->dSkewY + b->dSkewY);
    double rot = CPDFNormalizeAngle(a->dRotation + b->dRotation);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j) r->m[i][j] = prod[i][j];
    r->nHeader = 128;
    r->dScaleX = sx;
    r->dScaleY = sy;
    r->nMirror = mirror;
    r->dSkewX = skx;
    r->dSkewY = sky;
    r->dRotation = rot;
    return 1;
}

int GFPDFExtractTransformInfo(PDFContext* ctx, TransformRecord* r, TransformRecord* A, const TransformRecord* B) {
    const double a = A->m[0][0], b = A->m[0][1], c = A->m[1][0], d = A->m[1][1], e = A->m[2][0], f = A->m[2][1];
    double r1 = std::floor((std::fabs(c / a) * 10000 + 0.5) / 10000);
    double r2 = std::floor((std::fabs(b / d) * 10000 + 0.5) / 10000);
    if (b == 0 && c == 0) {
        A->dScaleX = std::fabs(a);
        A->dScaleY = std::fabs(d);
        MirrorRules(A, a, d);
    } else if (a == 0 && d == 0) {
        if (b > 0) {
            A->dRotation = 90; A->dScaleY = b; A->dScaleX = -c;
        } else {
            A->dRotation = 270; A->dScaleY = -b; A->dScaleX = c;
        }
    } else if (a == 1 && d == 1 && e == 0 && f == 0 && c * b > 0) {
        A->dSkewX = Deg(std::atan(b));
        A->dSkewY = Deg(std::atan(c));
    } else if (e == 0 && f == 0 && c * b < 0 && b * b + a * a == 1) {
        A->dRotation = Deg(std::acos(a));
    } else if (r1 == r2 && r1 != 0 && std::isfinite(r1)) {
        double th = std::atan(std::floor((b / d) * 10000 + 0.5) / 10000);
        A->dRotation = Deg(th);
        if (a != 0) {
            A->dScaleX = a / std::cos(th); A->dScaleY = d / std::cos(th);
        } else {
            A->dScaleX = -c / std::sin(th); A->dScaleY = b / std::sin(th);
        }
        MirrorRules(A, a, d);
    } else if (a > 1 && d > 1) {
        A->dSkewY = Deg(std::atan(c / a));
        A->dSkewX = Deg(std::atan(b / d));
        A->dScaleX = a; A->dScaleY = d;
        MirrorRules(A, a, d);
    } else if (std::fabs(b) == std::fabs(c) && std::fabs(c * b) > 1 && (d == 0 || a == 0) && a != d) {
        A->dScaleX = std::fabs(b); A->dScaleY = std::fabs(c);
        A->dSkewX = Deg(std::atan(a)); A->dSkewY = Deg(std::atan(d));
        if (b > 0 && c < 0) A->dRotation = 90;
        if (b < 0 && c > 0) A->dRotation = 270;
    } else {
        double s = b + c, th, u, v;
        if (s != 0) {
            th = std::atan((a - d) / s);
            A->dRotation = Deg(th);
        } else {
            // The angle of the rotation that is set.
            th = M_PI / 2;
            A->dRotation = 90;
        }
        if (th == 0) {
            u = c; v = b;
        } else {
            u = (a - std::cos(th)) / std::sin(th);
            v = (std::cos(th) - d) / std::sin(th);
        }
        A->dSkewY = Deg(std::atan(u));
        A->dSkewX = Deg(std::atan(v));
    }
    XPDFConcatMatrix(ctx, r, A, B);
    r->nRoundE = TruncI32(std::floor(e + 0.5));
    r->nRoundF = TruncI32(std::floor(f + 0.5));
    return 1;
}

void XPDFTransformPoint(PDFContext*, double p[2], const TransformRecord* m) {
    double x = p[0] * m->m[0][0] + p[1] * m->m[1][0] + m->m[2][0] + 0.5;
    double y = p[0] * m->m[0][1] + p[1] * m->m[1][1] + m->m[2][1];
    p[0] = TruncI32(x);
    p[1] = TruncI32(y);
}

void XPDFExtractMatrixInfo(PDFContext*, const TransformRecord* mt, double* sx, double* sy, int32_t* mirror) {
    const double a = mt->m[0][0], b = mt->m[0][1], c = mt->m[1][0], d = mt->m[1][1];
    if (b == 0 && c == 0) {
        *sx = std::fabs(a); *sy = std::fabs(d);
        if (a * d < 0 && mirror) *mirror = a < 0 ? 1 : 2;
        return;
    }
    if (a == 0 && d == 0) {
        *sx = std::fabs(c); *sy = std::fabs(b);
        return;
    }
    double r1 = std::floor((std::fabs(c / a) * 10000 + 0.5) / 10000);
    double r2 = std::floor((std::fabs(b / d) * 10000 + 0.5) / 10000);
    if (r1 != r2 || !std::isfinite(r1) || !std::isfinite(r2)) {
        if (a > 1 && d > 1) {
            *sx = a; *sy = d;
        } else if (std::fabs(b) == std::fabs(c) && std::fabs(c * b) > 1 && (d == 0 || a == 0) && a != d) {
            *sx = std::fabs(c); *sy = std::fabs(b);
        } else {
            *sx = *sy = 1;
        }
        return;
    }
    // A turned matrix: the scales are the lengths of the text space's unit
    // steps along and across the baseline, whatever way the baseline points
    // (an advance is measured along it, never against it).
    *sx = std::hypot(a, b);
    *sy = std::hypot(c, d);
    if (a * d < 0 && mirror) *mirror = a < 0 ? 1 : 2;
}

int PDFQueueCTM(PDFContext* ctx) {
    // CTM x page matrix: a point goes through the CTM first, then is turned
    // with the page. The CTM's translation is turned as well, so that text
    // moved by cm or a form's /Matrix lands where the page turn puts it.
    const TransformRecord& ctm = ctx->gstate.tmCTM;
    const TransformRecord& turn = ctx->mtxPageRotation;
    double k = ctx->nUnitsPerPoint;
    const double e = ctm.m[2][0] * k, f = ctm.m[2][1] * k;
    TransformRecord l, out;
    PDFHostMatrix(ctx, &l, ctm.m[0][0], ctm.m[0][1], ctm.m[1][0], ctm.m[1][1], 0, 0);
    out = ctx->mtxPage;
    XPDFConcatMatrix(ctx, &out, &l, &ctx->mtxPage);
    out.m[2][0] += e * turn.m[0][0] + f * turn.m[1][0];
    out.m[2][1] += e * turn.m[0][1] + f * turn.m[1][1];
    return PDFQueueMatrix(ctx, out);
}
