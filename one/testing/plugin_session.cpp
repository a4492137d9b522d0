/*
 * Loads the plug-in library through the test host, runs its reader over bytes held in memory and
 * copies the drawing objects it returns into plain records. A session calls start, passes the
 * handle to drain and ends it with shutDown; the stream given to the reader stays with the session
 * until the next start or its destruction. A separate pool serves as an allocator whose blocks
 * live until the pool is destroyed.
 */
#include "one/testing/plugin_session.h"

#include <cstdlib>
#include <cstring>

namespace jotbinder::testing {

namespace {
gfhost::HostOptions options() {
    gfhost::HostOptions o;
    const char* build = std::getenv("DOCSUITE_BUILD");
    o.pluginDir = build && *build ? std::string(build) + "/bin" : gfhost::executableDir();
    return o;
}
}  // namespace

// When the library does not open, both entry points stay null, so loaded() has to be checked
// before start is called.
OnePlugin::OnePlugin() : host_(options()) {
    if (!lib_.open(host_.libraryPath("jotbinder"), &error_)) return;
    startSrcONE = reinterpret_cast<void* (*)(_GFTPIOobj*, _GFTPprofile*)>(lib_.symbol("startSrcONE"));
    fillContainer = reinterpret_cast<void (*)(ContainerReaderInterface*)>(lib_.symbol("oneGetContainerReaderInterfaceEx"));
}

// The input stream of the last start belongs to the session.
OnePlugin::~OnePlugin() {
    if (input_) gfhost::Host::releaseStream(input_);
}

void* OnePlugin::start(const std::vector<uint8_t>& bytes, _GFTPprofile* profile, uint32_t* error) {
    if (input_) gfhost::Host::releaseStream(input_);
    input_ = host_.memoryStream(bytes.data(), bytes.size());
    // The marker is set before the call, so an error word that still reads 0xDEAD shows that none
    // was written.
    host_.genServices()->nLastError = 0xDEAD;
    void* h = startSrcONE(input_, profile);
    *error = host_.genServices()->nLastError;
    return h;
}

std::vector<std::vector<Drawn>> OnePlugin::drain(void* handle, size_t limit) {
    auto* header = static_cast<SourceHandle*>(handle);
    _GFTPgfifServices* t = host_.objServices();
    // One page is open from the beginning and each next-page object opens another: two such
    // objects give three entries, of which the last is dropped at the end.
    std::vector<std::vector<Drawn>> pages(1);
    for (size_t i = 0; i < limit; ++i) {
        _GFTPobject* o = header->fpGetObject(handle);
        if (o == nullptr) break;
        Drawn d;
        d.id = o->objectID;
        if (d.id == textStringObjID) {
            const GFtextStringPayload& s = o->u.textString;
            d.charset = s.nCharSet;
            d.chars = s.llChars;
            d.bytes = s.llBytes;
            d.text = s.nCharSet == 51 ? Utf16ToUtf8(s.pText, size_t(s.llBytes))
                                      : std::string(reinterpret_cast<char*>(s.pText), size_t(s.llBytes));
        } else if (d.id == textStartObjID) {
            std::memcpy(d.box, o->u.textStart.rcBox, sizeof d.box);
            d.frameKind = o->u.textStart.nKind;
        } else if (d.id == textCharAttObjID) {
            d.fontHeight = o->u.textCharAtt.lfHeight;
        }
        // Everything needed is already copied into d, since o must not be read once it is
        // destroyed.
        t->GFdestroyObject(t, o);
        if (d.id == nxtPageObjID) {
            pages.emplace_back();
        } else {
            pages.back().push_back(d);
        }
    }
    pages.pop_back();  // what follows the last next-page object
    return pages;
}

void OnePlugin::shutDown(void* handle) {
    if (handle) static_cast<SourceHandle*>(handle)->fpShutDown(handle);
}

std::string Utf16ToUtf8(const uint8_t* p, size_t bytes) {
    std::string out;
    for (size_t i = 0; i + 1 < bytes; i += 2) {
        uint32_t c = uint32_t(p[i]) | (uint32_t(p[i + 1]) << 8);
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < bytes) {
            uint32_t lo = uint32_t(p[i + 2]) | (uint32_t(p[i + 3]) << 8);
            if (lo >= 0xDC00 && lo < 0xE000) {
                // For D83D DCC4 this gives 0x10000 + 0xF400 + 0xC4 = 0x1F4C4, written below as F0
                // 9F 93 84.
                c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
                i += 2;
            }
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

TestPool::TestPool() {
    // The callback gets just the allocator's address and takes it for the pool's own, so table_
    // has to remain the first member.
    table_.fpAlloc = [](tag_RQAllocator* a, int32_t size) -> void* {
        if (size < 0) return nullptr;
        // The extra byte gives a request for zero bytes a real block too.
        void* p = std::malloc(size_t(size) + 1);
        if (p) reinterpret_cast<TestPool*>(a)->blocks_.push_back(p);
        return p;
    };
    heap_.pAllocator = &table_;
}

TestPool::~TestPool() {
    for (void* p : blocks_) std::free(p);
}

}  // namespace jotbinder::testing
