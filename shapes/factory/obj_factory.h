// The driver of the reader: parses the stream into shapes, converts every
// shape into drawing objects (attributes, matrix, geometry, matrix reset,
// text) and hands them out from the pending list.
#pragma once
#include <cstdint>
#include <vector>

#include "shapes/model/shape.h"
#include "shapes/output/anchor.h"
#include "shapes/output/pending_list.h"

namespace shapeforge {

class ObjFactory {
public:
    explicit ObjFactory(_TPSPContext* context);
    ObjFactory(const ObjFactory&) = delete;
    ObjFactory& operator=(const ObjFactory&) = delete;
    ~ObjFactory();

    bool parseToShapeTree();
    // Converts every shape and ends the list with an end object; false when
    // no object came out at all or the end object cannot be appended.
    bool convert();
    _GFTPobject* getObject() { return pending_.take(); }

    uint32_t getFrameWidth() const { return frameW_; }
    uint32_t getFrameHeight() const { return frameH_; }
    uint32_t getFrameXRes() const { return resX_; }
    uint32_t getFrameYRes() const { return resY_; }

    bool convertShapeToObjs(Shape* shape);
    // Places the shape on the page; false for a shape that yields nothing (a
    // point, or a group rectangle without width or height).
    bool initRectAnchor(Shape* shape);
    bool convertTextObjList(Shape* shape);
    const _TPSPAnchorRect& anchor() const { return anchor_; }

    // An anchor of the whole page, and one of a rectangle's size (EMU) centred
    // on the page (false when the rectangle is a point).
    void getAnchorSize(_TPSPAnchorRect* out) const;
    bool getAnchorSize(const int64_t rect[4], _TPSPAnchorRect* out) const;

private:
    void adjustTextObject(Shape* shape, _GFTPobject* o);

    _TPSPContext* c_;
    _TPSPAnchorRect anchor_{};
    PendingList pending_;
    std::vector<Shape*> shapes_;
    uint32_t frameW_ = 0, frameH_ = 0, resX_ = 0, resY_ = 0;
};

}  // namespace shapeforge
