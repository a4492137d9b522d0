// The exported entry points: each runs its body and turns anything thrown
// (a failed allocation) into the entry's failure, with error 2 where the
// entry has an error word.
#include "common/export_records.h"
#include "export/context/context.h"
#include "export/context/export_api.h"
#include "export/context/unguarded.h"

namespace {

using outfitter::kErrMemory;
using outfitter::Guarded;

// An entry's body may have stored a code before it threw (rqxInitUnguarded starts by writing
// kErrNone), so this overwrites whatever is there. Clients may pass no error word, hence the null
// test.
void setError(uint32_t* error) {
    if (error != nullptr) *error = kErrMemory;
}

}  // namespace

extern "C" {

// A throw from the last stage of set-up arrives here after rqxInitUnguarded has already shut that
// context down, so what is left is to report it: the error word and a null context.
void* rqxInit(void* clientA, const char* directory, void* clientB, uint32_t* error, uint32_t flags) {
    try {
        return rqxInitUnguarded(clientA, directory, clientB, error, flags);
    } catch (...) {
        setError(error);
        return nullptr;
    }
}

void rqxShutdown(void* context) {
    try {
        rqxShutdownUnguarded(context);
    } catch (...) {
    }
}

// The styles come before the callbacks here and in the body, while the dispatcher's record for
// command 3 holds them the other way round; keep both orders as they are, since clients are built
// against them.
uint32_t rqxConvertStream(void* context, void* user, _GFTPIOobj* input, OutputStream* output, TemplateSet* templates,
                          ExportOptions* options, void** styles, ExportCallbacks* callbacks, uint32_t mode,
                          uint32_t* error) {
    try {
        return rqxConvertStreamUnguarded(context, user, input, output, templates, options, styles, callbacks, mode,
                                         error);
    } catch (...) {
        setError(error);
        return 0;
    }
}

char** rqxGetConvertFileList(void* context, uint32_t* count) {
    try {
        return rqxGetConvertFileListUnguarded(context, count);
    } catch (...) {
        // The count is cleared along with the null list, so a client that loops up to the count
        // never indexes a null pointer, even if the body stored a number before it threw.
        if (count != nullptr) *count = 0;
        return nullptr;
    }
}

uint32_t rqxGetStreamInfo(void* context, _GFTPIOobj* input, StreamInfo* info) {
    // The first argument is what the entry answers on a throw. It is written 0u so that its type
    // matches the entry's unsigned result.
    return Guarded(0u, [&] { return rqxGetStreamInfoUnguarded(context, input, info); });
}

uint32_t rqxGetAnchor(void* context, uint32_t id, char* buffer, uint32_t size) {
    return Guarded(0u, [&] { return rqxGetAnchorUnguarded(context, id, buffer, size); });
}

int rqxFileToInputStreamCreate(void* context, const char* path, void* record) {
    return Guarded(0, [&] { return rqxFileToInputStreamCreateUnguarded(context, path, record); });
}

int rqxFileToInputStreamFree(void* context, void* record) {
    return Guarded(0, [&] { return rqxFileToInputStreamFreeUnguarded(context, record); });
}

int rqxFileToOutputStreamCreate(void* context, const char* path, OutputStream* stream) {
    return Guarded(0, [&] { return rqxFileToOutputStreamCreateUnguarded(context, path, stream); });
}

int rqxFileToOutputStreamFree(void* context, OutputStream* stream) {
    return Guarded(0, [&] { return rqxFileToOutputStreamFreeUnguarded(context, stream); });
}

// Reading and freeing share this entry, and a throw in either gives 0, the same answer as for a
// missing record or context.
uint32_t rqxGetSummaryInfoEx(void* context, _GFTPIOobj* input, tag_RQSummaryInfoEx* summary, uint32_t free) {
    return Guarded(0u, [&] { return rqxGetSummaryInfoExUnguarded(context, input, summary, free); });
}

uint32_t rqxSetStyleMapping(void* context, StyleMapping* entries, uint32_t count, uint32_t copy) {
    return Guarded(0u, [&] { return rqxSetStyleMappingUnguarded(context, entries, count, copy); });
}

uint32_t rqxValidateTemplate(void* context, void* a1, void* a2, void* a3, void* a4, void* a5, void* a6) {
    return Guarded(0u, [&] { return rqxValidateTemplateUnguarded(context, a1, a2, a3, a4, a5, a6); });
}

uint32_t rqxSetStyleSheet(void* context, const char* path, const char* link) {
    return Guarded(0u, [&] { return rqxSetStyleSheetUnguarded(context, path, link); });
}

int rqxGetInterface(void** table) {
    return Guarded(0, [&] { return rqxGetInterfaceUnguarded(table); });
}

// A throw gives 0, which is also the normal result of commands such as 1 and 3; those report
// through the error variable in their record.
int64_t rqxExport(void* context, int32_t command, void* args) {
    return Guarded(int64_t(0), [&] { return rqxExportUnguarded(context, command, args); });
}

// A throw gives kErrMemory here, not 0, since 0 is the value of kErrNone.
int64_t rqxExportConfig(void* context, uint32_t item, uint32_t value, void* data) {
    return Guarded(int64_t(kErrMemory), [&] { return rqxExportConfigUnguarded(context, item, value, data); });
}

// Context set-up calls this guarded entry and takes 0 as failure, so an allocation that fails in
// here reaches the client of rqxInit as kErrInternal, not kErrMemory.
uint32_t SetRQXConfigDefaults(void* context) {
    return Guarded(0u, [&] { return SetRQXConfigDefaultsUnguarded(context); });
}

// A bare nullptr has a type of its own; the cast makes the failure value a char*, as the entry
// returns.
char* SaveConfigString(tag_TPZAPIServices* services, const char* text) {
    return Guarded(static_cast<char*>(nullptr), [&] { return SaveConfigStringUnguarded(services, text); });
}

}  // extern "C"
