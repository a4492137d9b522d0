// Object records: lookup by handle, framing, CRC, header, common entity data
// and handles, then the type handler.
#pragma once
#include "dwg/context.h"

namespace draftmoor {

// Object types the reader names.
enum DwgObjectType : uint16_t {
    kTypeText = 1,
    kTypeAttrib = 2,
    kTypeAttdef = 3,
    kTypeBlock = 4,
    kTypeEndblk = 5,
    kTypeSeqend = 6,
    kTypeInsert = 7,
    kTypeMinsert = 8,
    kTypeVertex2d = 10,
    kTypePolyline2d = 15,
    kTypeArc = 17,
    kTypeCircle = 18,
    kTypeLine = 19,
    kTypeMtext = 44,
    kTypeLeader = 45,
    kTypeViewport = 34,
    kTypeBlockControl = 48,
    kTypeBlockHeader = 49,
    kTypeDictionary = 42,
    kTypeLwpolyline = 77,
    kTypeXrecord = 79,
    kTypeLayout = 82,
    kTypeProxyEntity = 498,
};

constexpr uint16_t kFirstClassNumber = 500;

bool dwgIsEntityType(uint16_t type);
bool dwgIsTextType(uint16_t type);

int dwgGetObject(GFTPDWGsGlobal* g, uint64_t handle);
int dwgLoadObject(GFTPDWGsGlobal* g, const DwgMapEntry* entry);

// The text-only walk over every object of the map, in map order.
int dwgR15Text(GFTPDWGsGlobal* g);

// The type handlers: the data position after the common data, the handle list filled.
int dwgObjectData(GFTPDWGsGlobal* g);

}  // namespace draftmoor
