// Text tokens become host text objects: runs split at tabs and breaks, the
// text structure objects, attribute records and bullets.
#include <gtest/gtest.h>

#include "shapes/testing/plugin_session.h"
#include "shapes/testing/stream_writer.h"

namespace {

using sptest::Drawn;
using sptest::PluginSession;
using sptest::StreamWriter;

// The text objects of one rectangle shape: what follows its rectangle.
std::vector<Drawn> textOf(StreamWriter& w) {
    // The whole plugin runs here, from the stream's bytes to the drained objects. If the stream
    // cannot be opened the result is empty, the same as for a shape without text, so a row that
    // expects "" does not tell the two apart.
    PluginSession s;
    std::vector<Drawn> text;
    if (!s.Open(w.end().data())) return text;
    bool after = false;
    for (Drawn& d : s.Drain()) {
        // Tested before after is updated, so the rectangle itself is left out. The end object is
        // dropped because it closes the drawing, not the text.
        if (after && d.id != theEndObjID) text.push_back(d);
        after = after || d.id == rectangleObjID;
    }
    return text;
}

// Objects as a compact string: 41 as [text], 42 as {text}, others by id.
std::string form(const std::vector<Drawn>& objs) {
    // Only the numeric ids carry a trailing space, so a tab between two runs reads "[ab]45 [cd]48
    // ", with the closing 48 and its space at the end.
    std::string s;
    for (const Drawn& d : objs) {
        if (d.id == textStringObjID) s += "[" + d.text + "]";
        else if (d.id == bulletObjID) s += "{" + d.text + "}";
        else s += std::to_string(d.id) + " ";
    }
    return s;
}

StreamWriter shape() {
    StreamWriter w;
    // Preset 1 supplies the rectangle object that textOf waits for; with a preset that gives no
    // such object every list would come back empty.
    w.begin().preset(1);
    return w;
}

TEST(ShapesText, RunsSplitAtControlBytes) {
    struct Case {
        const char* name;
        uint32_t charset;
        std::string text;
        std::string objects;
    };
    // In set 53 a tab becomes 45 and a break 46. CR LF counts as one break but LF CR as two, so
    // only a LF directly after a CR is absorbed. A lead byte such as E2 claims the bytes after it,
    // so the 0A that follows stays text. No row writes an end, yet each list closes with 48.
    const Case cases[] = {
        {"tab", 53, "ab\tcd", "[ab]45 [cd]48 "},
        {"CR LF is one break", 53, "ab\r\ncd", "[ab]46 [cd]48 "},
        {"CR CR is two", 53, "ab\r\rcd", "[ab]46 46 [cd]48 "},
        {"LF CR is two", 53, "ab\n\rcd", "[ab]46 46 [cd]48 "},
        {"a leading tab", 53, "\tab", "45 [ab]48 "},
        {"a trailing break", 53, "ab\n", "[ab]46 48 "},
        {"a lead byte cut by the end", 53, "x\xE2", "[x\xE2]48 "},
        {"a control byte inside a sequence is text", 53, "\xE2\x0A" "b", "[\xE2\x0A" "b]48 "},
        {"another set keeps control bytes", 1, "a\tb\nc", "[a\tb\nc]48 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StreamWriter w = shape();
        w.textRun(c.charset, c.text);
        auto objs = textOf(w);
        EXPECT_EQ(form(objs), c.objects);
        for (const Drawn& d : objs)
            if (d.id == textStringObjID) {
                // The host reads the length at byte 24 of the object as a number of bytes, so a
                // multi-byte character counts more than once.
                EXPECT_EQ(d.i64(24), int64_t(d.text.size()));  // characters = bytes
                EXPECT_EQ(d.u32(48), c.charset);
            }
    }
}

TEST(ShapesText, TextCountsComeFromTheFileAndAreBounded) {
    struct Case {
        const char* name;
        int64_t count;
        std::string objects;
    };
    // A count of zero or less leaves no text at all, not even the closing 48, while one past the
    // token is cut to the five bytes present. The huge row also needs the count compared at full
    // width: cut to 32 bits, 2^62 would be 0 and look like the zero row.
    const Case cases[] = {
        {"as long as the text", 5, "[hello]48 "},
        {"shorter", 2, "[he]48 "},
        {"zero", 0, ""},
        {"minus one", -1, ""},
        {"beyond the token", 1000, "[hello]48 "},
        {"huge", int64_t(1) << 62, "[hello]48 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StreamWriter w = shape();
        w.textRun(53, "hello", c.count);
        EXPECT_EQ(form(textOf(w)), c.objects);
    }
}

TEST(ShapesText, StructureObjectsAndAttributes) {
    struct Case {
        const char* name;
        StreamWriter w;
        std::string objects;
    };
    // 216 and 104 bytes are the full record sizes that createParaAttrObj and createCharAttrObj
    // take.
    std::string para(216, '\x01'), chars(104, '\x02');
    std::vector<Case> cases;
    // The rows fix when a start object (38) is put in: ahead of the first attribute or paragraph
    // end, once, and not when a run has already been queued.
    cases.push_back({"paragraph attributes open the frame", std::move(shape().paraAttr(para)), "38 39 48 "});
    cases.push_back({"two character attributes, one start", std::move(shape().charAttr(chars).charAttr(chars)), "38 40 40 48 "});
    cases.push_back({"a run before attributes has no start", std::move(shape().textRun(53, "a").charAttr(chars)), "[a]40 48 "});
    cases.push_back({"paragraph end opens the frame", std::move(shape().textObj(47)), "38 47 48 "});
    cases.push_back({"a start always starts", std::move(shape().textObj(38).textObj(38)), "38 38 48 "});
    cases.push_back({"other ids do nothing", std::move(shape().textObj(41).textObj(12)), ""});
    cases.push_back({"start, run, run without an end", std::move(shape().textObj(38).textRun(53, "a").textRun(53, "b")),
                     "38 [a][b]48 "});
    // Everything after the first 48 is dropped, including a second start and its run.
    cases.push_back({"only the first frame moves", std::move(shape().textObj(38).textObj(48).textObj(38).textRun(53, "x")),
                     "38 48 "});
    // Not const, because textOf finishes the stream by calling end() on the case's own writer.
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(form(textOf(c.w)), c.objects);
    }
}

TEST(ShapesText, AttributeRecordsCopyTheirCountOnly) {
    std::string record(216, '\x07');
    struct Case {
        const char* name;
        int32_t count;
        size_t copied;
    };
    // The indents at +48.. are converted later; the word at +24 is copied as it stands.
    const Case cases[] = {{"all", 216, 4}, {"none", 0, 0}, {"negative", -5, 0}, {"two bytes", 2, 2}, {"beyond", 100000, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StreamWriter w = shape();
        w.paraAttr(record, c.count);
        auto objs = textOf(w);
        // Even a count of zero or below must yield the attribute object, behind its start object,
        // and this check stops the test before objs[1] is read out of range.
        ASSERT_GE(objs.size(), 2u);
        ASSERT_EQ(objs[1].id, textParaAttObjID);
        uint32_t word = objs[1].u32(24);
        uint32_t want = 0;
        // Builds the expected word from the low byte up: two copied bytes give 7 + 0x700 = 0x0707,
        // and the bytes not copied must read 0.
        for (size_t i = 0; i < c.copied; ++i) want |= 7u << (8 * i);
        EXPECT_EQ(word, want);
    }
}

TEST(ShapesText, Bullets) {
    struct Case {
        const char* name;
        std::string bytes;
        int64_t count;
        std::string text;
        uint32_t charset;
        uint32_t symbol;
    };
    // The arrow's three bytes come out as the single byte D8, with set 7 in place of the 53 passed
    // in and the symbol flag raised, while a plain character keeps its set. The 0xFFFFFFFF row is
    // the largest 32-bit count and must be cut to the two bytes present.
    const Case cases[] = {
        {"symbol arrow", "\xEF\x83\x98", sptest::kAuto, "\xD8", 7, 1},
        {"a plain bullet", "-", sptest::kAuto, "-", 53, 0},
        {"count beyond the token", "ab", 0xFFFFFFFF, "ab", 53, 0},
        {"count zero", "ab", 0, "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StreamWriter w = shape();
        w.bullet(3, 4, 53, c.bytes, c.count);
        auto objs = textOf(w);
        // An empty text marks the row where no object may appear; its last two columns are not
        // checked.
        if (c.text.empty()) {
            EXPECT_EQ(form(objs), "");
            continue;
        }
        // The bullet comes first, so unlike an attribute it does not pull in a text start.
        ASSERT_EQ(objs.size(), 2u);
        EXPECT_EQ(objs[0].text, c.text);
        EXPECT_EQ(objs[0].u32(32), 3u);
        EXPECT_EQ(objs[0].u32(52), 4u);
        EXPECT_EQ(objs[0].u32(48), c.charset);
        EXPECT_EQ(objs[0].u32(56), c.symbol);
    }
}

}  // namespace
