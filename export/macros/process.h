// Processing a template: its literal text and the expansion of its keywords.
#pragma once
#include "export/context/context.h"

namespace outfitter {

// 1 when the template was processed, else 0 with 6 in *error.
uint32_t rqxProcess(ExportContext* c, uint32_t index, uint32_t* error);
// Processes a template whose result and error are not examined.
void processQuiet(ExportContext* c, uint32_t index);

// Keywords of the tables of contents (toc.cpp); each returns false on a failure.
bool tocMacro(ExportContext* c, uint32_t slot);
void tocPageMacro(ExportContext* c);
bool entryTextMacro(ExportContext* c, uint32_t id);
void topAnchorMacro(ExportContext* c);

// The summary (summary.cpp).
uint32_t rqxGetSummaryInfo(ExportContext* c, tag_RQSummaryInfoEx* summary, uint32_t free);
void rqxSummaryValue(ExportContext* c, int32_t element);
void rqxSummaryName(ExportContext* c, int32_t element);
// Expands "SUMMARY" at the position after its letters; returns where processing goes on.
const char* rqxSummaryMacro(ExportContext* c, const char* after);
void rqxSummaryList(ExportContext* c, uint32_t user);
bool ensureSummary(ExportContext* c);

// The hidden-text toggle (toggle.cpp).
uint32_t rqxWriteToggleScript(ExportContext* c, uint32_t* error);
bool toggleWanted(ExportContext* c);

}  // namespace outfitter
