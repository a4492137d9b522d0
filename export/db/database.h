// The export database: a big-endian index of where each document's markup
// lies in the output, its pages and headings, bookmarks, pictures and author.
#pragma once
#include "export/context/context.h"

namespace outfitter {

uint32_t rqxOpenDBFile(ExportContext* c);
uint32_t rqxStoreDNOptions(ExportContext* c);
uint32_t rqxStoreDBEntry(ExportContext* c, RQXPage* page, uint32_t position);
uint32_t rqxStoreDBText(ExportContext* c);
int32_t rqxStoreDBPic(ExportContext* c);
int32_t rqxStoreSrcFileName(ExportContext* c);
uint32_t rqxCloseDBFile(ExportContext* c);
// Closes the database stream of a failed run without writing its header.
void abandonDatabase(ExportContext* c);
// The current document's entry.
DbDocEntry* currentDbEntry(ExportContext* c);

}  // namespace outfitter
