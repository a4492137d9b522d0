// The bodies of the exported entry points. Each exported function calls its
// body and catches whatever it throws (export/api/guards.cpp), so that no
// exception leaves the library; the lower stages call the bodies.
#pragma once
#include <cstdint>

#include "common/export_records.h"

extern "C" {

void* rqxInitUnguarded(void* clientA, const char* directory, void* clientB, uint32_t* error, uint32_t flags);
void rqxShutdownUnguarded(void* context);
uint32_t rqxConvertStreamUnguarded(void* context, void* user, _GFTPIOobj* input, OutputStream* output,
                                   TemplateSet* templates, ExportOptions* options, void** styles,
                                   ExportCallbacks* callbacks, uint32_t mode, uint32_t* error);
char** rqxGetConvertFileListUnguarded(void* context, uint32_t* count);
uint32_t rqxGetStreamInfoUnguarded(void* context, _GFTPIOobj* input, StreamInfo* info);
uint32_t rqxGetAnchorUnguarded(void* context, uint32_t id, char* buffer, uint32_t size);
int rqxFileToInputStreamCreateUnguarded(void* context, const char* path, void* record);
int rqxFileToInputStreamFreeUnguarded(void* context, void* record);
int rqxFileToOutputStreamCreateUnguarded(void* context, const char* path, OutputStream* stream);
int rqxFileToOutputStreamFreeUnguarded(void* context, OutputStream* stream);
uint32_t rqxGetSummaryInfoExUnguarded(void* context, _GFTPIOobj* input, tag_RQSummaryInfoEx* summary,
                                      uint32_t free);
uint32_t rqxSetStyleMappingUnguarded(void* context, StyleMapping* entries, uint32_t count, uint32_t copy);
uint32_t rqxValidateTemplateUnguarded(void* context, void* a1, void* a2, void* a3, void* a4, void* a5, void* a6);
uint32_t rqxSetStyleSheetUnguarded(void* context, const char* path, const char* link);
int rqxGetInterfaceUnguarded(void** table);
int64_t rqxExportUnguarded(void* context, int32_t command, void* args);
int64_t rqxExportConfigUnguarded(void* context, uint32_t item, uint32_t value, void* data);
uint32_t SetRQXConfigDefaultsUnguarded(void* context);
char* SaveConfigStringUnguarded(tag_TPZAPIServices* services, const char* text);

}  // extern "C"

namespace outfitter {

// Runs body and gives failed for anything it throws (a failed allocation):
// for the entry points and for the callbacks other libraries call.
template <class R, class F>
R Guarded(R failed, F&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return failed;
    }
}

}  // namespace outfitter
