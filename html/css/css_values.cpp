// Value readers of the style-sheet engine: white space and comments, colours,
// units and font sizes.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "html/operations.h"

// Turns the text of CSS values into numbers: a colour into one packed value, a unit into twips and
// a font size into whole points. The white-space skipper serves the colour reader here and the
// sheet parser. A font size passes through htmScaledNumber, which multiplies the leading number by
// the factor of the unit behind it. The functions keep no changing state and need text that ends
// in NUL. An unknown colour or unit is not reported: it gives 0, which for a colour equals black.
const uint8_t* HTM_EatWhiteSpace(const uint8_t* p) {
    for (;;) {
        while (*p == ' ' || (*p >= 0x09 && *p <= 0x0D)) ++p;
        if (p[0] == '/' && p[1] == '*') {
            // The '*' of the opening counts: "/*/" is a whole comment.
            const uint8_t* q = p + 1;
            while (*q && !(q[0] == '*' && q[1] == '/')) ++q;
            // A comment that is never closed leaves q on the NUL, so the result points at the end
            // of the text and not beyond it.
            p = *q ? q + 2 : q;
            continue;
        }
        return p;
    }
}

namespace {

// The NUL also gives -1, which stops the digit count at the end of the string.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Red is the lowest byte: 255, 128, 0 packs to 0x0080FF.
uint64_t rgb(uint32_t r, uint32_t g, uint32_t b) { return uint64_t(r) | uint64_t(g) << 8 | uint64_t(b) << 16; }

}  // namespace

uint64_t HTM_SetColorValue(const char* text) {
    if (!text) return 0;
    if (text[0] == '#') {
        const char* h = text + 1;
        size_t n = 0;
        while (n < 6 && hexDigit(h[n]) >= 0) ++n;
        // Digits after the sixth are not looked at.
        if (n >= 6) return rgb(uint32_t(hexDigit(h[0]) * 16 + hexDigit(h[1])), uint32_t(hexDigit(h[2]) * 16 + hexDigit(h[3])),
                               uint32_t(hexDigit(h[4]) * 16 + hexDigit(h[5])));
        // With three to five digits the first three count, each doubled: "#f80" gives 15 * 17 =
        // 255, 8 * 17 = 136 and 0.
        if (n >= 3) return rgb(uint32_t(hexDigit(h[0]) * 17), uint32_t(hexDigit(h[1]) * 17), uint32_t(hexDigit(h[2]) * 17));
        return 0;  // another number of digits: black
    }
    if (strncmp(text, "rgb", 3) == 0) {
        const char* p = strchr(text, '(');
        if (!p) return 0;
        p = reinterpret_cast<const char*>(HTM_EatWhiteSpace(reinterpret_cast<const uint8_t*>(p + 1)));
        // One '%' in the rest of the text makes all three components percentages.
        bool percent = strchr(p, '%') != nullptr;
        uint32_t c[3] = {0, 0, 0};
        for (int i = 0; i < 3; ++i) {
            long v = strtol(p, nullptr, 10);
            // The division truncates: 50% gives 50 * 255 / 100 = 127.
            if (percent)
                c[i] = v < 0 ? 0 : v > 100 ? 255 : uint32_t(v * 255 / 100);
            else
                c[i] = v < 0 || v > 255 ? 255 : uint32_t(v);
            // Components missing after the last comma keep their initial 0.
            const char* comma = strchr(p, ',');
            if (!comma) break;
            p = reinterpret_cast<const char*>(HTM_EatWhiteSpace(reinterpret_cast<const uint8_t*>(comma + 1)));
        }
        return rgb(c[0], c[1], c[2]);
    }
    static const struct {
        const char* name;
        uint32_t r, g, b;
    } names[] = {{"aqua", 0, 255, 255},    {"black", 0, 0, 0},       {"blue", 0, 0, 255},     {"fuchsia", 255, 0, 255},
                 {"gray", 128, 128, 128},  {"green", 0, 128, 0},     {"lime", 0, 255, 0},     {"maroon", 128, 0, 0},
                 {"navy", 0, 0, 128},      {"olive", 128, 128, 0},   {"purple", 128, 0, 128}, {"red", 255, 0, 0},
                 {"silver", 192, 192, 192}, {"teal", 0, 128, 128},   {"white", 255, 255, 255}, {"yellow", 255, 255, 0}};
    for (const auto& n : names)
        if (strcmp(text, n.name) == 0) return rgb(n.r, n.g, n.b);
    return 0;
}

// Returns the factor of the unit, not the length. A twip is 1/20 point, so an inch has 1440, and a
// centimetre 1440 / 2.54, rounded to 567. The unit must be all that follows the number: "12pt" and
// "12 pt" both give 20, a bare "12" gives 0.
int32_t HTM_SetTwipsPerUnit(const char* text) {
    if (!text) return 0;
    const char* p = text;
    while ((*p >= '0' && *p <= '9') || *p == ' ' || *p == '+' || *p == '-' || *p == '.') ++p;
    if (!*p) return 0;
    if (strcmp(p, "in") == 0) return 1440;
    if (strcmp(p, "cm") == 0) return 567;
    if (strcmp(p, "mm") == 0) return 57;
    if (strcmp(p, "pc") == 0) return 240;
    if (strcmp(p, "pt") == 0) return 20;
    return 0;
}

// A number times its unit's twips, divided, truncated and saturated.
int32_t htmScaledNumber(const char* text, int32_t divisor) {
    double v = strtod(text, nullptr) * HTM_SetTwipsPerUnit(text) / divisor;
    // NaN fails both range tests below, and converting it to an integer is undefined, so it has to
    // be caught first.
    if (!std::isfinite(v)) return 0;
    if (v > 2147483647.0) return INT32_MAX;
    if (v < -2147483648.0) return INT32_MIN;
    return int32_t(v);
}

// Dividing by 20 turns twips into points: "1in" gives 1 * 1440 / 20 = 72. Null and negative sizes
// give 0.
uint32_t HTM_SetFontSize(const char* text) {
    int32_t v = text ? htmScaledNumber(text, 20) : 0;
    return v < 0 ? 0 : uint32_t(v);
}
