// Drawings with layouts and blocks for the graphics tests: the header's
// control handles, the block control object, the model-space and paper-space
// block records with their BLOCK and ENDBLK entities, the layouts dictionary
// and its LAYOUT objects, around the entities a test adds.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "dwg/testing/dwg_writer.h"

namespace dwgtest {

// An entity's type and its fields after the common data; extra handles after
// the common entity handles (an INSERT's block header, a polyline's vertices).
struct EntitySpec {
    uint16_t type;
    std::function<void(BitWriter&)> fields;
    std::vector<uint64_t> handles;
    bool paperSpace = false;
};

struct LayoutSpec {
    std::string name;
    int16_t tab;
    bool model;  // the model-space layout (scaled to its limits)
    double limits[4];
    double extents[4];
    int block = -1;  // a paper layout's own block: an index into blocks, else *Paper_Space
};

class LayoutDrawing {
public:
    explicit LayoutDrawing(const std::string& versionTag = "AC1015");
    R2000Writer writer;
    std::vector<LayoutSpec> layouts;
    std::vector<EntitySpec> modelEntities;
    std::vector<EntitySpec> paperEntities;
    // Handles the entities' records take, in order, from here.
    static constexpr uint64_t kFirstModelEntity = 0x101;
    static constexpr uint64_t kModelSpaceBlock = 0x1F;
    static constexpr uint64_t kPaperSpaceBlock = 0x1B;
    // A further block record with its own entities, at its own coordinates.
    struct ExtraBlock {
        std::string name;
        uint64_t header;
        std::vector<EntitySpec> entities;
        // Entities owned by the block record (entity mode 0), as every block
        // but the two spaces keeps them.
        bool owned = false;
    };
    std::vector<ExtraBlock> blocks;
    std::vector<uint8_t> build();
};

// Field writers of the entities the tests draw.
void LineFields(BitWriter& b, double x0, double y0, double x1, double y1);
void CircleFields(BitWriter& b, double x, double y, double r);

}  // namespace dwgtest
