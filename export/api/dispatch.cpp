// The two further ways to the entry points: the table of 13 operations and the
// command dispatcher.
#include "export/context/export_api.h"
#include "export/context/context.h"

using namespace outfitter;

extern "C" {

// The caller's array must have room for 13 pointers. Slots are known by position alone, so
// reordering the list changes which function a caller reaches.
int rqxGetInterfaceUnguarded(void** table) {
    if (!table) return 0;
    void* const ops[13] = {
        reinterpret_cast<void*>(rqxInit),
        reinterpret_cast<void*>(rqxShutdown),
        reinterpret_cast<void*>(rqxConvertStream),
        reinterpret_cast<void*>(rqxGetConvertFileList),
        reinterpret_cast<void*>(rqxGetStreamInfo),
        reinterpret_cast<void*>(rqxGetAnchor),
        reinterpret_cast<void*>(rqxFileToInputStreamCreate),
        reinterpret_cast<void*>(rqxFileToInputStreamFree),
        reinterpret_cast<void*>(rqxFileToOutputStreamCreate),
        reinterpret_cast<void*>(rqxFileToOutputStreamFree),
        reinterpret_cast<void*>(rqxGetSummaryInfoEx),
        reinterpret_cast<void*>(rqxSetStyleMapping),
        reinterpret_cast<void*>(rqxValidateTemplate),
    };
    for (int i = 0; i < 13; ++i) table[i] = ops[i];
    return 1;
}

namespace {

// Argument block of command 1, which writes the new context back into the last field. With 8-byte
// pointers, pad fills offset 36 so that context sits at 40.
struct InitArgs {
    void* clientA;
    const char* directory;
    void* clientB;
    uint32_t* error;
    uint32_t flags;
    uint32_t pad;
    void* context;
};
// Callbacks stand before styles here, while rqxConvertStream takes styles first; the call in
// command 3 swaps them.
struct ConvertArgs {
    void* user;
    _GFTPIOobj* input;
    OutputStream* output;
    TemplateSet* templates;
    ExportOptions* options;
    ExportCallbacks* callbacks;
    void** styles;
    uint32_t mode;
    uint32_t pad;
    uint32_t* error;
};
struct FileListArgs {
    uint32_t count;
    uint32_t pad;
    char** list;
};
struct StreamInfoArgs {
    _GFTPIOobj* input;
    StreamInfo* info;
};
struct AnchorArgs {
    uint32_t id;
    uint32_t pad;
    char* buffer;
    uint32_t size;
};
// Shared by commands 7 and 8, so the stream is untyped and the command decides what it points to.
struct StreamArgs {
    const char* path;
    void* stream;
};
struct SummaryArgs {
    _GFTPIOobj* input;
    tag_RQSummaryInfoEx* summary;
    uint32_t free;
};
struct MappingArgs {
    StyleMapping* entries;
    uint32_t count;
    uint32_t copy;
};

}  // namespace

// Commands 1 to 9 and 16 return 0 whether they worked or not; results travel through the argument
// block or the pointers in it. Only 4096 and 4100 can return something else. An unknown command
// also gives 0.
int64_t rqxExportUnguarded(void* context, int32_t command, void* args) {
    auto* c = static_cast<ExportContext*>(context);
    switch (command) {
    case 1: {
        auto* a = static_cast<InitArgs*>(args);
        // The context passed to the dispatcher plays no part here; the new one comes back in the
        // block.
        if (a) a->context = rqxInit(a->clientA, a->directory, a->clientB, a->error, a->flags);
        return 0;
    }
    case 2: rqxShutdown(context); return 0;
    case 3: {
        auto* a = static_cast<ConvertArgs*>(args);
        if (a)
            rqxConvertStream(context, a->user, a->input, a->output, a->templates, a->options, a->styles, a->callbacks,
                             a->mode, a->error);
        return 0;
    }
    case 4: {
        auto* a = static_cast<FileListArgs*>(args);
        if (a) a->list = rqxGetConvertFileList(context, &a->count);
        return 0;
    }
    case 5: {
        auto* a = static_cast<StreamInfoArgs*>(args);
        if (a) rqxGetStreamInfo(context, a->input, a->info);
        return 0;
    }
    case 6: {
        auto* a = static_cast<AnchorArgs*>(args);
        if (a) rqxGetAnchor(context, a->id, a->buffer, a->size);
        return 0;
    }
    case 7:
    case 8: {
        auto* a = static_cast<StreamArgs*>(args);
        if (!a || !c || !c->pServices) return 0;
        // The path chooses the direction: with a path the stream is created, with a null path and
        // a stream it is freed, and with neither nothing happens. The result of a create call is
        // dropped.
        if (a->path) {
            if (command == 7) rqxFileToInputStreamCreate(context, a->path, a->stream);
            else rqxFileToOutputStreamCreate(context, a->path, static_cast<OutputStream*>(a->stream));
        } else if (a->stream) {
            if (command == 7) rqxFileToInputStreamFree(context, a->stream);
            else rqxFileToOutputStreamFree(context, static_cast<OutputStream*>(a->stream));
        }
        return 0;
    }
    case 9: {
        auto* a = static_cast<SummaryArgs*>(args);
        if (a) rqxGetSummaryInfoEx(context, a->input, a->summary, a->free);
        return 0;
    }
    case 16: {
        auto* a = static_cast<MappingArgs*>(args);
        if (a) rqxSetStyleMapping(context, a->entries, a->count, a->copy);
        return 0;
    }
    // The cast through int32_t keeps the sign: a 32-bit id of 0xFFFFFFFF comes back as -1, not
    // 4294967295.
    case 4096: return c ? int64_t(int32_t(c->FileInfo.nFormatID)) : 0;
    // For 4097 to 4099 args is itself the value to store, not a block, and null clears the field.
    // The exporter reads the first two back through callback ids 4 and 6. Just the pointer is
    // kept, so what it points to must live as long as it is used.
    case 4097: if (c) c->pClientData1 = args; return 0;
    case 4098: if (c) c->pClientData2 = args; return 0;
    case 4099: if (c) c->pVolume = static_cast<VolumeRecord*>(args); return 0;
    case 4100: return c ? rqxVolume(context, static_cast<VolumeArgs*>(args)) : 0;

    default: return 0;
    }
}

}  // extern "C"
