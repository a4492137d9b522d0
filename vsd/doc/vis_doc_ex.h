// The document of one file: loads the document stream and answers names with
// generated defaults, dates as calendar time, shape text as bytes and a
// bounded count of a page's shapes. Nothing raised inside the model leaves it.
#pragma once
#include <cstdint>
#include <ctime>

#include "vsd/data/strings.h"
#include "vsd/doc/vis_doc.h"

namespace plancraft {

class CVisDocEx : public CVisDoc {
public:
    // 1 when the document was loaded and its table is held.
    int Load(const uint8_t* stream, uint32_t length);
    bool IsUnicode() const { return uint32_t(version_) == kVersion11; }
    struct tm GetDocDateTime(eDocDateTime which) const;
    void GetPageName(const CVisObj* page, lstr& out) const;
    uint64_t GetPageName(const CVisObj* page, unsigned char* buffer, int size) const;
    void GetShapeName(const CVisObj* shape, lstr& out) const;
    uint32_t GetShapeTextBytes(const CVisObj* shape, unsigned long* flags, uint8_t* buffer, int size) const;
    int32_t CountPageShapes(const CVisObj* page);
    void CountPageSubShapesR(const CVisObj* page, const CVisObj* group);

    // A page of this many shapes or more is counted as -1.
    static constexpr uint32_t kShapeLimit = 2000;

private:
    uint32_t shapeLimit_ = kShapeLimit;
    int32_t shapeCounter_ = 0;
};

// Seconds since 1970 of a stored day value (the 4-hour offset included).
int64_t DayValueToTime(double days);

}  // namespace plancraft
