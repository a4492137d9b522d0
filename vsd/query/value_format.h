// Stored values as numbers and text: page size type names, dates, rounding,
// display units with their conversion from inches and precision, colours.
#pragma once
#include <cstdint>

#include "vsd/query/query.h"

namespace plancraft {

struct tagVISCOLOR {
    uint8_t bytes[4];  // bytes 1, 2, 3: red, green, blue
};

const char* visPageSizeType2Str(uint8_t type);
// A stored day count as seconds since 1970 (the 4-hour offset included).
int64_t visDateToTime(double days);
uint64_t visDate2Str(const VISUNIT& date, uint8_t* buffer, int32_t size);
uint64_t visDate2Unicode(double date, uint16_t* buffer, int32_t size);
// Rounded half away from zero, saturated to 32 bits (NaN gives 0).
int32_t double2long(double x);
double Unit2Inch(uint8_t unit);
const char* Unit2Name(uint8_t unit);
double visInch2Unit(const VISUNIT& value, char* name, uint64_t size);
int visFrmt2Prec(uint8_t format, char* show);
void visUnit2Str(const VISUNIT& value, uint8_t format, char* buffer, uint64_t size);
uint32_t visColor2ColorRef(tagVISCOLOR colour);

}  // namespace plancraft
