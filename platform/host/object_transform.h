// The host's part between a reader and a target: readers send coordinates in
// their own units together with matrix objects that map them to the page's
// logical units; the host applies the matrix in force to every object before
// the target sees it.
#pragma once
#include <string>
#include <vector>

#include "common/gf_services.h"
#include "platform/host/face_metrics.h"

namespace gfhost {

class ObjectTransformer {
public:
    explicit ObjectTransformer(_GFTPgfifServices* t);
    ~ObjectTransformer();
    ObjectTransformer(const ObjectTransformer&) = delete;
    ObjectTransformer& operator=(const ObjectTransformer&) = delete;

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
    // are consumed and come out, when the frame ends (or the next object that
    // is not part of it comes), as text attributes and text objects laid out
    // line by line: placed in the frame's box by its alignment code
    // (horizontal x 3 + vertical, each 0 to 2: left, centre, right; top,
    // middle, bottom) and turned about the box's centre by its rotation
    // (tenths of a degree, anticlockwise), the text attributes carrying the
    // rotation as their escapement. False when out of memory.
    bool process(_GFTPobject* object, std::vector<_GFTPobject*>* out);

    const TransformRecord& current() const { return m_; }

    // Frames turn by their rotation (the default); off, every frame is drawn
    // unrotated, its rotation not looked at.
    void setRotatedFrames(bool on) { rotatedFrames_ = on; }

private:
    // The frame being laid out.
    struct Frame {
        bool open = false;
        int32_t left = 0, top = 0, right = 0, bottom = 0;
        int32_t indent = 0;
        int32_t height = 240;  // em height of the characters in reader units
        FaceKind face = FaceKind::Sans;  // the face they are drawn in, for their widths
        bool bold = false;
        int32_t x = 0, baseline = 0;
        bool lineStarted = false;
        int32_t rotation = 0;  // tenths of a degree
        uint32_t align = 0;    // horizontal x 3 + vertical
    };
    // One laid-out line: where its first run starts, where its text ends by
    // the widths of the face each run is drawn in, its baseline and its step
    // down.
    struct Line {
        double start = 0, end = 0;
        int32_t baseline = 0;
        int64_t step = 0;
    };
    // An object of the frame waiting for the frame's end: its line (for text
    // objects; -1 for attributes).
    struct Held {
        _GFTPobject* object;
        int64_t line;
    };
    bool textRun(const uint8_t* text, int64_t bytes, uint32_t charSet);
    // Draws units [from, to) of a run at the line's end.
    bool place(const std::u16string& units, size_t from, size_t to);
    bool charAttributes(const GFtextCharAttPayload& a);
    void newLine();
    // Places, turns and maps the held objects and appends them to out.
    bool flush(std::vector<_GFTPobject*>* out);

    _GFTPgfifServices* t_;
    TransformRecord m_;
    Frame frame_;
    std::vector<Line> lines_;
    std::vector<Held> held_;
    bool rotatedFrames_ = true;
};

// Text in the given set (51 UTF-16 little-endian, 53 UTF-8, others single-byte
// Latin-1) as UTF-16 little-endian units.
std::u16string toUtf16(const uint8_t* text, size_t bytes, uint32_t charSet);

}  // namespace gfhost
