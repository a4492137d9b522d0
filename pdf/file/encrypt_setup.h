// Hands the encryption dictionary to the security handler.
#pragma once
#include <cstdint>

struct PDFContext;

// Reads the encryption dictionary text, decodes its values and calls the
// security handler. 1 (the handler's verdict is in ctx->sec), 0 fatal.
int PDFSetUpEncryption(PDFContext* ctx, const char* dict, int32_t length);
