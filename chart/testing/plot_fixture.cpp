/*
 * Drives the layout plug-in and copies what it produces into plain structs. A Plot parses the SPEC
 * text, builds the records, has the engine create the plot and then, unless told not to, defines
 * the view; the first three steps throw on failure. Reading comes in two forms: plotList walks the
 * list and leaves it intact, while drain has the engine hand over objects one by one and destroys
 * each after copying it.
 */
#include "chart/testing/plot_fixture.h"

#include <cstdlib>
#include <sstream>

namespace charttest {

std::string pluginDir() {
    const char* b = getenv("DOCSUITE_BUILD");
    return b ? std::string(b) + "/bin" : gfhost::executableDir();
}

Engine::Engine() {
    gfhost::HostOptions o;
    o.pluginDir = pluginDir();
    host_ = std::make_unique<gfhost::Host>(o);
    std::string err;
    lib_.open(host_->libraryPath("plotsmith"), &err);
}

Engine& engine() {
    // Built on the first call and kept until the program ends, so plots local to a test can hold a
    // reference to it.
    static Engine e;
    return e;
}

Plot::Plot(Engine& e, const std::string& spec, bool define) : engine_(e) {
    std::string err;
    if (!chartspec::parse(spec, &spec_, &err)) throw std::runtime_error(err);
    records_ = std::make_unique<chartspec::ChartRecords>(e.host().objServices());
    if (!records_->build(spec_)) throw std::runtime_error("records");
    int ok = 0;
    plot_ = e.create()(records_->host(), records_->chart(), &ok);
    if (!plot_ || !ok) throw std::runtime_error("createGraphPlot");
    if (define) this->define();
}

Plot::~Plot() {
    // The destructor body runs before the members are released, so the records still exist while
    // the engine destroys the plot.
    if (plot_) plot_->fpDestroy(plot_);
}

void Plot::define() { plot_->fpDefineView(plot_, &records_->view()); }

Obj describe(const _GFTPobject* o) {
    Obj d;
    d.id = o->objectID;
    // The object id tells which union member is valid, so each is read under its own id. Points
    // and text are copied, which lets drain destroy the object afterwards.
    if (o->objectID == polylineObjID && o->u.polyline.pPoints)
        d.points.assign(o->u.polyline.pPoints->pts, o->u.polyline.pPoints->pts + o->u.polyline.pPoints->nCount);
    if (o->objectID == polygonObjID && o->u.polygon.pPoints)
        d.points.assign(o->u.polygon.pPoints->pts, o->u.polygon.pPoints->pts + o->u.polygon.pPoints->nCount);
    if (o->objectID == textStartObjID) {
        for (int i = 0; i < 4; ++i) d.box[i] = o->u.textStart.rcBox[i];
        d.rotation = o->u.textStart.nRotation;
    }
    if (o->objectID == circleObjID) {
        d.radius = o->u.circle.nRadius;
        d.centre = o->u.circle.ptCenter;
    }
    if (o->objectID == textStringObjID && o->u.textString.pText) {
        // A run with a byte count holds that many bytes; without one it is zero-terminated.
        const char* p = reinterpret_cast<const char*>(o->u.textString.pText);
        d.text = o->u.textString.llBytes > 0 ? std::string(p, size_t(o->u.textString.llBytes)) : std::string(p);
    }
    return d;
}

std::vector<Obj> Plot::plotList() const {
    std::vector<Obj> v;
    for (_GFTPobjList* n = plot_->objList; n; n = n->pNext)
        if (n->pObject) v.push_back(describe(n->pObject));
    return v;
}

std::vector<std::string> Plot::worldLog() const {
    gfhost::Library world;
    std::string err;
    std::vector<std::string> lines;
    if (!world.open(engine_.host().libraryPath("depthmill"), &err)) return lines;
    using LogFn = const char* (*)(Graph3DWorld*, size_t*);
    auto fn = reinterpret_cast<LogFn>(world.symbol("depthmillCallLog"));
    if (!fn) return lines;
    std::istringstream in(fn(plot_->world, nullptr));
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

std::vector<std::string> Plot::calls(const std::string& prefix) const {
    std::vector<std::string> v;
    // A line shorter than the prefix compares unequal, and an empty prefix matches every line.
    for (const std::string& l : worldLog())
        if (l.compare(0, prefix.size(), prefix) == 0) v.push_back(l);
    return v;
}

std::vector<Obj> Plot::drain(size_t limit) {
    std::vector<Obj> v;
    _GFTPgfifServices* t = engine_.host().objServices();
    // The limit bounds the loop if no end object comes. The end object is destroyed like the
    // others but not returned.
    for (size_t i = 0; i < limit; ++i) {
        _GFTPobject* o = plot_->fpProcess(plot_);
        if (!o) break;
        bool end = o->objectID == theEndObjID;
        if (!end) v.push_back(describe(o));
        t->GFdestroyObject(t, o);
        if (end) break;
    }
    return v;
}

long long field(const std::string& line, const std::string& key) {
    // The space before the key keeps "n" from matching inside "min=4", and also means a key at the
    // very start of a line is not found. In "bar n=4" the match is at 3, and 3 + 1 + 2 = 6 is
    // where the digit stands. An absent key gives -1, the same as a field that holds -1.
    size_t at = line.find(" " + key + "=");
    if (at == std::string::npos) return -1;
    return strtoll(line.c_str() + at + key.size() + 2, nullptr, 10);
}

}  // namespace charttest
