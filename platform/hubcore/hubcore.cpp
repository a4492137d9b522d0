// RQSACreateZAPIServicesEx: a stand-in host's general services table, filled
// with the services the export driver and the stand-alone exporters call.
// The first client value is the path of an INI configuration file (or null);
// the directory prefix is where libraries are loaded from.
#include "platform/hubcore/hubcore.h"

#include <cstring>
#include <map>
#include <mutex>
#include <new>

#include "platform/host/host_state.h"
#include "platform/testing/standin_log.h"

namespace hubcore {

namespace {

// One Hub stands behind each services table. It owns the host that supplies the table, and hubs()
// leads from the table pointer that callers hold back to it.
struct Hub {
    explicit Hub(gfhost::HostOptions o) : host(std::move(o)) {}
    gfhost::Host host;
    uint32_t openValue = 0;
    uint8_t openFlag = 0;
    uint32_t resets = 0;
};

// Guards the map and the open value and flag of the hubs in it.
std::mutex gLock;
std::map<tag_TPZAPIServices*, Hub*>& hubs() {
    static std::map<tag_TPZAPIServices*, Hub*> m;
    return m;
}

// The block goes back through the table that made it, so a reader must be released before that
// table is destroyed. Its stream is left alone and stays with whoever supplied it.
void releaseReader(RQReaderObject* r) {
    standinLog("hubcore reader release");
    if (r && r->pServices) r->pServices->fpFree(&r->pServices->pHeapCtx, r);
}

RQReaderObject* createReaderObject(tag_TPZAPIServices* g, _GFTPIOobj* input) {
    standinLog("hubcore fpCreateReaderObject");
    if (!input) return nullptr;
    auto* r = static_cast<RQReaderObject*>(g->fpCalloc(&g->pHeapCtx, 1, sizeof(RQReaderObject)));
    if (!r) return nullptr;
    r->fpRelease = releaseReader;
    r->pStream = input;
    r->pServices = g;
    return r;
}

int getFileInfo(tag_TPZAPIServices* g, FileFormatInfo* info) {
    if (!info) return 0;
    bool ok = recognise(info);
    // After a failed recognition the fields of info may hold anything the caller left there, so
    // zeros are logged instead.
    standinLog("hubcore fpGetFileInfo class=%u format=%u", ok ? info->nClass : 0, ok ? info->nFormatID : 0);
    (void)g;
    return ok ? 1 : 0;
}

void setOpenValue(tag_TPZAPIServices* g, uint32_t v) {
    standinLog("hubcore fpSetOpenValue %u", v);
    std::lock_guard<std::mutex> l(gLock);
    // A table that is not in the map is ignored. The lock is held through the write, so
    // destroyServices cannot delete the hub in between.
    if (auto it = hubs().find(g); it != hubs().end()) it->second->openValue = v;
}

void setOpenFlag(tag_TPZAPIServices* g, uint8_t v) {
    standinLog("hubcore fpSetOpenFlag %u", unsigned(v));
    std::lock_guard<std::mutex> l(gLock);
    if (auto it = hubs().find(g); it != hubs().end()) it->second->openFlag = v;
}

// The record is both question and answer: only nOptionID is read, and a match overwrites the whole
// record. A miss leaves it unchanged.
int getHostOption(tag_TPZAPIServices* g, HostOption* o) {
    gfhost::Host::State* s = gfhost::stateOf(g);
    if (!s || !o) return 0;
    // Searching from the back lets the latest of several equal IDs win: with IDs 7, 9, 7 a request
    // for 7 gets the third entry.
    for (auto it = s->hostOptions.rbegin(); it != s->hostOptions.rend(); ++it)
        if (it->nOptionID == o->nOptionID) {
            *o = *it;
            return 1;
        }
    return 0;
}

void resetConversion(tag_TPZAPIServices*) { standinLog("hubcore fpResetConversion"); }

void destroyServices(tag_TPZAPIServices* g) {
    standinLog("hubcore fpDestroyServices");
    Hub* h = nullptr;
    {
        std::lock_guard<std::mutex> l(gLock);
        auto it = hubs().find(g);
        // A table already destroyed is no longer in the map, so a second call ends here and
        // deletes nothing.
        if (it == hubs().end()) return;
        h = it->second;
        hubs().erase(it);
    }
    // The entry is erased under the lock, so one caller alone gets the hub, but the host is torn
    // down after the lock is released and does not hold up calls on other tables.
    delete h;
}

}  // namespace

}  // namespace hubcore

using namespace hubcore;

namespace {

tag_TPZAPIServices* createServices(void* clientA, void* zero, const char* prefix, void* clientB, uint32_t flags) {
    standinLog("hubcore RQSACreateZAPIServicesEx zero=%d prefix=%s clientB=%d flags=0x%x", zero != nullptr,
               prefix ? prefix : "(null)", clientB != nullptr, flags);
    gfhost::HostOptions o;
    // A null or empty prefix means the current directory. The loop below turns "/opt/lib//" into
    // "/opt/lib", while its size test keeps a lone "/" whole.
    std::string dir = prefix && *prefix ? prefix : ".";
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    o.pluginDir = dir;
    if (clientA) o.configFile = static_cast<const char*>(clientA);
    // nothrow covers only the memory of the Hub itself. An exception from copying the options or
    // building the host still passes to RQSACreateZAPIServicesEx, which turns it into null.
    Hub* h = new (std::nothrow) Hub(o);
    if (!h) return nullptr;
    tag_TPZAPIServices* g = h->host.genServices();
    // The host's own table is extended in place, so the heap and other services it came with
    // remain beside these entries.
    g->fpGetFileInfo = getFileInfo;
    g->fpCreateReaderObject = createReaderObject;
    g->fpGetSummaryInfo = getSummaryInfo;
    g->fpConvertSummaryInfo = convertSummaryInfo;
    g->fpSetOpenValue = setOpenValue;
    g->fpSetOpenFlag = setOpenFlag;
    g->fpGetHostOption = getHostOption;
    g->fpResetConversion = resetConversion;
    g->fpDestroyServices = destroyServices;
    installFileStreams(g);
    try {
        std::lock_guard<std::mutex> l(gLock);
        // From here the map holds the hub until destroyServices takes it out. If the insertion
        // throws, nothing else refers to the hub, so it is deleted before the exception goes on.
        hubs()[g] = h;
    } catch (...) {
        delete h;
        throw;
    }
    return g;
}

}  // namespace

// No exception leaves the library: a table that cannot be made for want of
// memory is not made.
extern "C" __attribute__((visibility("default"))) tag_TPZAPIServices* RQSACreateZAPIServicesEx(
    void* clientA, void* zero, const char* prefix, void* clientB, uint32_t flags) {
    try {
        return createServices(clientA, zero, prefix, clientB, flags);
    } catch (...) {
        return nullptr;
    }
}

// Heap blocks of the services not yet freed (for the tests' leak checks).
extern "C" __attribute__((visibility("default"))) int64_t hubcoreLiveBlocks(void) {
    return gfhost::heapLiveBlocks();
}
