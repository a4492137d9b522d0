// The stand-in host: builds both service tables and the start record.
#include "platform/host/host.h"

#include <unistd.h>

#include <climits>
#include <cstring>

#include "platform/host/host_state.h"

namespace gfhost {

Host::State* stateOf(tag_TPZAPIServices* g) { return g ? static_cast<Host::State*>(g->pHostState) : nullptr; }

Host::Host(HostOptions options) : state_(std::make_unique<State>()) {
    tuneProcessHeap();
    State& s = *state_;
    s.options = std::move(options);
    pluginDirectory() = s.options.pluginDir;
    if (!s.options.configFile.empty()) parseIni(s.options.configFile, &s.config);
    s.settings.pszDataDir = s.options.dataDir.c_str();
    s.settings.nReplacementChar = s.options.replacementChar;

    _GFTPgfifServices* t = &s.objTable;
    tag_TPZAPIServices* g = &s.genTable;
    installHeapSlots(t, g);
    installObjectSlots(t);
    installListSlots(t);
    installGeometrySlots(t);
    installStreamSlots(t, g);
    installLibrarySlots(g);
    installObjectLibrarySlots(t);
    installTextExtentSlots(t);
    installConfigSlots(g);
    installCharsetSlots(g);
    installTextSlots(g);
    gfhostInstallDrawContext(t);
    t->pHostState = &s;
    g->pHostState = &s;
    g->pHeapCtx = &s;
    g->pHostSettings = &s.settings;
    g->nLastError = 0;
    g->nOutCharSet = s.options.defaultOutCharSet;
    g->nOpacity = 100;
    g->nPGFlags = s.options.pageFlags;
    time_t now = time(nullptr);
    localtime_r(&now, &g->tmNow);
    strncpy(g->szPassword, s.options.password.c_str(), sizeof(g->szPassword) - 1);
}

Host::~Host() = default;

_GFTPgfifServices* Host::objServices() { return &state_->objTable; }
tag_TPZAPIServices* Host::genServices() { return &state_->genTable; }
const HostOptions& Host::options() const { return state_->options; }

_GFTPprofile Host::makeProfile(uint32_t request) const {
    _GFTPprofile p{};
    p.nRequest = request;
    p.pObjServices = const_cast<_GFTPgfifServices*>(&state_->objTable);
    p.pGenServices = const_cast<tag_TPZAPIServices*>(&state_->genTable);
    uint8_t* options = state_->readerOptions.data();
    const uint32_t graphics = state_->options.graphics ? 1 : 0;
    memcpy(options + kGraphicsOptionOffset, &graphics, 4);
    p.pOptions = options;
    return p;
}

void Host::setFontName(int32_t index, const std::string& name) { state_->fonts[index] = name; }
std::vector<std::string> Host::loggedMessages() const { return state_->log; }

int64_t Host::liveBlocks() const { return heapLiveBlocks(); }
int64_t Host::liveObjects() const { return liveObjectCount(); }
std::vector<std::string> Host::textureCallbacksSeen() const { return state_->textureCallbacks; }
std::vector<HostOption> Host::hostOptions() const { return state_->hostOptions; }

std::string executableDir() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0) return ".";
    buf[n] = 0;
    std::string p(buf);
    size_t slash = p.rfind('/');
    return slash == std::string::npos ? "." : p.substr(0, slash);
}

}  // namespace gfhost
