// Collections hanging off pages and shapes: layers and a shape's layer
// membership, comments (annotations), and the document's masters.
#pragma once
#include <cstdint>
#include <ctime>

#include "vsd/query/query.h"

namespace plancraft {

struct VISLAYER {
    int32_t flag;
};

struct VISANNOTATION {
    double x, y;
    uint32_t user;
    uint32_t number;
    struct tm date;
    uint32_t flags;
};

CVisObj* GetLayerCollCommon(const CVisList* doc, const CVisObj* page);
uint32_t _cLayers(const CVisList* doc, const CVisObj* page);
CVisObj* _GetLayer(const CVisList* doc, const CVisObj* page, int32_t index);
int _GetLayerByIndex(const CVisList* doc, const CVisObj* page, int32_t index, VISLAYER* out);
uint64_t _GetLayerName(const CVisList* doc, const CVisObj* page, int32_t index, uint8_t* buffer, uint64_t size);
int _GetLayerMembership(const CVisList* doc, const CVisObj* shape, char* buffer, int32_t size);

CVisObj* GetAnnotCollObjCommon(const CVisList* doc, const CVisObj* page);
uint32_t _cAnnotations(const CVisList* doc, const CVisObj* page);
CVisObj* _GetAnnotationObjectByIndex(const CVisList* doc, const CVisObj* page, int32_t index);
int _GetAnnotationByIndex(const CVisList* doc, const CVisObj* page, int32_t index, VISANNOTATION* out);
uint64_t _GetAnnotation(const CVisList* doc, const CVisObj* annotation, uint8_t* buffer, uint64_t size);
int _GetAnnotationUserID(const CVisList* doc, const CVisObj* annotation, uint32_t* user);
uint64_t _GetAnnotationDate(const CVisList* doc, const CVisObj* annotation, int32_t, uint16_t* buffer, uint64_t size);

uint32_t _cMasters(const CVisList* doc);
uint32_t _GetMasterID(const CVisList* doc, int32_t index);
CVisObj* _GetMaster(const CVisList* doc, uint32_t id);
uint64_t _GetMasterPrompt(const CVisList* doc, const CVisObj* master, uint8_t* buffer, uint64_t size);

}  // namespace plancraft
