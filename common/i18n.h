// Counted strings and character-set identifiers shared by the converters, the
// export driver, the readers and the general services.
#pragma once
#include <cstddef>
#include <cstdint>

extern "C" {

// A string with its length in bytes; the character set travels beside it.
// As the output of a conversion service a null pcString asks for the length
// needed (two-call protocol); otherwise nLength is the block's capacity on the
// way in and the bytes produced on the way out.
struct tag_RQ_I18NSTR {
    char* pcString;
    int32_t nLength;
    uint32_t nReserved;
};
static_assert(sizeof(tag_RQ_I18NSTR) == 16);
static_assert(offsetof(tag_RQ_I18NSTR, nLength) == 8);

typedef uint32_t tagRQCharSet;

}  // extern "C"

// Character-set identifiers with a meaning of their own.
constexpr tagRQCharSet RQCS_DEFAULT = 0;     // the services' default output set
constexpr tagRQCharSet RQCS_SHIFT_JIS = 1;
constexpr tagRQCharSet RQCS_GB2312 = 2;
constexpr tagRQCharSet RQCS_BIG5 = 3;
constexpr tagRQCharSet RQCS_EUC_KR = 4;
constexpr tagRQCharSet RQCS_WINDOWS_1252 = 7;
constexpr tagRQCharSet RQCS_ISO_8859_1 = 14;
constexpr tagRQCharSet RQCS_UNICODE = 51;    // two-byte Unicode in the services' byte order
constexpr tagRQCharSet RQCS_UTF16 = 52;
constexpr tagRQCharSet RQCS_UTF8 = 53;
constexpr tagRQCharSet RQCS_UTF7 = 54;
constexpr tagRQCharSet RQCS_GB18030 = 94;
constexpr tagRQCharSet RQCS_LAST = 94;
constexpr tagRQCharSet RQCS_FROM_OPTIONS = 101;  // the options' set, conversion forced

// The name of a character set ("utf-8"), or nullptr for an identifier outside
// 1 to 94 or one without a name.
const char* rqCharSetName(tagRQCharSet id);
