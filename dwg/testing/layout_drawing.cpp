// Drawings with layouts and blocks for the graphics tests.
#include "dwg/testing/layout_drawing.h"

namespace dwgtest {
namespace {

constexpr uint64_t kBlockControl = 0x01;
constexpr uint64_t kNamedObjects = 0x0C;
constexpr uint64_t kLayoutsDict = 0x1A;
constexpr uint64_t kFirstLayout = 0x30;

void setRecord(R2000Writer& w, uint64_t handle, uint16_t type, bool entity, const std::function<void(BitWriter&)>& f,
               const std::vector<uint64_t>& handles = {}, bool paper = false, uint64_t owner = 0) {
    w.addObjectAt(handle, type, entity, f, handles, paper, owner);
}

}  // namespace

void LineFields(BitWriter& b, double x0, double y0, double x1, double y1) {
    b.B(true);  // z zero
    b.RD(x0);
    b.BB(3);  // a whole double, no default
    b.RD(x1);
    b.RD(y0);
    b.BB(3);
    b.RD(y1);
    b.B(true);  // thickness 0
    b.B(true);  // extrusion (0, 0, 1)
}

void CircleFields(BitWriter& b, double x, double y, double r) {
    b.BD3(x, y, 0);
    b.BD(r);
    b.B(true);
    b.B(true);
}

LayoutDrawing::LayoutDrawing(const std::string& versionTag) {
    writer.versionTag = versionTag;
    writer.classNames = {"LAYOUT"};
}

std::vector<uint8_t> LayoutDrawing::build() {
    R2000Writer& w = writer;
    const bool r2004 = w.versionCode() >= 7;
    w.blockControl = kBlockControl;
    w.namedObjectsDict = kNamedObjects;
    w.layoutDict = layouts.empty() ? 0 : kLayoutsDict;
    w.modelSpaceBlock = kModelSpaceBlock;
    w.paperSpaceBlock = kPaperSpaceBlock;
    // The named objects dictionary: ACAD_LAYOUT when there are layouts.
    setRecord(w, kNamedObjects, 42, false, [&](BitWriter& b) {
        b.BL(layouts.empty() ? 0 : 1);
        b.BS(0);
        b.RC(0);
        if (!layouts.empty()) b.TV("ACAD_LAYOUT");
    }, layouts.empty() ? std::vector<uint64_t>{} : std::vector<uint64_t>{kLayoutsDict});
    if (!layouts.empty()) {
        std::vector<uint64_t> items;
        for (size_t i = 0; i < layouts.size(); ++i) items.push_back(kFirstLayout + i);
        setRecord(w, kLayoutsDict, 42, false, [&](BitWriter& b) {
            b.BL(uint32_t(layouts.size()));
            b.BS(0);
            b.RC(0);
            for (const LayoutSpec& l : layouts) b.TV(l.name);
        }, items);
    }
    for (size_t i = 0; i < layouts.size(); ++i) {
        const LayoutSpec& l = layouts[i];
        std::vector<uint64_t> hs;
        if (r2004) hs.push_back(0);  // plot view
        hs.push_back(l.model ? kModelSpaceBlock : l.block >= 0 ? blocks[size_t(l.block)].header : kPaperSpaceBlock);
        setRecord(w, kFirstLayout + i, 500, false, [&](BitWriter& b) {
            b.TV("");
            b.TV("");
            b.BS(0);
            for (int k = 0; k < 6; ++k) b.BD(0);
            b.TV("");
            b.BD(0);
            b.BD(0);
            for (int k = 0; k < 3; ++k) b.BS(0);
            for (int k = 0; k < 4; ++k) b.BD(0);
            if (!r2004) b.TV("");
            b.BD(1);
            b.BD(1);
            b.TV("");
            b.BS(0);
            b.BD(1);
            b.BD(0);
            b.BD(0);
            if (r2004) for (int k = 0; k < 3; ++k) b.BS(0);
            b.TV(l.name);
            b.BS(uint16_t(l.tab));
            b.BS(0);
            b.BD3(0, 0, 0);
            b.RD(l.limits[0]);
            b.RD(l.limits[1]);
            b.RD(l.limits[2]);
            b.RD(l.limits[3]);
            b.BD3(0, 0, 0);
            b.BD3(1, 0, 0);
            b.BD3(0, 1, 0);
            b.BD(0);
            b.BS(0);
            b.BD3(l.extents[0], l.extents[1], 0);
            b.BD3(l.extents[2], l.extents[3], 0);
            if (r2004) b.RL(0);
        }, hs);
    }
    // Block records: model space, paper space, then the extra blocks.
    struct Rec {
        std::string name;
        uint64_t header;
        const std::vector<EntitySpec>* entities;
        bool paper;
        bool owned;
        uint64_t layout;
    };
    const uint64_t modelLayout = layouts.empty() ? 0 : kFirstLayout;
    const uint64_t paperLayout = layouts.size() > 1 ? kFirstLayout + 1 : 0;
    std::vector<Rec> recs = {{"*Model_Space", kModelSpaceBlock, &modelEntities, false, false, modelLayout},
                             {"*Paper_Space", kPaperSpaceBlock, &paperEntities, true, false, paperLayout}};
    for (size_t i = 0; i < blocks.size(); ++i) {
        uint64_t layout = 0;
        for (size_t k = 0; k < layouts.size(); ++k)
            if (layouts[k].block == int(i)) layout = kFirstLayout + k;
        recs.push_back({blocks[i].name, blocks[i].header, &blocks[i].entities, false, blocks[i].owned, layout});
    }
    std::vector<uint64_t> controlled;
    uint64_t next = kFirstModelEntity - 1;
    for (size_t r = 0; r < recs.size(); ++r) {
        const Rec& rec = recs[r];
        if (r >= 2) controlled.push_back(rec.header);
        // BLOCK, the entities on consecutive handles (no links), ENDBLK.
        const uint64_t block = next++;
        setRecord(w, block, 4, true, [&](BitWriter& b) { b.TV(rec.name); }, {}, rec.paper);
        std::vector<uint64_t> owned;
        for (const EntitySpec& e : *rec.entities) {
            owned.push_back(next);
            setRecord(w, next++, e.type, true, e.fields, e.handles, rec.paper || e.paperSpace,
                      rec.owned ? rec.header : 0);
        }
        const uint64_t endblk = next++;
        setRecord(w, endblk, 5, true, [](BitWriter&) {}, {}, rec.paper);
        next = (next + 0x10) & ~uint64_t(0xF);
        next += 1;
        std::vector<uint64_t> hs = {0, block};
        if (r2004) {
            hs.insert(hs.end(), owned.begin(), owned.end());
        } else {
            hs.push_back(owned.empty() ? 0 : owned.front());
            hs.push_back(owned.empty() ? 0 : owned.back());
        }
        hs.push_back(endblk);
        hs.push_back(rec.layout);
        setRecord(w, rec.header, 49, false, [&](BitWriter& b) {
            b.TV(rec.name);
            b.B(false);
            b.BS(0);
            for (int k = 0; k < 5; ++k) b.B(false);
            b.B(false);  // loaded
            if (r2004) b.BL(uint32_t(owned.size()));
            b.BD3(0, 0, 0);
            b.TV("");
            b.RC(0);  // no inserts
            b.TV("");
            b.BL(0);  // no preview
        }, hs);
    }
    controlled.push_back(kModelSpaceBlock);
    controlled.push_back(kPaperSpaceBlock);
    setRecord(w, kBlockControl, 48, false, [&](BitWriter& b) { b.BL(uint32_t(controlled.size() - 2)); }, controlled);
    return w.build();
}

}  // namespace dwgtest
