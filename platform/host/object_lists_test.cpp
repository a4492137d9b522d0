// The object services a chart engine uses: libraries through the object
// table, list nodes by index, list copies and the text metric.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/host/host.h"

namespace {

using gfhost::Host;
using gfhost::HostOptions;

_GFTPobjList* textList(_GFTPgfifServices* t, const char* text, int32_t height, const char* face = "") {
    _GFTPobjList* list = nullptr;
    for (uint32_t id : {uint32_t(textStartObjID), uint32_t(textCharAttObjID), uint32_t(textStringObjID),
                        uint32_t(textEndObjID)}) {
        _GFTPobject* o = t->GFcreateObject(t, id);
        if (id == textCharAttObjID) {
            o->u.textCharAtt.lfHeight = height;
            strncpy(o->u.textCharAtt.lfFaceName, face, sizeof o->u.textCharAtt.lfFaceName - 1);
        }
        if (id == textStringObjID) {
            auto* b = static_cast<uint8_t*>(t->GFcalloc(t, int64_t(strlen(text)) + 1, 1));
            memcpy(b, text, strlen(text));
            o->u.textString.pText = b;
            o->u.textString.nCharSet = 53;  // UTF-8
        }
        EXPECT_NE(t->GFaddObjList(t, &list, o, -1), 0);
    }
    return list;
}

TEST(ObjectLists, NodesByIndexAndCopies) {
    Host host(HostOptions{HOSTPROBE_DIR, "", "", "", '?'});
    _GFTPgfifServices* t = host.objServices();
    int64_t objects = host.liveObjects();
    _GFTPobjList* list = textList(t, "abc", 100);
    EXPECT_EQ(t->GFgetObjListNode(t, list, 0)->pObject->objectID, uint32_t(textStartObjID));
    EXPECT_EQ(t->GFgetObjListNode(t, list, 2)->pObject->objectID, uint32_t(textStringObjID));
    EXPECT_EQ(t->GFgetObjListNode(t, list, -1)->pObject->objectID, uint32_t(textEndObjID));
    EXPECT_EQ(t->GFgetObjListNode(t, list, 4), nullptr);
    EXPECT_EQ(t->GFgetObjListNode(t, nullptr, 0), nullptr);
    _GFTPobjList* copy = t->GFcopyObjList(t, list);
    ASSERT_NE(copy, nullptr);
    _GFTPobject* s = t->GFgetObjListNode(t, copy, 2)->pObject;
    _GFTPobject* orig = t->GFgetObjListNode(t, list, 2)->pObject;
    EXPECT_NE(s, orig);
    EXPECT_NE(s->u.textString.pText, orig->u.textString.pText);  // the text is copied too
    EXPECT_STREQ(reinterpret_cast<char*>(s->u.textString.pText), "abc");
    // Appending to the copy leaves the original alone.
    EXPECT_NE(t->GFaddObjList(t, &copy, t->GFcreateObject(t, textEndObjID), -1), 0);
    EXPECT_EQ(t->GFgetObjListNode(t, list, 4), nullptr);
    t->GFfreeObjList(t, &copy);
    t->GFfreeObjList(t, &list);
    EXPECT_EQ(t->GFcopyObjList(t, nullptr), nullptr);
    EXPECT_EQ(host.liveObjects(), objects);
}

// Lists are measured by the widths of the face their text is drawn in (a
// face without a name is a sans face), lines 1.2 em heights apart; a
// negative height is the em height, a positive one the cell height, of
// which the em is 1/1.117 in a sans face.
TEST(ObjectLists, FaceTextMetric) {
    Host host(HostOptions{HOSTPROBE_DIR, "", "", "", '?'});
    _GFTPgfifServices* t = host.objServices();
    const struct {
        const char* text;
        int32_t height;
        const char* face;
        int32_t width, lineHeight;
    } cases[] = {{"abc", -100, "", 161, 120},            // 0.556 + 0.556 + 0.5 em
                 {"", -100, "", 0, 120},
                 {"abc", -100, "Times New Roman", 139, 120},  // 0.444 + 0.5 + 0.444
                 {"abc", -100, "Courier New", 180, 120},      // 0.6 each
                 {"\xc3\xa9t\xc3\xa9", -60, "Arial", 83, 72},  // 0.556 + 0.278 + 0.556
                 {"W", 200, "", 169, 214}};                   // em 179: 0.944 em
    for (const auto& c : cases) {
        _GFTPobjList* list = textList(t, c.text, c.height, c.face);
        list->pObject->u.textStart.rcBox[0] = 1000;
        list->pObject->u.textStart.rcBox[1] = 500;
        ASSERT_NE(t->GFtextListExtent(nullptr, list, 0), 0);
        const int32_t* b = list->pObject->u.textStart.rcBox;
        EXPECT_EQ(b[2] - b[0], c.width) << c.text;
        EXPECT_EQ(b[1] - b[3], c.lineHeight) << c.text;
        t->GFfreeObjList(t, &list);
    }
    // Only a list that starts with a text start is measured.
    _GFTPobjList* list = nullptr;
    t->GFaddObjList(t, &list, t->GFcreateObject(t, textStringObjID), -1);
    EXPECT_EQ(t->GFtextListExtent(nullptr, list, 0), 0);
    EXPECT_EQ(t->GFtextListExtent(nullptr, nullptr, 0), 0);
    t->GFfreeObjList(t, &list);
}

TEST(ObjectLists, LibrariesThroughTheObjectTable) {
    Host host(HostOptions{HOSTPROBE_DIR, "", "", "", '?'});
    _GFTPgfifServices* t = host.objServices();
    void* h = nullptr;
    ASSERT_NE(t->GFloadLibrary(t, "hostprobe.dll", &h), 0);
    EXPECT_NE(t->GFgetSymbol(t, h, "probeRun"), nullptr);
    EXPECT_EQ(t->GFgetSymbol(t, h, "noSuchSymbol"), nullptr);
    t->GFfreeLibrary(t, h);
    void* none = nullptr;
    EXPECT_EQ(t->GFloadLibrary(t, "../hostprobe", &none), 0);
    EXPECT_EQ(t->GFloadLibrary(t, "missing.dll", &none), 0);
    EXPECT_EQ(none, nullptr);
}

}  // namespace
