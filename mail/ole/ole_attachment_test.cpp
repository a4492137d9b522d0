// OLE attachment objects: storages built in code inside TNEF attachments,
// their documents taken out through the OLE storage library.
#include <gtest/gtest.h>

#include "mail/testing/mail_session.h"
#include "mail/testing/ole_fixtures.h"
#include "mail/testing/tnef_builder.h"
#include "platform/cellarfile/testing/compound_writer.h"
#include "platform/testing/corpus_path.h"

#include <fstream>

namespace {

using namespace mailtest;
using cellarfile::testing::CompoundWriter;

Bytes pattern(size_t n, uint8_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(seed + i * 31 + (i >> 9));
    return b;
}

struct Extracted {
    uint32_t result;
    Bytes data;
    std::string name, path;
    uint64_t flags;
    uint32_t identFormat;
};

Extracted extractObject(const Bytes& storage) {
    MailSession s(withObject(storage));
    EXPECT_EQ(s.info(1).kind, 2u);
    tag_RQSubFileExtractInfo r{};
    r.header = {kRQRecordSignature, sizeof r, 0};
    r.nFlags = 2;
    Extracted e;
    e.result = s.extract(1, &e.data, 0, &r);
    e.name = r.pszName ? r.pszName : "";
    e.path = r.pszPath ? r.pszPath : "";
    e.flags = r.nFlags;
    e.identFormat = r.nIdentFormat;
    s.allocator().table.fpFree(&s.allocator().table, r.pszName);
    s.allocator().table.fpFree(&s.allocator().table, r.pszPath);
    EXPECT_EQ(s.allocator().live, 0);
    return e;
}

TEST(OleAttachment, AcrobatDocumentFromContents) {
    CompoundWriter w;
    w.add("\1CompObj", compObj("Acrobat Document"));
    Bytes pdf = pattern(100000, 7);  // copied in chunks
    w.add("CONTENTS", pdf);
    Extracted e = extractObject(w.bytes());
    EXPECT_EQ(e.result, 0u);
    EXPECT_EQ(e.data, pdf);
    EXPECT_EQ(e.identFormat, 0u);  // the storage's identification is cleared
}

TEST(OleAttachment, PaintbrushBitmapWhole) {
    CompoundWriter w;
    w.add("\1CompObj", compObj("PBrush"));
    Bytes native;
    Bytes bmp = text("BM");
    append(&bmp, pattern(9000, 3));  // longer than one 4,086-byte block
    put32(&native, uint32_t(bmp.size()));
    append(&native, bmp);
    w.add("\1Ole10Native", native);
    Extracted e = extractObject(w.bytes());
    EXPECT_EQ(e.result, 0u);
    EXPECT_EQ(e.data, bmp);
}

TEST(OleAttachment, PackageDataAndItsLabel) {
    for (const char* label : {"C:\\docs\\a:b.txt", "../../etc/passwd", "..", "x\x01y"}) {
        SCOPED_TRACE(label);
        Bytes data = pattern(5000, 9);
        Bytes native(4, 0);
        append(&native, Bytes{2, 0});
        append(&native, textz(label));
        append(&native, textz("C:\\src\\a.txt"));
        append(&native, Bytes(8, 0));
        append(&native, textz("C:\\tmp\\a.txt"));
        put32(&native, uint32_t(data.size()));
        append(&native, data);
        append(&native, Bytes(20, 0xEE));  // bytes after the data are not part of it
        CompoundWriter w;
        w.add("\1Ole10Native", native);
        Extracted e = extractObject(w.bytes());
        EXPECT_EQ(e.result, 0u);
        EXPECT_EQ(e.data, data);
        EXPECT_FALSE(e.name.empty());
        EXPECT_EQ(e.name.find('/'), std::string::npos) << e.name;
        EXPECT_EQ(e.name.find('\\'), std::string::npos) << e.name;
        EXPECT_NE(e.name, "..");
        if (std::string(label) == "C:\\docs\\a:b.txt") {
            EXPECT_EQ(e.name, "a;b.txt");
        }
    }
}

// The package header is parsed from the stream's first block when it lies
// there, from the whole stream when its strings run past the block: the
// results are those of a parse of the whole stream either way.
TEST(OleAttachment, PackageHeaderInOrPastTheFirstBlock) {
    struct Case {
        size_t labelBytes, sourceBytes, dataBytes;
    } cases[] = {{10, 10, 100}, {10, 10, 9000}, {4070, 10, 9000}, {6000, 10, 200}, {10, 5000, 300}, {3000, 3000, 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.labelBytes) + " " + std::to_string(c.sourceBytes) + " " + std::to_string(c.dataBytes));
        const std::string label = std::string(c.labelBytes - 4, 'n') + ".txt";
        Bytes data = pattern(c.dataBytes, 4);
        Bytes native(4, 0);
        append(&native, Bytes{2, 0});
        append(&native, textz(label));
        append(&native, textz(std::string(c.sourceBytes, 's')));
        append(&native, Bytes(8, 0));
        append(&native, textz("C:\\tmp\\a.txt"));
        put32(&native, uint32_t(data.size()));
        append(&native, data);
        append(&native, Bytes(20, 0xEE));
        CompoundWriter w;
        w.add("\1Ole10Native", native);
        Extracted e = extractObject(w.bytes());
        EXPECT_EQ(e.result, 0u);
        EXPECT_EQ(e.data, data);
        EXPECT_EQ(e.name.substr(0, 3), "nnn");
        EXPECT_EQ(e.name.substr(e.name.size() - 4), ".txt");
    }
}

TEST(OleAttachment, PrimaryStreamFromOffset176) {
    CompoundWriter w;
    Bytes primary = pattern(6000, 5);
    w.add("\6Primary", primary);
    Extracted e = extractObject(w.bytes());
    EXPECT_EQ(e.result, 0u);
    EXPECT_EQ(e.data, Bytes(primary.begin() + 176, primary.end()));
}

// A storage with "AttachDesc" and no "\1CompObj": the display name from the
// description (refused characters dropped), the main stream from offset 0.
TEST(OleAttachment, AttachmentDescriptionNamesTheObject) {
    auto desc = [](const std::string& name) {
        Bytes b{1, 2, 3, 4, '\r'};
        append(&b, text(name));
        append(&b, text("\rmore"));
        return b;
    };
    struct Case {
        Bytes description;
        const char* name;  // "" when the description gives none
    } cases[] = {
        {desc("Report Q3.xls"), "Report Q3.xls"},
        {desc("a:b*c?.xls"), "abc.xls"},
        {desc(""), ""},
        {Bytes{1, 2, 3, 4, 'x', 'n', 'a', 'm', 'e', '\r'}, ""},  // byte 4 is no carriage return
        {Bytes{1, 2, 3, 4, '\r', 'n', 'o', 'e', 'n', 'd'}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CompoundWriter w;
        w.add("AttachDesc", c.description);
        Bytes book = pattern(7000, 11);
        w.add("Workbook", book);
        Extracted e = extractObject(w.bytes());
        EXPECT_EQ(e.result, 0u);
        EXPECT_EQ(e.data, book);
        EXPECT_EQ(e.name, c.name);
    }
}

Bytes linkStream(const std::string& name, const std::string& path) {
    Bytes b{0x01, 0x02};
    append(&b, textz(name));
    append(&b, Bytes{0x11, 0x22, 0xAD, 0xDE, 0x05});
    append(&b, textz(path));
    append(&b, Bytes{0x33, 0x44, 0xAD, 0xDE, 0x00});
    return b;
}

TEST(OleAttachment, LinkedObjectsAreDescribedNotWritten) {
    struct Case {
        const char* path;
        const char* expectedPath;
    } cases[] = {{"D:\\docs\\a.doc", "D:\\docs\\a.doc"}, {"D:\\x.doc", "a.doc"}};
    for (const Case& c : cases) {
        CompoundWriter w;
        w.add("\1Ole", linkStream("a.doc", c.path));
        Extracted e = extractObject(w.bytes());
        EXPECT_EQ(e.result, 0u);
        EXPECT_TRUE(e.data.empty());
        EXPECT_EQ(e.name, "a.doc");
        EXPECT_EQ(e.path, c.expectedPath);
        EXPECT_EQ(e.flags & 8, 8u);
        EXPECT_EQ(e.flags & 2, 0u);
    }
}

TEST(OleAttachment, OtherDataIsCopiedAsItIs) {
    Bytes png = text("\x89PNG\r\n\x1a\n");
    append(&png, pattern(300, 1));
    Extracted e = extractObject(png);
    EXPECT_EQ(e.result, 0u);
    EXPECT_EQ(e.data, png);
    // A storage without any known stream is copied whole as well.
    CompoundWriter w;
    w.add("Unknown", pattern(10, 1));
    Bytes storage = w.bytes();
    e = extractObject(storage);
    EXPECT_EQ(e.result, 0u);
    EXPECT_EQ(e.data, storage);
    // A damaged storage: never a crash.
    for (size_t n = 0; n < storage.size(); n += 61) extractObject(Bytes(storage.begin(), storage.begin() + ptrdiff_t(n)));
}

}  // namespace

namespace {

// The corpus's OLE attachments hold a Paintbrush picture and an Acrobat
// document: extraction gives the documents themselves.
TEST(OleAttachment, CorpusObjectsGiveTheirDocuments) {
    struct Case {
        const char* file;
        int index;
        const char* magic;
    } cases[] = {{"mimekit-tnef-winmail.tnef", 1, "BM"}, {"mimekit-tnef-winmail.tnef", 2, "BM"}, {"tnef-MAPI_OBJECT.tnef", 1, "%PDF-"}};
    std::string dir = docsuite::CorpusRoot() + "/tnef/";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::ifstream f(dir + c.file, std::ios::binary);
        DOCSUITE_SKIP_WITHOUT_CORPUS();
        if (!f) GTEST_SKIP() << "no corpus";
        Bytes file((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        MailSession s(file);
        ASSERT_EQ(s.info(c.index).kind, 2u);
        Bytes out;
        EXPECT_EQ(s.extract(c.index, &out), 0u);
        ASSERT_GT(out.size(), 1000u);
        EXPECT_EQ(std::string(out.begin(), out.begin() + ptrdiff_t(strlen(c.magic))), c.magic);
    }
}

}  // namespace
