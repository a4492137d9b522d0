// The preset geometry of the shared corpus (ECMA-376 presetShapeDefinitions):
// an evaluator of each preset's guide formulas and built-in guides, and a
// walker of its paths that gives the vertices of each subpath.
#pragma once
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

}  // namespace sptest
