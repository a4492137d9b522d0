// The document stream's loader: the 54-byte header, then the walk of the
// pointer tree from the root, loading and decompressing every object and
// splitting chunk streams into chunk objects.
#pragma once
#include <cstdint>

#include "vsd/tree/vis_list.h"

namespace plancraft {

inline constexpr uint32_t kHeaderSize = 54;
inline constexpr char kSignature[] = "Visio (TM) Drawing\r\n";
// A document may decode at most this multiple of its stream's size in all;
// pointers that lead to the same bytes many times over end there.
inline constexpr uint64_t kLoadBudgetFactor = 64;

struct tagERRDESC {
    uint32_t code = 0;  // 768 bad signature, 1024 unknown version
};

// Called for each object added by the walk; returns its parameter.
using VisObjCallback = long (*)(CVisList* list, CVisObj* obj, long parentParam, void* context);

// A new table holding the root at index 0, or null with the error code set.
// header must hold kHeaderSize bytes.
CVisList* InitAPI(const unsigned char* header, long param, tagERRDESC* error);
// 1 when the whole pointer tree was loaded and a Document object was met.
// streamSize bounds every read of the stream (0: the header's document size).
int OpenVisioDocument(void* list, const uint8_t* stream, VisObjCallback callback, int version, void* context,
                      uint64_t streamSize = 0);
void ReleaseAPI(void* list);
CVisObj* CreateChildVisObject(CVisObj* parent, int index, int version);
void OpenVisExObj(CVisList* list, CVis6Obj* stream, CVisObj* parent, uint32_t parentIndex, int count,
                  uint32_t docSize);
// The version 3-5 counterpart; the position after the last chunk it added.
const uint8_t* OpenVis3Obj(CVisList* list, CVisObj* obj, unsigned short count, const uint8_t* end,
                           uint32_t parentIndex, uint32_t docSize);
void BindObject(CVisList* list, CVisObj* obj);
uint32_t DeliveryObject(CVisList* list, CVisObj* obj, uint32_t parentIndex);

}  // namespace plancraft
