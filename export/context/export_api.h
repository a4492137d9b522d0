// The entry points of the export driver, exported under their plain names.
#pragma once
#include <cstdint>

#include "common/export_records.h"

#define RQX_API __attribute__((visibility("default")))

extern "C" {

RQX_API void* rqxInit(void* clientA, const char* directory, void* clientB, uint32_t* error, uint32_t flags);
RQX_API void rqxShutdown(void* context);
RQX_API uint32_t rqxConvertStream(void* context, void* user, _GFTPIOobj* input, OutputStream* output,
                                  TemplateSet* templates, ExportOptions* options, void** styles,
                                  ExportCallbacks* callbacks, uint32_t mode, uint32_t* error);
RQX_API char** rqxGetConvertFileList(void* context, uint32_t* count);
RQX_API uint32_t rqxGetStreamInfo(void* context, _GFTPIOobj* input, StreamInfo* info);
RQX_API uint32_t rqxGetAnchor(void* context, uint32_t id, char* buffer, uint32_t size);
RQX_API int rqxFileToInputStreamCreate(void* context, const char* path, void* record);
RQX_API int rqxFileToInputStreamFree(void* context, void* record);
RQX_API int rqxFileToOutputStreamCreate(void* context, const char* path, OutputStream* stream);
RQX_API int rqxFileToOutputStreamFree(void* context, OutputStream* stream);
RQX_API uint32_t rqxGetSummaryInfoEx(void* context, _GFTPIOobj* input, tag_RQSummaryInfoEx* summary, uint32_t free);
RQX_API uint32_t rqxSetStyleMapping(void* context, StyleMapping* entries, uint32_t count, uint32_t copy);
RQX_API uint32_t rqxValidateTemplate(void* context, void* a1, void* a2, void* a3, void* a4, void* a5, void* a6);
RQX_API uint32_t rqxSetStyleSheet(void* context, const char* path, const char* link);
RQX_API uint32_t rqxGetLanguage(void);
RQX_API int rqxGetInterface(void** table);
RQX_API int64_t rqxExport(void* context, int32_t command, void* args);

RQX_API int64_t rqxExportConfig(void* context, uint32_t item, uint32_t value, void* data);
RQX_API uint32_t SetRQXConfigDefaults(void* context);
RQX_API void FreeRQXInfo(tag_TPZAPIServices* services, RQXInfo** array, int32_t count);
RQX_API char* SaveConfigString(tag_TPZAPIServices* services, const char* text);

RQX_API int64_t rqxVolume(void* context, VolumeArgs* args);

}  // extern "C"

// The services library's creation function, as the driver calls it.
typedef tag_TPZAPIServices* (*RQSACreateZAPIServicesExFunc)(void* clientA, void* zero, const char* prefix,
                                                           void* clientB, uint32_t flags);
// The validator's entry point.
typedef uint32_t (*RQValidateFunc)(tag_TPZAPIServices* services, void* a1, void* a2, void* a3, void* a4, void* a5,
                                   void* a6);
// The format detector's services object: a release operation first, then detection.
struct RQDetector {
    void (*fpRelease)(RQDetector* self);
    uint32_t (*fpDetect)(RQDetector* self, RQReaderObject* reader, uint32_t* result);
};
typedef RQDetector* (*AdGetADservicesFunc)(tag_TPZAPIServices* services);
