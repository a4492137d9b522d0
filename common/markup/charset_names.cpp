// The names of the character-set identifiers, as XML declarations carry them.
#include "common/i18n.h"

namespace {

// Maps a character-set identifier to its name by position, so an entry added or removed in the
// middle would rename every later identifier; the empty strings keep the places of unnamed ones.
const char* const kNames[RQCS_LAST] = {
    "Shift_JIS", "gb2312", "big5", "EUC-KR",
    "windows-1250", "windows-1251", "windows-1252", "windows-1253", "windows-1254",
    "windows-1255", "windows-1256", "windows-1257", "windows-1258",
    "iso-8859-1", "iso-8859-2", "iso-8859-3", "iso-8859-4", "iso-8859-5",
    "iso-8859-6", "iso-8859-7", "iso-8859-8", "iso-8859-9",
    "iso-8859-14", "iso-8859-15",
    "cp437", "cp737", "cp775", "cp850", "cp851", "cp852", "cp855", "cp857", "cp860",
    "cp861", "cp862", "cp863", "cp864", "cp865", "cp866", "cp869",
    "windows-874", "macdoc", "windoc", "stdenc", "pdfdoc", "cp037", "cp1026", "cp500", "cp875",
    "", "iso-10646", "utf-16", "utf-8", "utf-7", "iso-2022-jp", "iso-2022-cn", "iso-2022-kr",
    "", "", "", "", "", "", "", "",
    "x-euc-jp", "x-euc-gb", "x-euc-big5", "x-euc-ksc",
    "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
    "gb18030",
};

}  // namespace

const char* rqCharSetName(tagRQCharSet id) {
    // Keeps the index inside the table: RQCS_DEFAULT (0) and RQCS_FROM_OPTIONS (101) both stop
    // here.
    if (id < 1 || id > RQCS_LAST) return nullptr;
    // Identifiers start at 1, so 53 reads entry 52, "utf-8".
    const char* n = kNames[id - 1];
    // The result points to static text, so callers must not free it.
    return *n ? n : nullptr;
}
