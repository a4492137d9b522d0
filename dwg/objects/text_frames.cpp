// Text frames of the graphics pages. Graphics pages are not built yet, so
// these only release the text they are handed.
#include "dwg/bits/bitstream.h"
#include "dwg/objects/text_entities.h"

namespace draftmoor {

int dwgGraphicsText(GFTPDWGsGlobal* g, const DwgTextPlacement*, uint8_t* text, uint32_t, uint16_t, bool, uint16_t,
                    uint16_t, bool) {
    dwgFree(g, text);
    return kOk;
}

int dwgGraphicsMtext(GFTPDWGsGlobal* g, const DwgMtextPlacement*, uint8_t* text, uint32_t, uint16_t, bool) {
    dwgFree(g, text);
    return kOk;
}

}  // namespace draftmoor
