// How the lookups reach objects they do not hold: following an indirect
// reference loads the object, and decrypting a string needs its object's
// generation. Both are the object layer's business; it fills this table when
// a document context is made, and the lookups call only the table.
#pragma once
#include <cstdint>

struct PDFContext;

struct PDFObjectLoader {
    // Loads object objnum's text into ctx->objs.strObject: 1, 0 fatal, any
    // other result: not loadable. Null: no object can be loaded (-4).
    int (*fnLoadObject)(PDFContext* ctx, int32_t objnum);
    // The generation number recorded for objnum; -1 when the object lives in
    // an object stream, 0 when unknown. Null: 0.
    int32_t (*fnGeneration)(PDFContext* ctx, int32_t objnum);
};

// The table's calls, with the null behaviour above.
int PDFLoaderLoadObject(PDFContext* ctx, int32_t objnum);
int32_t PDFLoaderGeneration(PDFContext* ctx, int32_t objnum);
