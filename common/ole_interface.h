// The function table of the OLE storage library ("cellarfile"), filled by its
// exported GetOLEInterface. Readers load the library by name and reach a
// compound file's streams only through these slots. Slots no reader calls are
// kept as reserved pointers so that every named slot sits at its fixed index.
#pragma once
#include <cstddef>
#include <cstdint>

#include "common/gf_stream.h"

extern "C" {

struct OLEInterface {
    // Opens a compound file held by a stream object. The stream may be open
    // already or not; it is read whole from offset 0 and left as found. The
    // second argument is the caller's allocator; the library keeps its own
    // memory, so it is not used. Returns the storage, or null.
    void* (*fpOpenStorage)(_GFTPIOobj* stream, void* allocator);          // 0
    void* reserved1;
    // Selects a stream of the root storage by name: non-zero when it exists.
    // Names compare without regard to ASCII case, except names that begin
    // with a control byte ("\1CompObj", "\6Primary"), which compare exactly.
    int (*fpFindStream)(void* storage, const char* name);                 // 2
    void* reserved3_7[5];
    // Closes the storage and everything still open in it.
    void (*fpCloseStorage)(void* storage);                                // 8
    void* reserved9;
    // Drops the selected stream; the second argument is passed as 0.
    void (*fpResetStorage)(void* storage, int32_t flags);                 // 10
    // A stream object over the selected stream (read, seek, tell; open
    // rewinds, close does nothing; llSize holds the stream's size), or null.
    // It stays owned by the storage until fpReleaseStreamIOobj.
    _GFTPIOobj* (*fpGetStreamIOobj)(void* storage);                       // 11
    void (*fpReleaseStreamIOobj)(void* storage);                          // 12
    // The code page (property 1) and the locale (property 0x80000000) of the
    // root's "\005SummaryInformation" property set: non-zero when the code
    // page was found; a missing locale is 0.
    int (*fpGetSummaryCodePage)(void* storage, uint32_t* codePage, uint32_t* locale);  // 13
    void* reserved14_21[8];
};

typedef void (*GetOLEInterfaceFunc)(OLEInterface* table);

}  // extern "C"

// The table readers keep in their contexts holds 22 slots.
constexpr size_t kOLEInterfaceSlots = 22;
static_assert(sizeof(OLEInterface) == kOLEInterfaceSlots * sizeof(void*));
static_assert(offsetof(OLEInterface, fpFindStream) == 2 * sizeof(void*));
static_assert(offsetof(OLEInterface, fpCloseStorage) == 8 * sizeof(void*));
static_assert(offsetof(OLEInterface, fpResetStorage) == 10 * sizeof(void*));
static_assert(offsetof(OLEInterface, fpGetStreamIOobj) == 11 * sizeof(void*));
static_assert(offsetof(OLEInterface, fpReleaseStreamIOobj) == 12 * sizeof(void*));
static_assert(offsetof(OLEInterface, fpGetSummaryCodePage) == 13 * sizeof(void*));
