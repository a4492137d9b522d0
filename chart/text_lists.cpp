// Text object lists for labels and titles: copies of the host's name lists
// prepared for measuring, new lists for printed values, and their measuring.
// The host's own lists are never changed: the engine works on copies.
#include <cstring>

#include "common/saturate.h"
#include "plotsmith.h"

namespace {

// Both list builders hand back lists that run from a text start to a text end. Copying adds what
// the source lacks, while building appends start, attributes, string and end in that order. An
// object belongs to this code until GFaddObjList accepts it; after that a failure is cleaned up
// through freeList on the whole list.
constexpr int32_t kDefaultTextHeight = 15;

// A copied list gets a text start in front (flag word 1), a character height
// when its attributes have none, and a text end at its end.
bool prepareCopy(GraphPlot* p, _GFTPobjList** list) {
    _GFTPgfifServices* t = p->gfif;
    _GFTPobjList* first = *list;
    if (!first || !first->pObject || first->pObject->objectID != textStartObjID) {
        _GFTPobject* start = t->GFcreateObject(t, textStartObjID);
        if (!start) return false;
        // Position 0 puts the object in front and so changes *list; the steps below read the new
        // head.
        if (!t->GFaddObjList(t, list, start, 0)) {
            t->GFdestroyObject(t, start);
            return false;
        }
    }
    (*list)->pObject->u.textStart.nFlags = 1;
    // Only the object right behind the start is looked at, so character attributes further on keep
    // a zero height.
    _GFTPobjList* second = t->GFgetObjListNode(t, *list, 1);
    if (second && second->pObject && second->pObject->objectID == textCharAttObjID) {
        GFtextCharAttPayload& a = second->pObject->u.textCharAtt;
        if (a.lfHeight == 0 && a.lfWidth == 0) a.lfHeight = kDefaultTextHeight;
    }
    _GFTPobjList* last = t->GFgetObjListNode(t, *list, -1);
    if (!last || !last->pObject || last->pObject->objectID != textEndObjID) {
        _GFTPobject* end = t->GFcreateObject(t, textEndObjID);
        if (!end) return false;
        if (!t->GFaddObjList(t, list, end, -1)) {
            t->GFdestroyObject(t, end);
            return false;
        }
    }
    return true;
}

// Takes over o whatever happens: it ends up in the list or destroyed. A null o counts as failure,
// so callers can pass on a creation result unchecked.
bool append(GraphPlot* p, _GFTPobjList** list, _GFTPobject* o) {
    if (!o) return false;
    if (!p->gfif->GFaddObjList(p->gfif, list, o, -1)) {
        p->gfif->GFdestroyObject(p->gfif, o);
        return false;
    }
    return true;
}

}  // namespace

_GFTPobjList* copyNameList(GraphPlot* p, _GFTPobjList* names) {
    if (!names) return nullptr;
    _GFTPobjList* copy = p->gfif->GFcopyObjList(p->gfif, names);
    if (!copy) return nullptr;
    if (!prepareCopy(p, &copy)) {
        freeList(p, &copy);
        return nullptr;
    }
    return copy;
}

_GFTPobjList* newLabelList(GraphPlot* p, int axis, const char* text) {
    _GFTPgfifServices* t = p->gfif;
    _GFTPobjList* list = nullptr;
    size_t n = strlen(text);
    _GFTPobject* start = t->GFcreateObject(t, textStartObjID);
    if (start) start->u.textStart.nFlags = 1;
    bool ok = append(p, &list, start);
    if (ok) {
        _GFTPobject* att = t->GFcreateObject(t, textCharAttObjID);
        if (att) {
            // The font is copied by value, so the default height set below stays out of the axis
            // record.
            att->u.textCharAtt = p->chart->axes[axis].labelFont;
            if (att->u.textCharAtt.lfHeight == 0 && att->u.textCharAtt.lfWidth == 0)
                att->u.textCharAtt.lfHeight = kDefaultTextHeight;
        }
        ok = append(p, &list, att);
    }
    if (ok) {
        _GFTPobject* str = t->GFcreateObject(t, textStringObjID);
        // The copy below moves n bytes without the terminator and relies on the spare byte being
        // zero. If the allocation fails, str is destroyed and set to null, which append then
        // reports as failure.
        char* block = str ? static_cast<char*>(t->GFcalloc(t, int64_t(n) + 1, 1)) : nullptr;
        if (str && !block) {
            t->GFdestroyObject(t, str);
            str = nullptr;
        }
        if (str) {
            memcpy(block, text, n);
            str->u.textString.pText = reinterpret_cast<uint8_t*>(block);
        }
        ok = append(p, &list, str);
    }
    if (ok) ok = append(p, &list, t->GFcreateObject(t, textEndObjID));
    if (!ok) freeList(p, &list);
    return list;
}

bool measureList(GraphPlot* p, _GFTPobjList* list, int* width, int* height) {
    *width = *height = 0;
    if (!list || !p->gfif->GFtextListExtent) return false;
    if (!p->gfif->GFtextListExtent(p->chart->textContext, list, 0)) return false;
    const _GFTPobject* first = list->pObject;
    if (!first || first->objectID != textStartObjID) return false;
    // The box holds left, top, right, bottom with y growing upwards: {100, 500, 700, 200} gives
    // width 600 and height 300. Subtracting as doubles keeps extreme coordinates from overflowing
    // before the result is saturated.
    const int32_t* b = first->u.textStart.rcBox;
    *width = docsuite::SaturateCast<int32_t>(double(b[2]) - double(b[0]));
    *height = docsuite::SaturateCast<int32_t>(double(b[1]) - double(b[3]));
    return true;
}
