// Handlers of the geometric entities and the objects that build the layout
// and block tables or steer the drawing.
#pragma once
#include "dwg/context.h"

namespace draftmoor {

int dwgLINE(GFTPDWGsGlobal* g);
int dwgCIRCLE(GFTPDWGsGlobal* g);
int dwgARC(GFTPDWGsGlobal* g);
int dwgLWPLINE(GFTPDWGsGlobal* g);
int dwgPOLYLINE_2D(GFTPDWGsGlobal* g);
int dwgVERTEX_2D(GFTPDWGsGlobal* g);
int dwgLEADER(GFTPDWGsGlobal* g);

int dwgDICTIONARY(GFTPDWGsGlobal* g);
int dwgLAYOUT(GFTPDWGsGlobal* g);
int dwgBLOCK_CONTROL(GFTPDWGsGlobal* g);
int dwgBLOCK_HEADER(GFTPDWGsGlobal* g);
int dwgBLOCK(GFTPDWGsGlobal* g);
int dwgINSERT(GFTPDWGsGlobal* g);
int dwgVIEWPORT_ENTITY(GFTPDWGsGlobal* g);

// The dispatch of the graphics types.
int dwgGraphicsData(GFTPDWGsGlobal* g);

// The layout or block tables indexed by handle: built once a table is
// filled; the entry of a handle (the first in table order), or -1.
int dwgIndexTable(GFTPDWGsGlobal* g, bool layouts);
int64_t dwgTableEntry(const GFTPDWGsGlobal* g, bool layouts, uint64_t handle);

// The handle at position i of the current object's handle list, or 0.
uint64_t dwgHandleAt(const GFTPDWGsGlobal* g, int64_t i);

}  // namespace draftmoor
