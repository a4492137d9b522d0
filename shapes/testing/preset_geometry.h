// The preset geometry of the shared corpus (ECMA-376 presetShapeDefinitions):
// an evaluator of each preset's guide formulas and built-in guides, and a
// walker of its paths that gives the vertices of each subpath.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace sptest {

struct Vertex {
    double x;
    double y;  // y grows downwards, as in the preset's own space
};

class PresetCatalogue {
public:
    // Reads the catalogue; false when the file cannot be read or holds no preset.
    bool load(const std::string& path);
    bool has(const std::string& name) const { return presets_.count(name) != 0; }
    // The vertices of every straight-edged subpath (moveTo, lnTo) of the
    // preset's paths on a w x h box, with adjust values or guides overridden
    // by name. A subpath holding curves is left out.
    std::vector<std::vector<Vertex>> vertices(const std::string& name, double w, double h,
                                              const std::map<std::string, double>& overrides) const;

    struct Element {
        std::string name;
        std::map<std::string, std::string> attrs;
        std::vector<Element> children;
    };

private:
    std::map<std::string, Element> presets_;
};

// The catalogue of the shared corpus, read once; null without the corpus.
const PresetCatalogue* CorpusCatalogue();

// How a converter's first polygon relates to its preset: the preset's name,
// the adjust values the converter has built in, whether it follows the
// flips, our guide number for the preset's "adj" (adjN is guide N), and
// whether the outline is the preset's last subpath instead of its first.
struct PresetOutline {
    uint32_t type;
    const char* preset;
    std::map<std::string, double> fixed;
    bool flips = true;
    int adjGuide = 0;
    bool lastSubpath = false;
    uint32_t guideOf(const std::string& adjustName) const;
    std::string adjustName(uint32_t guide) const;
};

// Every polygon converter whose outline the catalogue gives.
const std::vector<PresetOutline>& PresetOutlines();
const PresetOutline* PresetOutlineOf(uint32_t type);

// The largest distance (per axis) between a converter's points and the
// preset's vertices on a w x h anchor at (left, bottom) of the page (y up),
// mirrored by the flips, as one cycle from any start in either direction,
// our points within merge of the one before them (on both axes) dropped;
// infinite when the counts differ, not a number when two distinct vertices
// of the preset lie within twice merge of each other. why shows both.
double OutlineDistance(const PresetCatalogue& catalogue, const PresetOutline& row, double left, double bottom, double w,
                       double h, uint32_t flips, const std::map<std::string, double>& adjust,
                       const std::vector<std::pair<double, double>>& points, double merge, std::string* why);

}  // namespace sptest
