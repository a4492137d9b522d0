// The diagram reader's context: the host's header, the service tables, the
// OLE storage and its document stream, the loaded document with the reader's
// own fields, the page table, and the object lists.
#pragma once
#include <cstdint>
#include <vector>

#include "common/gf_objects.h"
#include "common/gf_services.h"
#include "common/gf_stream.h"
#include "common/ole_interface.h"
#include "vsd/doc/vis_doc_ex.h"
#include "vsd/query/formats.h"

namespace plancraft {

inline constexpr uint32_t kVsdSignature = 4556;
inline constexpr uint32_t kVsdFormatId = 50;
// Page-generation flags of the host.
inline constexpr uint32_t kFlagCommentsPages = 0x100;
inline constexpr uint32_t kFlagNoLayerFilter = 0x10;

// Error words of the host.
enum VsdStatus : int {
    kVsdOk = 0,
    kVsdLibrary = 1,
    kVsdMemory = 2,
    kVsdBadInput = 4,
    kVsdInternal = 6,
    kVsdVersion = 7,
};

// One foreground page of the page table.
struct VSDPage {
    uint32_t pageId;
    uint32_t backgroundId;
    tagPOSSIZE frame;
    double dpi;
    double scale;
};

struct HeaderFooterText {
    int64_t size;
    uint16_t* text;
};

// One level of the group chain of the shape being converted, the page's
// top-level shape first: its pin in page inches before any turn, its own
// angle (radians, anticlockwise) and its box in page inches.
struct ShapeTurn {
    double pinX, pinY, angle;
    tagPOSSIZE box;
};

// The reader's fields of the document, zeroed before loading.
struct ReaderFields {
    uint16_t locale;
    uint32_t pictures;
    VISHEADERFOOTER headerFooter;
    bool headerFooterFont;
    HeaderFooterText texts[6];
    int32_t pageCount;
    int32_t pageIndex;
    VSDPage* pages;
    int32_t layerCount;
    int32_t layerCapacity;
    int32_t* layers;
    uint32_t shapesDrawn;  // shapes converted on the page being built
    uint32_t shadowKind;
    double shadow[4];  // offset x, offset y, obliqueness, scale
    std::vector<ShapeTurn> turns;  // the chain of the shape being converted
};

// The document with the reader's fields.
class VsdDocument : public CVisDocEx {
public:
    ReaderFields fields{};
};

struct _GFTPVSDsGlobal {
    SourceHandle header;
    _GFTPgfifServices* gfif;
    tag_TPZAPIServices* zapi;
    void* oleLibrary;
    OLEInterface ole;
    void* oleDocument;
    char* fileName;
    uint32_t charset;
    uint32_t locale;
    VsdDocument* doc;
    uint8_t* buffer;
    int64_t bufferSize;
    int32_t pageCount;
    int32_t currentPage;
    char** pageNames;
    uint32_t pageNameCount;
    _GFTPobjList* pending;
    _GFTPobjList* pendingLast;  // the pending list's last node, or null
    _GFTPobjList* comments;
    _GFTPobjList* shapeList;
    _GFTPobjList* shadowList;
    _GFTPobjList* textList;
};
using VsdContext = _GFTPVSDsGlobal;

inline VSDPage* CurrentPage(VsdContext* g) {
    ReaderFields& f = g->doc->fields;
    if (!f.pages || f.pageIndex < 0 || f.pageIndex >= f.pageCount) return nullptr;
    return &f.pages[f.pageIndex];
}

}  // namespace plancraft
