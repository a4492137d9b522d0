/*
 * Feeds text objects through a Session, closes it with finish and reads the resulting records back
 * through a Walk, comparing sizes, fields at byte offsets and decoded text. A record begins with 8
 * bytes of type and size, so payload fields start at offset 8. Fonts and the text clip carry over
 * from one put to the next, which is why some tests put several objects into one Session and
 * table-driven tests open a new one per case. The walk is asserted to be ok before its records are
 * indexed.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "emf/testing/family_objects.h"
#include "emf/testing/session.h"

using namespace emftest;
using namespace emfwalk;

namespace {
// Low byte first, the order the records use, so the result can be compared without any swapping
// when bBigEndianUnicode is 0.
std::string utf16le(const std::u16string& s) {
    std::string b;
    for (char16_t c : s) {
        b.push_back(char(c & 0xFF));
        b.push_back(char(c >> 8));
    }
    return b;
}
}  // namespace

// The three cases reach 84 bytes by different routes. Two units are 4 bytes, and (4 + 2) % 4 is
// not 0, so pad is 2: 8 + 4 + 70 + 2. Three units are 6 bytes and need no pad: 8 + 6 + 70. Five
// bytes are cut to 4 and then padded like the first case.
TEST(Text, RunsSizesAndByteOrder) {
    struct Case {
        const char* what;
        std::string bytes;
        uint32_t bigEndian;
        std::u16string text;
        uint32_t size;
    } cases[] = {
        {"big-endian pairs swapped", std::string("\0A\0B", 4), 1, u"AB", 84},
        {"three units, no pad", utf16le(u"xyz"), 0, u"xyz", 84},
        {"odd byte count drops the half unit", utf16le(u"ab") + "c", 0, u"ab", 84},
    };
    for (const Case& c : cases) {
        Session s;
        s.prof.bBigEndianUnicode = c.bigEndian;
        EXPECT_EQ(s.put(text(s.host, c.bytes, int64_t(c.bytes.size()), 51)), 1) << c.what;
        Walk w = s.finish();
        ASSERT_TRUE(w.ok()) << c.what << w.errorText();
        auto r = w.all(EMR_EXTTEXTOUTW);
        ASSERT_EQ(r.size(), 1u) << c.what;
        EXPECT_EQ(r[0]->size, c.size) << c.what;
        EXPECT_EQ(textOf(*r[0]), c.text) << c.what;
        EXPECT_EQ(w.count(EMR_MOVETOEX), 1u);
    }
}

TEST(Text, EmptyAndMissingTextWriteNothing) {
    Session s;
    // A length of 0 makes the writer measure up to the first zero byte, which here gives 0 again
    // and counts as success.
    EXPECT_EQ(s.put(text(s.host, std::string("\0\0", 2), 0, 51)), 1);
    _GFTPobject* none = s.host.create(textObjID);
    EXPECT_EQ(s.put(none), 1);
    EXPECT_EQ(s.put(text(s.host, "A", 1, 51)), 1);  // one byte: no whole unit
    Walk w = s.finish();
    ASSERT_TRUE(w.ok()) << w.errorText();
    EXPECT_EQ(w.count(EMR_EXTTEXTOUTW), 0u);
}

// A run's box goes from its start to its end: the record's bounds cover the
// whole box and its reference point is the start, whichever way the run goes.
TEST(Text, ReferenceIsTheRunStart) {
    struct Case {
        const char* what;
        int32_t x0, x1;
    } cases[] = {
        {"rightwards", 100, 300},
        {"leftwards (mirrored or turned text)", 300, 100},
        {"no extent", 100, 100},
    };
    for (const Case& c : cases) {
        Session s;
        EXPECT_EQ(s.put(text(s.host, utf16le(u"ab"), 4, 51, c.x0, 200, c.x1, 200)), 1) << c.what;
        Walk w = s.finish();
        ASSERT_TRUE(w.ok()) << c.what << w.errorText();
        auto r = w.all(EMR_EXTTEXTOUTW);
        ASSERT_EQ(r.size(), 1u) << c.what;
        // The bounds follow the 8-byte header. Their 16 bytes and three 32-bit fields, the mode
        // and two scales, put the reference point at 36.
        EXPECT_EQ(r[0]->i32(8), std::min(c.x0, c.x1)) << c.what;   // bounds left
        EXPECT_EQ(r[0]->i32(16), std::max(c.x0, c.x1)) << c.what;  // bounds right
        EXPECT_EQ(r[0]->i32(36), c.x0) << c.what;                  // reference x
    }
}

// Invisible text (the recognised text of a scanned page) is not drawn.
TEST(Text, InvisibleTextIsNotDrawn) {
    Session s;
    _GFTPobject* hidden = text(s.host, utf16le(u"hidden"), 12, 51);
    hidden->u.text.nKind = GF_TEXT_INVISIBLE;
    // Skipping counts as success: a 0 here would report a failed write for a page that merely
    // carries hidden text.
    EXPECT_EQ(s.put(hidden), 1);
    EXPECT_EQ(s.put(text(s.host, utf16le(u"shown"), 10, 51)), 1);
    Walk w = s.finish();
    ASSERT_TRUE(w.ok()) << w.errorText();
    auto r = w.all(EMR_EXTTEXTOUTW);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(textOf(*r[0]), u"shown");
}

TEST(Text, CodePageTextIsConvertedToItsOwnLength) {
    Session s;
    s.prof.bBigEndianUnicode = 1;  // the record is little-endian whatever the document says
    // Stands in for the host's converter. Returning null makes convertText fail, so a call without
    // the service table shows up as a failed put.
    s.host.gen()->fpXtoUNICODE = [](tag_TPZAPIServices* t, const char* in, uint16_t* out, int32_t, int32_t) -> uint16_t* {
        if (!t) return nullptr;  // the writer hands the slot its table
        size_t i = 0;
        // The cast to uint8_t matters where char is signed: 0xE9 would otherwise widen to 0xFFE9.
        for (; in[i]; ++i) out[i] = uint8_t(in[i]);
        out[i] = 0;
        return out;
    };
    // Eight bytes, but the text ends at its zero byte: four characters.
    EXPECT_EQ(s.put(text(s.host, std::string("H\xe9llo\0zz", 8).substr(0, 8), 8, 0)), 1);
    Walk w = s.finish();
    ASSERT_TRUE(w.ok()) << w.errorText();
    auto r = w.all(EMR_EXTTEXTOUTW);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(textOf(*r[0]), std::u16string(u"H\u00e9llo"));
}

// 30000 text bytes get 2 bytes of pad, while the 20472 appended bytes are already a multiple of 4
// and get none. Both must come back complete from a single record.
TEST(Text, LongRunsStayWholeRecords) {
    Session s;
    std::u16string longText(15000, u'q');
    EXPECT_EQ(s.put(text(s.host, utf16le(longText), 30000, 51)), 1);
    _GFTPobject* a = s.host.create(appendTextObjID);
    // Appended text is not converted or swapped, so it must already be little-endian UTF-16.
    std::string tail = utf16le(std::u16string(10236, u'r'));  // near the buffer's size
    auto* p = static_cast<uint8_t*>(s.host.alloc(int64_t(tail.size()), false));
    memcpy(p, tail.data(), tail.size());
    a->u.appendText = {p, int64_t(tail.size())};
    EXPECT_EQ(s.put(a), 1);
    Walk w = s.finish();
    ASSERT_TRUE(w.ok()) << w.errorText();
    EXPECT_EQ(textOf(*w.all(EMR_EXTTEXTOUTW)[0]), longText);
    EXPECT_EQ(textOf(*w.all(EMR_SMALLTEXTOUT)[0]).size(), 10236u);
}

// Case one has no height, so it is derived from the width: 12 * 10 / 6 = 20, written as -20. Its
// alignment is 6 (centre) + 8 (bottom) + 1 (update position) = 15. The others give 2 + 0 + 1 = 3
// and 0 + 24 + 1 = 25.
TEST(Text, AttributesAlignmentHeightAndFonts) {
    struct Case {
        int32_t height;
        uint32_t width, h, v;
        int32_t lfHeight;
        uint32_t align;
    } cases[] = {{0, 12, 3, 5, -20, 15}, {-15, 0, 2, 1, -15, 3}, {30, 0, 0, 0, -30, 25}};
    for (const Case& c : cases) {
        Session s;
        EXPECT_EQ(s.put(textAtt(s.host, c.height, c.width, c.h, c.v)), 1);
        // The repeat is deliberate: the second font is selected before the first is deleted,
        // giving two creations and one deletion.
        EXPECT_EQ(s.put(textAtt(s.host, c.height, c.width, c.h, c.v)), 1);
        Walk w = s.finish();
        ASSERT_TRUE(w.ok()) << w.errorText();
        auto fonts = w.all(EMR_EXTCREATEFONTINDIRECTW);
        ASSERT_EQ(fonts.size(), 2u);  // written in full every time
        EXPECT_EQ(fonts[0]->size, 332u);
        EXPECT_EQ(fonts[0]->i32(12), c.lfHeight) << "the em height, negated as a LOGFONT gives it";
        EXPECT_EQ(w.all(EMR_SETTEXTALIGN)[0]->u32(8), c.align);
        // Red is the lowest byte: 0x10, then green 0x20 and blue 0x30.
        EXPECT_EQ(w.all(EMR_SETTEXTCOLOR)[0]->u32(8), 0x00302010u);
        EXPECT_EQ(w.count(EMR_DELETEOBJECT), 1u);  // the first font, replaced
    }
}

// The name has 36 characters, but faceOut stops at 31 to leave a zero in the 32-unit field.
TEST(Text, LongFaceNameKeepsItsTerminator) {
    Session s;
    EXPECT_EQ(s.put(textAtt(s.host, 10, 0, 0, 0, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789")), 1);
    Walk w = s.finish();
    ASSERT_TRUE(w.ok()) << w.errorText();  // the walker checks for the zero unit
}

// EMFtText clears bTextClip once a run is written, so the second run has zero options at offset
// 52.
TEST(Text, ClipEscapeClipsOnlyTheNextRun) {
    Session s;
    _GFTPobject* e = s.host.create(escapeObjID);
    auto* rect = static_cast<int32_t*>(s.host.alloc(16, true));
    rect[0] = 10;
    rect[1] = 20;
    rect[2] = 30;
    rect[3] = 40;
    e->u.escape = {5, rect, 16};
    s.put(e);
    s.put(text(s.host, utf16le(u"a"), 2, 51));
    s.put(text(s.host, utf16le(u"b"), 2, 51));
    Walk w = s.finish();
    ASSERT_TRUE(w.ok()) << w.errorText();
    auto r = w.all(EMR_EXTTEXTOUTW);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0]->u32(52), 4u);
    EXPECT_EQ(r[0]->i32(56), 30);
    EXPECT_EQ(r[1]->u32(52), 0u);
}

// Kind 0 carries all five values: 8 header bytes + 24 fixed + 20 data = 52.
TEST(Text, TextBlockEscapeAndJustification) {
    Session s;
    _GFTPobject* e = s.host.create(escapeObjID);
    auto* info = static_cast<int32_t*>(s.host.alloc(20, true));
    info[0] = 0;
    info[1] = 1;
    info[2] = 2;
    info[3] = 3;
    info[4] = 4;
    e->u.escape = {7, info, 20};
    EXPECT_EQ(s.put(e), 1);
    _GFTPobject* j = s.host.create(justifyTextObjID);
    j->u.justify = {12, 3};
    EXPECT_EQ(s.put(j), 1);
    Walk w = s.finish();
    ASSERT_TRUE(w.ok()) << w.errorText();
    auto n = w.all(EMR_NAMEDESCAPE);
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0]->size, 52u);
    auto js = w.all(EMR_SETTEXTJUSTIFICATION);
    ASSERT_EQ(js.size(), 1u);
    EXPECT_EQ(js[0]->i32(8), 12);
    EXPECT_EQ(js[0]->i32(12), 3);
}
