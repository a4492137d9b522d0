// Sections of the later containers: each used section is built whole from its
// pages, by their start offsets, and then handed to a section reader as the
// read buffer's content.
#pragma once
#include <cstdint>
#include <vector>

#include "dwg/context.h"

namespace draftmoor {

// A section grows from its pages' data by at most this ratio (the best the
// compressors reach is below it), so a damaged size cannot ask for more.
constexpr uint64_t kSectionBombRatio = 256;
constexpr uint64_t kSectionSlack = 0x10000;
// No page of either container decodes to more than this.
constexpr uint64_t kMaxPageBytes = 0x1000000;

constexpr char kSectionHeader[] = "AcDb:Header";
constexpr char kSectionClasses[] = "AcDb:Classes";
constexpr char kSectionHandles[] = "AcDb:Handles";
constexpr char kSectionObjects[] = "AcDb:AcDbObjects";
constexpr char kSectionSummary[] = "AcDb:SummaryInfo";
constexpr char kSectionAppInfo[] = "AcDb:AppInfo";

// Decodes one page of a section into g->pDecompBuf; *produced gets its bytes.
using DwgPageDecoder = int (*)(GFTPDWGsGlobal* g, const DwgSection& section, const DwgSectionPage& page,
                               uint64_t* produced);

// The first description with the name, or null.
const DwgSection* dwgFindSection(const GFTPDWGsGlobal* g, const char* name);

// Builds the section whole: a zeroed block of the object-services heap of
// the section's size, each page's data at its start offset. *data is owned
// by the caller (dwgFree).
int dwgBuildSection(GFTPDWGsGlobal* g, const DwgSection& section, DwgPageDecoder decode, uint8_t** data,
                    uint64_t* size);

// Grows the decoding buffer to hold n bytes.
int dwgDecompReserve(GFTPDWGsGlobal* g, uint64_t n);

// Reads n bytes of the stream at offset into dest, past the read buffer.
int dwgReadRaw(GFTPDWGsGlobal* g, int64_t offset, uint64_t n, uint8_t* dest);
int dwgReadRaw(GFTPDWGsGlobal* g, int64_t offset, uint64_t n, std::vector<uint8_t>* dest);

// While it lives, the read buffer is the given block (window over all of it);
// the buffer the context had comes back afterwards.
class SectionAsBuffer {
public:
    SectionAsBuffer(GFTPDWGsGlobal* g, uint8_t* data, uint64_t size);
    SectionAsBuffer(const SectionAsBuffer&) = delete;
    SectionAsBuffer& operator=(const SectionAsBuffer&) = delete;
    ~SectionAsBuffer();

private:
    GFTPDWGsGlobal* g_;
    uint8_t* buf_;
    uint32_t size_, pos_, start_, end_, bit_;
};

// Runs the three structure readers on the sections of an open container:
// header (failure logged), classes (failure logged) and the object map
// (failure fatal while the map is empty); keeps the header section.
int dwgReadStructureSections(GFTPDWGsGlobal* g, DwgPageDecoder decode);
// Builds the objects section and makes it the read buffer.
int dwgLoadObjectsSection(GFTPDWGsGlobal* g, DwgPageDecoder decode);
// Where an object's record starts in the objects section (the read buffer).
int dwgSectionObject(GFTPDWGsGlobal* g, const DwgMapEntry* entry, int64_t* location);

uint32_t dwgLe32(const uint8_t* p);
uint64_t dwgLe64(const uint8_t* p);

}  // namespace draftmoor
