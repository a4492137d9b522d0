// Loading and unloading the inflate library through the general services table.
#include "inflate_library.h"
#include "pdf/result_codes.h"

// The settled cases come first: a bound routine, then a known lack of it. Only after both is the
// loader asked.
int32_t PDFInflateBind(PDFFilterContext* fc) {
    if (fc->fnInflate) return 1;
    if (fc->bInflateMissing) return PDF_MALFORMED;
    tag_TPZAPIServices* gen = fc->pGenServices;
    if (!gen->fpLoadLibrary || !gen->fpGetSymbol) return PDF_MALFORMED;
    if (!fc->pInflateLib) {
        void* handle = nullptr;
        if (gen->fpLoadLibrary(gen, kInflateLibraryName, &handle) != 1 || !handle) return PDF_MALFORMED;
        fc->pInflateLib = handle;
    }
    fc->fnInflate = gen->fpGetSymbol(gen, fc->pInflateLib, kInflateSymbol);
    if (!fc->fnInflate) {
        // The handle stays in pInflateLib although the routine is missing, so PDFInflateUnload can
        // still release it.
        fc->bInflateMissing = 1;
        return 0;
    }
    void* open = gen->fpGetSymbol(gen, fc->pInflateLib, kInflateOpenSymbol);
    void* read = gen->fpGetSymbol(gen, fc->pInflateLib, kInflateReadSymbol);
    void* close = gen->fpGetSymbol(gen, fc->pInflateLib, kInflateCloseSymbol);
    // Stored all together or not at all, since a state that is opened must also be read and
    // closed. An incomplete set still returns 1: the whole-buffer routine is enough.
    if (open && read && close) {
        fc->fnInflateOpen = open;
        fc->fnInflateRead = read;
        fc->fnInflateClose = close;
    }
    return 1;
}

void PDFInflateUnload(PDFFilterContext* fc) {
    if (fc->pInflateLib && fc->pGenServices && fc->pGenServices->fpFreeLibrary) {
        fc->pGenServices->fpFreeLibrary(fc->pGenServices, fc->pInflateLib);
    }
    // Cleared even without an fpFreeLibrary, so the next bind starts afresh and a second unload
    // finds no handle to free.
    fc->pInflateLib = nullptr;
    fc->fnInflate = nullptr;
    fc->fnInflateOpen = fc->fnInflateRead = fc->fnInflateClose = nullptr;
    fc->bInflateMissing = 0;
}
