// The host's part between a reader and a target: readers send coordinates in
// their own units together with matrix objects that map them to the page's
// logical units; the host applies the matrix in force to every object before
// the target sees it.
#pragma once
#include <string>
#include <vector>

#include "common/gf_services.h"

namespace gfhost {

class ObjectTransformer {
public:
    explicit ObjectTransformer(_GFTPgfifServices* t);

    // Takes one object from the reader. A matrix object becomes the matrix in
    // force; any other object is mapped by it. Returns the object to hand on:
    // the same object, or a replacement when its shape changes under the
    // matrix (a rotated rectangle becomes a polygon, a circle an ellipse), in
    // which case the original has been destroyed. Returns null only when a
    // replacement could not be made (the original is destroyed then too).
    _GFTPobject* apply(_GFTPobject* object);

    // Takes one object from the reader and appends what the target is to see
    // to out, mapped: most objects pass through apply(); the objects of a text
    // frame (text start, attributes, runs, bullets, tabs, breaks and text end)
    // are consumed and come out as text attributes and text objects laid out
    // line by line from the frame's top left. False when out of memory.
    bool process(_GFTPobject* object, std::vector<_GFTPobject*>* out);

    const TransformRecord& current() const { return m_; }

    // With rotated frames on, a text start's rotation (tenths of a degree,
    // counter-clockwise) turns its frame about the centre of its box: the
    // lines are laid out as usual, then each line's start is turned and the
    // text is drawn at that escapement. Off (the default), text is drawn
    // unrotated.
    void setRotatedFrames(bool on) { rotatedFrames_ = on; }

private:
    // The frame being laid out.
    struct Frame {
        bool open = false;
        int32_t left = 0, top = 0, right = 0, bottom = 0;
        int32_t indent = 0;
        int32_t height = 240;  // character height in reader units
        int32_t x = 0, baseline = 0;
        bool lineStarted = false;
        int32_t rotation = 0;  // tenths of a degree; 0 when drawn unrotated
    };
    // A point of the frame turned by its rotation about the centre of its box.
    void turn(int32_t* x, int32_t* y) const;
    bool textRun(const uint8_t* text, int64_t bytes, uint32_t charSet, std::vector<_GFTPobject*>* out);
    bool charAttributes(const GFtextCharAttPayload& a, std::vector<_GFTPobject*>* out);
    void newLine();

    _GFTPgfifServices* t_;
    TransformRecord m_;
    Frame frame_;
    bool rotatedFrames_ = false;
};

// Text in the given set (51 UTF-16 little-endian, 53 UTF-8, others single-byte
// Latin-1) as UTF-16 little-endian units.
std::u16string toUtf16(const uint8_t* text, size_t bytes, uint32_t charSet);

}  // namespace gfhost
