#include "vsd/tree/type_table.h"

namespace plancraft {

namespace {

// In this order; a lookup stops at the first row of the type.
const ObjectTypeRow kTypes[] = {
    {0, "Visio (TM) Drawing", 34, 34},
    {10, "Text", 0, 0},
    {12, "Image", 0, 0},
    {13, "OLE Embedded Object", 0, 0},
    {14, "Shape's Text", 0, 0},
    {16, "Data 1", 0, 0},
    {17, "Data 2", 0, 0},
    {18, "Data 3", 0, 0},
    {20, "Document", 130, 256},
    {21, "Page", 0, 0},
    {22, "VISIO Color Palette", 0, 0},
    {24, "Fonts Collection", 0, 0},
    {25, "Font", 0, 0},
    {26, "Styles Collection", 0, 0},
    {29, "Masters Collection", 30, 0},
    {30, "Master Shape", 54, 0},
    {35, "Master Icon", 0, 0},
    {38, "Page Setup", 0, 0},
    {39, "Pages Collection", 10, 20},
    {41, "Windows Collection", 0, 0},
    {44, "String Collection", 0, 0},
    {45, "String", 0, 0},
    {50, "Names Collection", 0, 24},
    {52, "Name-UID Pairs", 0, 0},
    {63, "Object 3F", 10, 20},
    {68, "Object 44", 10, 0},
    {70, "PageSheet", 0, 0},
    {71, "Group", 0, 0},
    {72, "Shape", 0, 0},
    {74, "Style", 0, 0},
    {77, "Guide", 0, 0},
    {78, "Foreign Object", 30, 0},
    {79, "DocumentSheet", 0, 0},
    {102, "Text Field", 0, 0},
    {103, "User-defined Cells", 0, 0},
    {104, "Object Transform", 0, 0},
    {105, "Font Format", 0, 0},
    {106, "Paragraph Format", 0, 0},
    {107, "TextBlock Format", 0, 0},
    {108, "Geometry Section", 0, 0},
    {111, "Layers", 0, 0},
    {112, "Control Handles", 0, 0},
    {113, "Connection Points", 0, 0},
    {180, "User Row", 0, 0},
    {188, "Doc Props", 0, 0},
    {201, "Name-UID Pairs", 0, 0},
    {203, "Header/Footer", 0, 0},
    {137, "Start Row", 0, 0},
    {138, "MoveTo", 0, 0},
    {139, "LineTo", 0, 0},
    {0xFFFFFFFF, nullptr, 0, 0},
};

}  // namespace

const ObjectTypeRow* FindObjectType(uint32_t type) {
    for (const ObjectTypeRow* r = kTypes; r->type != 0xFFFFFFFF; ++r) {
        if (r->type == type) return r;
    }
    return nullptr;
}

}  // namespace plancraft
