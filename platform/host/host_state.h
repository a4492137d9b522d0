// Internal state shared by the stand-in host's service implementations.
#pragma once
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "common/saturate.h"
#include "platform/host/host.h"

namespace gfhost {

// Nearest 32-bit integer, halves upwards, saturating; not-a-number gives 0.
inline int32_t clampRound(double v) { return docsuite::SaturateRound<int32_t>(v); }

struct Host::State {
    HostOptions options;
    _GFTPgfifServices objTable{};
    tag_TPZAPIServices genTable{};
    GFHostSettings settings{};
    std::map<std::string, std::map<std::string, std::string>> config;  // section -> key -> value
    std::vector<HostOption> hostOptions;
    std::vector<std::string> textureCallbacks;
    std::map<int32_t, std::string> fonts;
    std::vector<std::string> log;
    // The options record the start records point to: the graphics word at
    // kGraphicsOptionOffset.
    std::vector<uint8_t> readerOptions = std::vector<uint8_t>(kReaderOptionsBytes, 0);
};

// Heap: every block carries a small header so blocks can be counted and resized.
// The two service tables have heaps of their own, as a host may keep them: a
// block is freed or resized only through the heap it came from, and one of
// the other heap stops the process (a plug-in bug worth stopping on). Drawing
// objects and everything they own live in the object heap.
// Each kind's value is the mark its blocks carry in their header.
enum class HeapKind : uint64_t { Objects = 0x6766686f73746870ull, General = 0x6766686f73746867ull };
void* heapAlloc(int64_t size, HeapKind kind = HeapKind::Objects);
void* heapCalloc(int64_t count, int64_t size, HeapKind kind = HeapKind::Objects);
void* heapResize(void* block, int64_t size, HeapKind kind = HeapKind::Objects);
void heapFree(void* block, HeapKind kind = HeapKind::Objects);
// Frees a block of either heap (for blocks the caller may take from both).
void heapFreeAny(void* block);
// A zeroed object-heap block of the size of a drawing object, from the
// objects' pool; freed and resized like any other object-heap block.
void* heapObjectBlock();
int64_t heapLiveBlocks();
// Sets the process's malloc up for documents of many small blocks (once).
void tuneProcessHeap();
// Blocks the host hands out from its own pools count as live heap blocks too.
void heapCountPooled(int64_t delta);

// Filling the two tables, one group of slots per file.
void installHeapSlots(_GFTPgfifServices* t, tag_TPZAPIServices* g);
void installObjectSlots(_GFTPgfifServices* t);
void installListSlots(_GFTPgfifServices* t);
void installGeometrySlots(_GFTPgfifServices* t);
void installShapeGeometrySlots(_GFTPgfifServices* t);  // stars, seals and arcs as point lists
void installStreamSlots(_GFTPgfifServices* t, tag_TPZAPIServices* g);
void installLibrarySlots(tag_TPZAPIServices* g);
void installObjectLibrarySlots(_GFTPgfifServices* t);
void installTextExtentSlots(_GFTPgfifServices* t);  // the fixed text metric
void installConfigSlots(tag_TPZAPIServices* g);
void installCharsetSlots(tag_TPZAPIServices* g);
void installTextSlots(tag_TPZAPIServices* g);

// Character sets (charsets.cpp): the iconv name of an identifier (nullptr when
// the host has none), the lead-byte test, and a conversion between two names.
const char* iconvName(uint32_t charset);
bool isLeadByte(uint8_t byte, uint32_t charset);
bool iconvConvert(const char* from, const char* to, const char* in, size_t n, uint32_t replacement, std::string* out);
int64_t liveObjectCount();

// The host state behind a general services table (for slots taking the table).
Host::State* stateOf(tag_TPZAPIServices* g);
std::string& pluginDirectory();  // used by the library slots, which take no table

bool parseIni(const std::string& path, std::map<std::string, std::map<std::string, std::string>>* out);

}  // namespace gfhost

// The drawing-context slots (90-114) and texture services are filled here.
void gfhostInstallDrawContext(_GFTPgfifServices* t);
