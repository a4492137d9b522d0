// Test helpers: a one-page document built around given content streams and
// objects, opened through the reader's entry points, with the objects its
// content produced recorded by value.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "pdf/testing/pdf_builder.h"
#include "pdf/testing/reader_session.h"

namespace contenttest {

struct Recorded {
    uint32_t id = 0;
    std::vector<_GFTPpoint> pts;
    int32_t box[4] = {0, 0, 0, 0};
    uint32_t clipMode = 0;
    bool clipShape = false;
    GFlineAttPayload line{};
    GFfillAttPayload fill{};
    TransformRecord m{};
};

inline Recorded Record(const _GFTPobject* o) {
    Recorded r;
    r.id = o->objectID;
    const _GFTPptsList* pl = nullptr;
    if (r.id == polylineObjID) pl = o->u.polyline.pPoints;
    if (r.id == polygonObjID) pl = o->u.polygon.pPoints;
    if (pl) r.pts.assign(pl->pts, pl->pts + pl->nCount);
    if (r.id == rectangleObjID) std::copy(o->u.rect.rcBox, o->u.rect.rcBox + 4, r.box);
    if (r.id == clipAreaObjID) {
        r.clipMode = o->u.clip.nMode;
        r.clipShape = o->u.clip.pShape != nullptr;
        if (r.clipShape) std::copy(o->u.clip.pShape->u.rect.rcBox, o->u.clip.pShape->u.rect.rcBox + 4, r.box);
    }
    if (r.id == polylineAttObjID) r.line = o->u.lineAtt;
    if (r.id == filledAreaAttObjID) r.fill = o->u.fillAtt;
    if (r.id == matrixAttObjID) r.m = o->u.matrix;
    return r;
}

struct Page {
    std::string content;                 // the page's one content stream
    std::vector<std::string> streams;    // or several (objects 10, 11, ...)
    std::string resources = "<< >>";
    std::vector<std::pair<int, std::string>> objects;  // further plain objects (from 20)
    std::vector<std::pair<int, std::pair<std::string, std::string>>> streamObjects;  // num, dict, data
};

inline std::string Build(const Page& p) {
    pdftest::PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] >>");
    std::string contents;
    if (p.streams.empty()) {
        contents = "4 0 R";
    } else {
        contents = "[";
        for (size_t i = 0; i < p.streams.size(); ++i) contents += std::to_string(10 + i) + " 0 R ";
        contents += "]";
    }
    b.Obj(3, "<< /Type /Page /Parent 2 0 R /Resources " + p.resources + " /Contents " + contents + " >>");
    b.Stream(4, "", p.content);
    for (size_t i = 0; i < p.streams.size(); ++i) b.Stream(10 + static_cast<int>(i), "", p.streams[i]);
    for (auto& o : p.objects) b.Obj(o.first, o.second);
    for (auto& s : p.streamObjects) b.Stream(s.first, s.second.first, s.second.second);
    b.ClassicXref("/Root 1 0 R");
    return b.Bytes();
}

// Every object of the document, in order.
inline std::vector<Recorded> Drain(const std::string& bytes, size_t limit = 2000000) {
    pdftest::ReaderSession s(bytes);
    std::vector<Recorded> out;
    if (s.handle == nullptr) return out;
    _GFTPgfifServices* t = s.host.objServices();
    while (out.size() < limit) {
        _GFTPobject* o = getPDFobject(s.handle);
        if (o == nullptr) break;
        out.push_back(Record(o));
        t->GFdestroyObject(t, o);
    }
    return out;
}

// The objects of the page's content: without the three start objects
// (matrix, white fill, media box) and the three end objects (matrix, clip
// reset, next page). Empty when the frame is not there.
inline std::vector<Recorded> ContentOf(const Page& p) {
    std::vector<Recorded> all = Drain(Build(p));
    if (all.size() < 6 || all[0].id != matrixAttObjID || all[2].id != rectangleObjID ||
        all[all.size() - 1].id != nxtPageObjID || all[all.size() - 2].id != clipAreaObjID ||
        all[all.size() - 3].id != matrixAttObjID)
        return {};
    return std::vector<Recorded>(all.begin() + 3, all.end() - 3);
}

inline std::vector<Recorded> ContentOf(const std::string& content) {
    Page p;
    p.content = content;
    return ContentOf(p);
}

inline std::vector<uint32_t> Ids(const std::vector<Recorded>& objs) {
    std::vector<uint32_t> ids;
    for (auto& o : objs) ids.push_back(o.id);
    return ids;
}

inline std::vector<_GFTPpoint> Pts(std::initializer_list<std::pair<int32_t, int32_t>> list) {
    std::vector<_GFTPpoint> v;
    for (auto& p : list) v.push_back({p.first, p.second});
    return v;
}

// A text object as queued: its text (UTF-16BE reduced to ASCII, other
// characters as '?'), start, character set, end (the box's second corner)
// and whether it is text not to be drawn.
struct TextRunSeen {
    std::string text;
    int32_t x, y;
    uint32_t charSet;
    int32_t endX, endY;
    bool invisible;
};

// The text objects of the document, in order.
inline std::vector<TextRunSeen> TextRuns(const std::string& bytes) {
    pdftest::ReaderSession s(bytes);
    std::vector<TextRunSeen> runs;
    if (s.handle == nullptr) return runs;
    _GFTPgfifServices* t = s.host.objServices();
    while (_GFTPobject* o = getPDFobject(s.handle)) {
        if (o->objectID == textObjID) {
            const GFtextPayload& u = o->u.text;
            TextRunSeen r{"", u.rcBox[0], u.rcBox[1], u.nCharSet, u.rcBox[2], u.rcBox[3], u.nKind == GF_TEXT_INVISIBLE};
            for (int64_t i = 0; i + 1 < u.llLength; i += 2) {
                uint32_t c = (u.pText[i] << 8) | u.pText[i + 1];
                r.text += c < 128 ? static_cast<char>(c) : '?';
            }
            runs.push_back(r);
        }
        t->GFdestroyObject(t, o);
    }
    return runs;
}

}  // namespace contenttest

inline bool operator==(const _GFTPpoint& a, const _GFTPpoint& b) { return a.x == b.x && a.y == b.y; }
