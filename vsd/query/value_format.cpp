/*
 * Turns stored values into what a reader sees. Dates go from a day count to seconds and then to
 * local-time text, which is copied into the caller's byte or 16-bit buffer. Lengths come in
 * inches: the unit code picks a factor and a name, the format code picks the decimals and whether
 * the name shows, and visUnit2Str joins the results. The functions share nothing but constant
 * tables.
 */
#include "vsd/query/value_format.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "common/saturate.h"
#include "vsd/data/strings.h"

namespace plancraft {

namespace {

struct UnitRow {
    double factor;
    const char* name;
};
// Indexed by unit code minus 65, so row order matters and a new row needs the 65 to 76 range tests
// widened. Factors are units per inch: 2 inches in unit 70 become 50.8 mm.
const UnitRow kUnits[] = {
    {1.0, "in."},        {0.08333333, "ft."}, {0.08333333, "ft."}, {1.579e-05, "mi."},
    {2.54, "cm."},       {25.4, "mm."},       {0.0254, "m."},      {2.54e-05, "km."},
    {1.0, "in."},        {1.579e-05, "mi."},  {0.02777778, "yd."}, {1.371e-05, "mi."},
};

const char* const kPageSizeTypes[] = {"Same as printer", "Size Page to Fit Drawing", "Standard",       "Custom Page Size",
                                      "Logical",         "Metric (ISO)",             "ANSI Engineering", "ANSI Architectural"};

// The local-time text of a stored date, as ctime gives it ("" when it cannot be had).
void DateText(double days, char out[64]) {
    out[0] = 0;
    const int64_t t = visDateToTime(days);
    time_t tt = time_t(t);
    struct tm local;
    if (!localtime_r(&tt, &local)) return;
    if (!asctime_r(&local, out)) out[0] = 0;
}

}  // namespace

const char* visPageSizeType2Str(uint8_t type) { return type <= 7 ? kPageSizeTypes[type] : "unknown page size type"; }

int64_t visDateToTime(double days) {
    double whole = std::trunc(days);
    double frac = days - whole;
    // The whole part is held to 32 bits so that the product with 86400 fits in 64. For 25569.5
    // days, the half day gives 43200 and the result is 28800.
    int64_t d = docsuite::SaturateCast<int32_t>(whole);
    int64_t f = docsuite::SaturateCast<int64_t>(frac * 1000000000.0 / 11574.0);
    return d * 86400 + f - 2209176000LL;
}

uint64_t visDate2Str(const VISUNIT& date, uint8_t* buffer, int32_t size) {
    if (!buffer || size <= 0) return 0;
    char text[64];
    DateText(date.value, text);
    const uint8_t* src = reinterpret_cast<const uint8_t*>(text);
    size_t n = CopyString(src, src + std::strlen(text), buffer, size_t(size));
    if (n && buffer[n - 1] == '\n') buffer[n - 1] = 0;
    return n;
}

uint64_t visDate2Unicode(double date, uint16_t* buffer, int32_t size) {
    if (!buffer || size <= 0) return 0;
    char text[64];
    DateText(date, text);
    size_t n = 0;
    // Stops one short of size to leave room for the terminator; a size of 1 gives an empty string.
    for (; n + 1 < size_t(size) && text[n]; ++n) buffer[n] = static_cast<unsigned char>(text[n]);
    buffer[n] = 0;
    if (n && buffer[n - 1] == '\n') buffer[n - 1] = 0;
    return n;
}

int32_t double2long(double x) {
    return docsuite::SaturateCast<int32_t>(x >= 0 ? std::trunc(x + 0.5) : std::trunc(x - 0.5));
}

double Unit2Inch(uint8_t unit) { return unit >= 65 && unit <= 76 ? kUnits[unit - 65].factor : 1.0; }

const char* Unit2Name(uint8_t unit) { return unit >= 65 && unit <= 76 ? kUnits[unit - 65].name : ""; }

double visInch2Unit(const VISUNIT& value, char* name, uint64_t size) {
    if (name && size) name[0] = 0;
    const char* unitName = nullptr;
    double v = value.value;
    if (value.unit >= 65 && value.unit <= 76) {
        v *= kUnits[value.unit - 65].factor;
        unitName = kUnits[value.unit - 65].name;
    } else if (value.unit == 63 || value.unit == 64) {
        // Codes 63 and 64 keep the value and are named as inches. Codes outside 63 to 76 also keep
        // it, but leave the name empty.
        unitName = "in.";
    }
    if (unitName && name && size) {
        const uint8_t* src = reinterpret_cast<const uint8_t*>(unitName);
        CopyString(src, src + std::strlen(unitName), reinterpret_cast<uint8_t*>(name), size_t(size));
    }
    return v;
}

int visFrmt2Prec(uint8_t format, char* show) {
    static const int kDecimals[] = {4, 4, 0, 0, 1, 1, 2, 2, 3, 3};
    if (format > 9) return 0;
    // show is written only to clear it, so the caller must set it first. Formats 4 and 5 both give
    // one decimal, and 4 drops the unit name.
    if (format % 2 == 0 && show) *show = 0;
    return kDecimals[format];
}

void visUnit2Str(const VISUNIT& value, uint8_t format, char* buffer, uint64_t size) {
    if (!buffer || size == 0) return;
    char name[128];
    double v = visInch2Unit(value, name, sizeof name);
    char show = 1;
    int decimals = visFrmt2Prec(format, &show);
    if (!show) name[0] = 0;
    // The largest double has 309 digits before the point, so sign, point and four decimals still
    // fit.
    char number[400];
    std::snprintf(number, sizeof number, "%.*f", decimals, v);
    const uint8_t* src = reinterpret_cast<const uint8_t*>(number);
    CopyString(src, src + std::strlen(number), reinterpret_cast<uint8_t*>(buffer), size_t(size));
    if (name[0]) {
        StringAdd(buffer, size_t(size), " ");
        StringAdd(buffer, size_t(size), name);
    }
}

uint32_t visColor2ColorRef(tagVISCOLOR c) {
    // Byte 0 is not used. Bytes 1 to 3 of 0x11, 0x22, 0x33 give 0x332211, with red lowest.
    return uint32_t(c.bytes[1]) | uint32_t(c.bytes[2]) << 8 | uint32_t(c.bytes[3]) << 16;
}

}  // namespace plancraft
