// Random documents of drawing objects, as a reader plug-in hands them to the
// writer: pages with their own size and page rectangle (large and negative
// coordinates included), matrices, line and fill attributes, polylines,
// polygons, rectangles, ellipses and arcs, runs of UTF-16 text with fonts and
// colours, and clip rectangles. Each document is drawn through the writer's
// entry points, loaded by file name through the stand-in host, and comes back
// as one EMF file per page with a model of what each page must show.
#pragma once
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace gfhost {
class Host;
class Library;
}

namespace emfrand {

// Boxes in the EMF's logical units: left, top, right, bottom (y down).
struct Box {
    int64_t l = 0, t = 0, r = 0, b = 0;
};

// A solid-filled closed shape that nothing drawn later on its page touches and
// no clip cuts: its colour must show inside `inner`.
struct Fill {
    std::string kind;  // rectangle, polygon, ellipse, rounded
    Box inner;
    uint32_t rgb = 0;
};

// A run of text; `ink` is where its glyphs stand (a little wider than drawn).
struct Text {
    std::u16string text;
    int64_t x = 0, y = 0;  // reference point, EMF units
    Box ink;
    bool visible = true;  // inside the clip and left alone by later objects
    // Appended at the end of the run before it (EMR_SMALLTEXTOUT, which
    // LibreOffice does not draw): checked in the file, not in its rendering.
    bool appended = false;
};

struct Page {
    double widthIn = 0, heightIn = 0;
    int32_t rcPage[4] = {};
    Box frame;  // the page in EMF units: everything is drawn inside it
    // The page's left edge lies further from x 0 than the page is wide. The
    // file says so consistently, but LibreOffice then shows only part of it:
    // such a page must only open there.
    bool far = false;
    std::vector<Box> marks;  // black squares at the four corners, drawn last
    std::vector<Fill> fills;
    std::vector<Text> texts;
    std::vector<uint8_t> emf;
};

struct Document {
    uint64_t seed = 0;
    std::vector<Page> pages;
    std::string error;  // empty when the writer took every object
};

// The entry points of a loaded writer.
struct Entries {
    void* (*start)(void* io, void* profile, void* progress) = nullptr;
    int (*put)(void* handle, void* object) = nullptr;
    void (*shut)(void* handle) = nullptr;
};

// Text made of parts appended one by one (strings, and numbers in decimal).
inline void appendPart(std::string& s, const std::string& p) { s += p; }
inline void appendPart(std::string& s, const char* p) { s += p; }
template <typename N>
    requires std::is_arithmetic_v<N>
void appendPart(std::string& s, N n) {
    s += std::to_string(n);
}
template <typename... T>
std::string cat(const T&... parts) {
    std::string s;
    (appendPart(s, parts), ...);
    return s;
}

// Loads the writer by file name through the host and finds its entry points;
// false with a message when it cannot.
bool loadWriter(gfhost::Host& host, gfhost::Library& lib, Entries* writer, std::string* error);

// Generates document `seed` and draws it through the writer.
Document draw(uint64_t seed, gfhost::Host& host, const Entries& writer);

// The model as JSON: {"seed":..,"pages":[{"file":..,"frame":[..],...}]}.
std::string modelJson(const Document& d, const std::vector<std::string>& files);

}  // namespace emfrand
