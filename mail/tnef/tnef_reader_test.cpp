// Opening, listing and extracting TNEF containers built in code, through the
// plug-in's exported table.
#include <gtest/gtest.h>

#include "mail/testing/mail_session.h"
#include "mail/testing/tnef_builder.h"

namespace {

using namespace mailtest;

Bytes pattern(size_t n, uint8_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(seed + i * 13 + (i >> 7));
    return b;
}

TnefBuilder messageWithSubject(const std::string& subject, const std::string& cls = "IPM.Note") {
    TnefBuilder t;
    t.messageProps(PropertyBlock().str8(0x001A001E, cls).str8(0x0037001E, subject));
    return t;
}

// A stream of one attachment: its record's error and its extraction's,
// and its bytes when it is whole.
void expectOneAttachment(const Bytes& file, uint32_t error, const Bytes& data) {
    MailSession s(file);
    ASSERT_EQ(s.error(), 0u);
    ASSERT_EQ(s.count(), 2);
    EXPECT_EQ(s.info(1).error, error);
    Bytes out;
    EXPECT_EQ(s.extract(1, &out), error);
    if (error == 0) {
        EXPECT_EQ(out, data);
    }
}

TEST(TnefOpen, SignatureAndEmptyInputs) {
    {
        MailSession s(text("not a tnef stream at all"));
        ASSERT_NE(s.context(), nullptr);  // a context comes back, with the error
        EXPECT_EQ(s.error(), 4u);
        EXPECT_TRUE(s.input().open);  // open until the context is shut down
    }
    // The signature or the key after it cut short.
    for (const Bytes& head : {Bytes{0x78, 0x9F, 0x3E}, Bytes{0x78, 0x9F, 0x3E, 0x22}, Bytes{0x78, 0x9F, 0x3E, 0x22, 0x01}}) {
        MailSession s(head);
        EXPECT_EQ(s.error(), 4u) << head.size() << " bytes";
    }
    {
        TnefBuilder t;  // the signature and no attribute: an empty container
        MailSession s(t.bytes());
        EXPECT_EQ(s.error(), 0u);
        EXPECT_EQ(s.count(), 0);
    }
    {
        TnefBuilder t;  // the signature, then bytes that are no attribute
        Bytes b = t.bytes();
        b.push_back(0x39);
        append(&b, Bytes(20, 0));
        MailSession s(b);
        EXPECT_EQ(s.error(), 4u);
    }
    {
        // Cut before the first attribute is whole: the stream holds no record.
        const Bytes whole = messageWithSubject("s").bytes();
        MailSession s(Bytes(whole.begin(), whole.begin() + 10));
        EXPECT_EQ(s.error(), 4u);
    }
}

TEST(TnefOpen, AttachmentsListWithNamesSizesAndParents) {
    Bytes a = pattern(5000, 1), b = pattern(10, 2);
    TnefBuilder t = messageWithSubject("Quarterly report");
    t.body("hello body");
    t.file("report.pdf", a).file("notes.txt", b);
    MailSession s(t.bytes());
    ASSERT_EQ(s.error(), 0u);
    auto files = s.list();
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0].name, "Quarterl.mail");
    EXPECT_EQ(files[0].kind, 0u);
    EXPECT_EQ(files[0].parent, -1);
    EXPECT_EQ(files[0].children, (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(files[0].size, 10u);
    EXPECT_EQ(files[1].name, "report.pdf");
    EXPECT_EQ(files[1].kind, 1u);
    EXPECT_EQ(files[1].size, 5000u);
    EXPECT_EQ(files[1].parent, 0);
    EXPECT_EQ(files[2].name, "notes.txt");
    Bytes out;
    EXPECT_EQ(s.extract(1, &out), 0u);
    EXPECT_EQ(out, a);
    EXPECT_EQ(s.extract(2, &out), 0u);
    EXPECT_EQ(out, b);
    EXPECT_EQ(s.allocator().live, 0);
}

// Producers end the body attribute with its NUL terminator (or several): the
// body is the text before them, so that the rendered text is text.
TEST(TnefOpen, BodyEndsBeforeItsNulTerminators) {
    struct Case {
        std::string body;
        size_t length;
    } cases[] = {
        {std::string("plain text\0", 11), 10},
        {std::string("plain text\0\0\0", 13), 10},
        {std::string("a\0b", 3), 3},  // a NUL inside stays
        {std::string(200, '\0'), 0},
        {std::string(100, 'x') + std::string(70, '\0'), 100},  // beyond one read of the tail
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        TnefBuilder t = messageWithSubject("s");
        t.body(c.body);
        MailSession s(t.bytes());
        ASSERT_EQ(s.error(), 0u);
        EXPECT_EQ(s.list()[0].size, c.length);
        Bytes out;
        EXPECT_EQ(s.extract(0, &out, RQEXTRACT_NO_HEADER_BLOCK), 0u);
        EXPECT_EQ(std::string(out.begin(), out.end()), c.body.substr(0, c.length));
    }
}

TEST(TnefOpen, RootEntryShiftsIndexes) {
    TnefBuilder t = messageWithSubject("x");
    t.file("a.bin", pattern(3, 1)).file("b.bin", pattern(4, 1));
    MailSession s(t.bytes(), 0x40000);
    auto files = s.list();
    ASSERT_EQ(files.size(), 4u);
    EXPECT_EQ(files[0].name, "root/");
    EXPECT_EQ(files[0].kind, 3u);
    EXPECT_EQ(files[0].children, std::vector<uint32_t>{1});
    EXPECT_EQ(files[1].parent, 0);
    EXPECT_EQ(files[1].children, (std::vector<uint32_t>{2, 3}));
    EXPECT_EQ(files[3].name, "root/b.bin");
    EXPECT_EQ(files[3].parent, 1);
    Bytes out;
    EXPECT_EQ(s.extract(0, &out), 0u);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(s.extract(3, &out), 0u);
    EXPECT_EQ(out, pattern(4, 1));
}

TEST(TnefNames, MessageAndAttachmentNames) {
    struct Case {
        const char* subject;
        const char* cls;
        const char* expected;
    } cases[] = {{"CON", "IPM.Appointment", "postlet.cal"},
                 {"", "", "postlet.mail"},
                 {" Weekly", "IPM.Task.x", "Weekly.task"},
                 {"a:b?c*d", "IPM.Contact", "abcd.cont"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subject);
        MailSession s(messageWithSubject(c.subject, c.cls).bytes());
        EXPECT_EQ(s.info(0).name, c.expected);
    }
    TnefBuilder t = messageWithSubject("m");
    t.startAttachment().attachTitle("COM3.TXT").attachData(pattern(2, 0));
    t.startAttachment().attachTitle("a:b?.txt").attachData(pattern(2, 0));
    t.startAttachment().attachData(pattern(2, 0));
    t.startAttachment().attachTitle("Weekly report").attachProps(
        PropertyBlock().i32(0x37050003, 5).var(0x3701000D, pattern(40, 3)));
    MailSession s(t.bytes());
    auto files = s.list();
    ASSERT_EQ(files.size(), 5u);
    EXPECT_EQ(files[1].name, "rq1.tmp");
    EXPECT_EQ(files[2].name, "a b .txt");
    EXPECT_EQ(files[3].name, "rq3.tmp");
    EXPECT_EQ(files[4].name, "Weekly r_rq4");
    EXPECT_EQ(files[4].size, 24u);  // the 16-byte interface id is not data
    Bytes out;
    EXPECT_EQ(s.extract(4, &out), 0u);
    Bytes obj = pattern(40, 3);
    EXPECT_EQ(out, Bytes(obj.begin() + 16, obj.end()));
}

// Producers that write an attachment's names into its property block alone
// (no long file name, no title) leave it in the short file name or the
// display name, 8-bit or UTF-16, perhaps after multi-valued and named
// properties. The long file name and the title still come first; an empty
// long file name (a NUL, or a zero unit in UTF-16) is none.
TEST(TnefNames, NameFromThePropertyBlockAlone) {
    PropertyBlock others;
    others.namedI32(0x80010003, 0x8233, 7)
        .raw(Bytes{0x03, 0x10, 0x00, 0x00, 2, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0}, 1)  // PT_MV_LONG, 2 values
        .raw(Bytes{0x1E, 0x10, 0x02, 0x10, 1, 0, 0, 0, 2, 0, 0, 0, 'a', 0, 0, 0}, 1);  // PT_MV_STRING8, 1 value
    struct Case {
        const char* what;
        PropertyBlock props;
        const char* title;
        const char* expected;
    } cases[] = {
        {"short name", PropertyBlock().str8(0x3704001E, "SHORT.PDF"), nullptr, "SHORT.PDF"},
        {"short name UTF-16", PropertyBlock().str16(0x3704001F, "SHORT.PDF"), nullptr, "SHORT.PDF"},
        {"display name", PropertyBlock().str8(0x3001001E, "display.pdf"), nullptr, "display.pdf"},
        {"display name UTF-16", PropertyBlock().str16(0x3001001F, "caf\xE9.txt"), nullptr, "caf\xC3\xA9.txt"},
        {"short before display", PropertyBlock().str8(0x3001001E, "shown").str8(0x3704001E, "SHORT.TXT"), nullptr,
         "SHORT.TXT"},
        {"empty short name", PropertyBlock().str8(0x3704001E, "").str8(0x3001001E, "d.txt"), nullptr, "d.txt"},
        {"after other properties", PropertyBlock(others).str8(0x3704001E, "LATE.TXT"), nullptr, "LATE.TXT"},
        {"long name first", PropertyBlock().str8(0x3704001E, "LONGNA~1.TXT").str16(0x3707001F, "long name.txt"), nullptr,
         "long name.txt"},
        {"title first", PropertyBlock().str8(0x3704001E, "OTHER.TXT"), "TITLE.TXT", "TITLE.TXT"},
        {"empty long name, title", PropertyBlock().str8(0x3707001E, ""), "TITLE.TXT", "TITLE.TXT"},
        {"empty UTF-16 long name, title", PropertyBlock().str16(0x3707001F, ""), "TITLE.TXT", "TITLE.TXT"},
        {"empty UTF-16 long name, 8-bit one", PropertyBlock().str16(0x3707001F, "").str8(0x3707001E, "eight.txt"), nullptr,
         "eight.txt"},
        {"empty UTF-16 long name, short name", PropertyBlock().var(0x3707001F, Bytes(4, 0)).str8(0x3704001E, "S.TXT"),
         nullptr, "S.TXT"},
        {"device name", PropertyBlock().str8(0x3704001E, "CON.TXT"), nullptr, "rq1.tmp"},
        {"path", PropertyBlock().str8(0x3001001E, "C:\\dir\\x.txt"), nullptr, "x.txt"},
        {"no name", PropertyBlock(), nullptr, "rq1.tmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TnefBuilder t = messageWithSubject("m");
        t.startAttachment().attachData(pattern(5, 2));
        if (c.title) t.attachTitle(c.title);
        t.attachProps(PropertyBlock(c.props).i32(0x37050003, 1));
        MailSession s(t.bytes());
        ASSERT_EQ(s.count(), 2);
        EXPECT_EQ(s.info(1).name, c.expected);
        Bytes out;
        EXPECT_EQ(s.extract(1, &out), 0u);
        EXPECT_EQ(out, pattern(5, 2));
    }
}

// Names from the file never lead outside the folder a caller extracts into.
TEST(TnefNames, HostileNamesBecomePlainFileNames) {
    const char* hostile[] = {"../../x", "..\\..\\x", "/etc/x", "a/b", "x\x01y\x1f", "CON", "..", ".", "dir/..", "C:\\d\\e.txt"};
    for (const char* name : hostile) {
        SCOPED_TRACE(name);
        for (int form = 0; form < 5; ++form) {
            TnefBuilder t = messageWithSubject(name);
            t.startAttachment().attachData(pattern(3, 1));
            if (form == 0) t.attachTitle(name);
            if (form == 1) t.attachProps(PropertyBlock().i32(0x37050003, 1).str8(0x3707001E, name));
            if (form == 2) t.attachProps(PropertyBlock().i32(0x37050003, 1).str16(0x3707001F, name));
            if (form == 3) t.attachProps(PropertyBlock().i32(0x37050003, 1).str8(0x3704001E, name));
            if (form == 4) t.attachProps(PropertyBlock().i32(0x37050003, 1).str16(0x3001001F, name));
            MailSession s(t.bytes());
            for (const SubFile& f : s.list()) {
                EXPECT_EQ(f.status, 0);
                EXPECT_FALSE(f.name.empty());
                EXPECT_EQ(f.name.find('/'), std::string::npos) << f.name;
                EXPECT_EQ(f.name.find('\\'), std::string::npos) << f.name;
                EXPECT_NE(f.name, "..");
                EXPECT_NE(f.name, ".");
                for (char ch : f.name) EXPECT_GE(uint8_t(ch), 0x20) << f.name;
            }
        }
    }
}

TEST(TnefParse, MessageAttributeAfterAttachmentIsSkipped) {
    TnefBuilder t = messageWithSubject("s");
    t.file("a.txt", text("abc"));
    t.body("late body");  // a message attribute while an attachment is current
    t.file("b.txt", text("de"));
    MailSession s(t.bytes());
    auto files = s.list();
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0].size, 0u);
    EXPECT_EQ(files[2].name, "b.txt");
}

TEST(TnefParse, LevelThreeEndsQuietlyAndTruncationKeepsRecords) {
    TnefBuilder t = messageWithSubject("s");
    t.file("a.txt", text("abc"));
    Bytes full = t.bytes();
    Bytes stop = full;
    stop.push_back(3);
    append(&stop, Bytes(20, 0));
    MailSession s(stop);
    EXPECT_EQ(s.error(), 0u);
    EXPECT_EQ(s.count(), 2);
    // Cut anywhere: never a crash, and what was read stands.
    for (size_t n = 6; n < full.size(); ++n) {
        MailSession cut(Bytes(full.begin(), full.begin() + ptrdiff_t(n)));
        int32_t k = cut.count();
        for (int32_t i = 0; i < k; ++i) {
            Bytes out;
            cut.info(i);
            cut.extract(i, &out);
        }
    }
}

TEST(TnefParse, LengthsBeyondTheStreamAreCapped) {
    TnefBuilder t = messageWithSubject("s");
    t.startAttachment();
    // A title and a data attribute declaring 4 GiB - 1 bytes, with a few there.
    Bytes hdr{2};
    put16(&hdr, 0x8010);
    put16(&hdr, 1);
    put32(&hdr, 0xFFFFFFFF);
    append(&hdr, text("tiny"));
    t.raw(hdr);
    MailSession s(t.bytes());
    auto files = s.list();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[1].name, "tiny");
    Bytes data{2};
    put16(&data, 0x800F);
    put16(&data, 6);
    put32(&data, 0x7FFFFFFF);
    append(&data, text("12345"));
    TnefBuilder u = messageWithSubject("s");
    u.startAttachment().raw(data);
    MailSession s2(u.bytes());
    EXPECT_EQ(s2.info(1).size, 5u);
    // The bytes that are there are extracted, but the sub-file is cut short:
    // its record and its extraction say so.
    EXPECT_EQ(s2.info(1).error, 4u);
    Bytes out;
    EXPECT_EQ(s2.extract(1, &out), 4u);
    EXPECT_EQ(out, text("12345"));
    EXPECT_EQ(s2.info(0).error, 0u) << "the message is whole";
}

// Data given by the attachment-data property (method 1) that the stream
// cuts short: the value does not survive the cut property block, and the
// record and the extraction say that the sub-file is cut; the same stream
// whole gives all of it.
TEST(TnefParse, DataPropertyCutShortIsReported) {
    Bytes data;
    for (int i = 0; i < 100; ++i) data.push_back(uint8_t('a' + i % 26));
    PropertyBlock p;
    p.i32(0x37050003, 1).var(0x37010102, data);
    TnefBuilder t = messageWithSubject("s");
    t.startAttachment().attachProps(p);
    const Bytes whole = t.bytes();
    MailSession full(whole);
    Bytes out;
    EXPECT_EQ(full.info(1).error, 0u);
    EXPECT_EQ(full.extract(1, &out), 0u);
    EXPECT_EQ(out, data);
    // Cut 40 bytes before the end: inside the value, past its first bytes.
    MailSession cut(Bytes(whole.begin(), whole.end() - 40));
    EXPECT_EQ(cut.info(1).error, 4u);
    Bytes part;
    EXPECT_EQ(cut.extract(1, &part), 4u);
    EXPECT_EQ(cut.info(0).error, 0u) << "the message is whole";
}

// A stream cut inside the message's attributes, before any attachment: the
// message record and its extraction say that it is cut short, wherever in an
// attribute the cut falls; the same stream whole is whole.
TEST(TnefParse, MessageCutShortIsReported) {
    TnefBuilder t = messageWithSubject("Cut message");
    t.messageProps(PropertyBlock().str8(0x1000001E, std::string(300, 'b')));
    const Bytes whole = t.bytes();
    MailSession full(whole);
    ASSERT_EQ(full.error(), 0u);
    Bytes out;
    EXPECT_EQ(full.info(0).error, 0u);
    EXPECT_EQ(full.extract(0, &out), 0u);
    const Bytes first = messageWithSubject("Cut message").bytes();
    struct Case {
        const char* where;
        size_t length;
    } cases[] = {
        {"inside the body's property block", whole.size() - 100},
        {"inside the last checksum", whole.size() - 1},
        {"inside the second attribute's header", first.size() + 4},
    };
    for (const Case& c : cases) {
        MailSession cut(Bytes(whole.begin(), whole.begin() + ptrdiff_t(c.length)));
        EXPECT_EQ(cut.error(), 0u) << c.where;
        ASSERT_GE(cut.count(), 1) << c.where;
        EXPECT_EQ(cut.info(0).error, 4u) << c.where;
        Bytes part;
        EXPECT_EQ(cut.extract(0, &part), 4u) << c.where;
    }
}

// An untitled attachment of data alone, with bytes after its last attribute
// too few for a header. NULs a producer padded the stream with leave the
// data whole, as the reference tools take it; the first bytes of another
// attribute's header mean the stream was cut there, and the attachment,
// whose method and properties would have come after, is cut.
TEST(TnefParse, BytesAfterTheLastAttribute) {
    const Bytes data = pattern(16, 3);
    TnefBuilder t = messageWithSubject("tail");
    t.startAttachment().attachData(data);
    const Bytes whole = t.bytes();
    struct Case {
        const char* tail;
        Bytes bytes;
        uint32_t error;
    } cases[] = {
        {"nothing", {}, 0},
        {"two NULs", {0, 0}, 0},
        {"eight NULs", Bytes(8, 0), 0},
        {"an attachment attribute's first bytes", {2, 0x10, 0x80}, 4},
        {"a message attribute's first byte", {1}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail);
        Bytes file = whole;
        file.insert(file.end(), c.bytes.begin(), c.bytes.end());
        expectOneAttachment(file, c.error, data);
    }
}

// Exchange writes an attachment's data into its property block alone, after
// the title and dates. A stream that ends where an attribute ends, before
// that block came, lost the data: the attachment is cut, not empty. An
// attachment whose data attribute came is whole without the block.
TEST(TnefParse, CutBeforeThePropertyBlockThatHoldsTheData) {
    const Bytes data = pattern(17, 9);
    TnefBuilder t = messageWithSubject("block data");
    t.startAttachment().attachTitle("inblock.bin");
    const size_t titleEnds = t.bytes().size();
    t.attribute(2, 0x8013, 3, Bytes(14, 1));
    const size_t datesEnd = t.bytes().size();
    t.attachProps(PropertyBlock().i32(0x37050003, 1).str8(0x3707001E, "inblock.bin").var(0x37010102, data));
    const Bytes whole = t.bytes();
    TnefBuilder legacy = messageWithSubject("legacy");
    legacy.startAttachment().attachTitle("legacy.bin").attachData(data);
    struct Case {
        const char* where;
        Bytes file;
        uint32_t error;
    } cases[] = {
        {"whole", whole, 0},
        {"after the title", Bytes(whole.begin(), whole.begin() + ptrdiff_t(titleEnds)), 4},
        {"after the dates", Bytes(whole.begin(), whole.begin() + ptrdiff_t(datesEnd)), 4},
        {"data attribute and title, no block", legacy.bytes(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        expectOneAttachment(c.file, c.error, data);
    }
}

// A stream cut where no record is cut: between two attachments, or inside
// the last attachment's property block after its attach method (the data
// attribute holds the data, and it is whole). What the cut lost never
// became a record, so the message says that it is not all; the attachment
// before the cut is whole. The same stream whole, or lacking only its last
// checksum, is whole.
TEST(TnefParse, CutBetweenAttachmentsIsReportedByTheMessage) {
    const Bytes first = pattern(300, 5), second = pattern(200, 6);
    TnefBuilder t = messageWithSubject("two");
    t.startAttachment().attachTitle("first.bin").attachData(first).attachProps(
        PropertyBlock().i32(0x37050003, 1).str8(0x3707001E, std::string(300, 'n')));
    const size_t firstEnds = t.bytes().size();
    t.startAttachment().attachTitle("second.bin").attachData(second);
    const Bytes whole = t.bytes();
    struct Case {
        const char* where;
        size_t length;
        uint32_t messageError;
        int32_t records;
    } cases[] = {
        {"whole", whole.size(), 0, 3},
        {"inside the last checksum: no content lost", whole.size() - 1, 0, 3},
        {"inside the second attachment's first header", firstEnds + 4, 4, 2},
        {"inside the first attachment's property block, after its method", firstEnds - 200, 4, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        MailSession s(Bytes(whole.begin(), whole.begin() + ptrdiff_t(c.length)));
        ASSERT_EQ(s.error(), 0u);
        ASSERT_EQ(s.count(), c.records);
        EXPECT_EQ(s.info(0).error, c.messageError);
        Bytes out;
        EXPECT_EQ(s.extract(0, &out), c.messageError);
        EXPECT_EQ(s.info(1).error, 0u);
        EXPECT_EQ(s.extract(1, &out), 0u);
        EXPECT_EQ(out, first);
    }
}

// An attachment after the placeholder text producers put in its data
// attribute, with a property block that the stream cuts 100 bytes before its
// end. When the object (methods 5 and 6) or the attach method itself does not
// survive the cut (or the cut comes before the block), the record and its extraction say that the sub-file is cut
// instead of giving the placeholder as the whole; when the method says that
// the data attribute is the data (method 1), that data is whole. The same
// streams whole are whole.
TEST(TnefParse, PropertiesCutShortAfterPlaceholder) {
    const Bytes object = pattern(400, 7);
    const Bytes placeholder = text("This attachment is not supported by this mail system.");
    struct Case {
        const char* what;
        PropertyBlock props;
        uint32_t wholeSize, cutError;
    } cases[] = {
        {"embedded message, object cut", PropertyBlock().i32(0x37050003, 5).var(0x3701000D, object), 384, 4},
        {"OLE object, object cut", PropertyBlock().i32(0x37050003, 6).var(0x3701000D, object), 384, 4},
        {"method after the cut", PropertyBlock().var(0x3701000D, object).i32(0x37050003, 5), 384, 4},
        {"by value, long name cut", PropertyBlock().i32(0x37050003, 1).str8(0x3707001E, std::string(400, 'n')),
         uint32_t(placeholder.size()), 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        TnefBuilder t = messageWithSubject("s");
        t.startAttachment().attachData(placeholder).attachProps(k.props);
        const Bytes whole = t.bytes();
        MailSession full(whole);
        EXPECT_EQ(full.info(1).error, 0u);
        EXPECT_EQ(full.info(1).size, k.wholeSize);
        MailSession cut(Bytes(whole.begin(), whole.end() - 100));
        EXPECT_EQ(cut.info(1).error, k.cutError);
        if (full.info(1).kind == 2) continue;  // an OLE object is extracted as its document
        Bytes out, part;
        EXPECT_EQ(full.extract(1, &out), 0u);
        EXPECT_EQ(out, k.wholeSize == 384 ? Bytes(object.begin() + 16, object.end()) : placeholder);
        EXPECT_EQ(cut.extract(1, &part), k.cutError);
        if (k.cutError == 0) {
            EXPECT_EQ(part, placeholder);
        }
    }
    // Cut inside an attribute between the placeholder and the property block
    // (a metafile): the method never came.
    TnefBuilder t = messageWithSubject("s");
    t.startAttachment().attachData(placeholder);
    const size_t metafileAt = t.bytes().size();
    t.attribute(2, 0x8011, 6, pattern(400, 3)).attachProps(cases[0].props);
    const Bytes whole = t.bytes();
    MailSession full(whole);
    EXPECT_EQ(full.info(1).error, 0u);
    MailSession cut(Bytes(whole.begin(), whole.begin() + ptrdiff_t(metafileAt + 200)));
    EXPECT_EQ(cut.info(1).error, 4u);
    Bytes part;
    EXPECT_EQ(cut.extract(1, &part), 4u);
}

TEST(TnefParse, CountsAbove65535AreRefused) {
    Bytes props;
    put32(&props, 70000);
    TnefBuilder t;
    t.message(0x9003, props);
    MailSession s(t.bytes());
    EXPECT_EQ(s.error(), 4u);
    PropertyBlock p;
    Bytes multi;
    put32(&multi, 0x00371003);  // multi-valued integer with 70,000 values
    put32(&multi, 70000);
    p.raw(multi, 1);
    TnefBuilder u;
    u.messageProps(p);
    MailSession s2(u.bytes());
    EXPECT_EQ(s2.error(), 4u);
}

TEST(TnefParse, AttachMethodsDecideKinds) {
    TnefBuilder t = messageWithSubject("s");
    t.startAttachment().attachProps(PropertyBlock().i32(0x37050003, 6).var(0x3701000D, pattern(1000, 5)));
    t.startAttachment().attachTitle("ref.doc").attachProps(PropertyBlock().i32(0x37050003, 2));
    t.startAttachment().attachProps(
        PropertyBlock().i32(0x37050003, 1).str8(0x3707001E, "bin.dat").var(0x37010102, pattern(77, 9)));
    t.startAttachment().attachData(pattern(5, 1)).attachProps(
        PropertyBlock().i32(0x37050003, 1).str8(0x3707001E, "pic.png").str8(0x370E001E, "IMAGE/png").str8(
            0x3712001E, "img001"));
    MailSession s(t.bytes());
    auto files = s.list();
    ASSERT_EQ(files.size(), 5u);
    EXPECT_EQ(files[1].kind, 2u);
    EXPECT_EQ(files[1].size, 984u);
    EXPECT_EQ(files[2].kind, 1u);
    EXPECT_EQ(files[2].flags & 4, 4u);
    Bytes out = {1};
    EXPECT_EQ(s.extract(2, &out), 0u);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(files[3].size, 77u);
    EXPECT_EQ(s.extract(3, &out), 0u);
    EXPECT_EQ(out, pattern(77, 9));
    EXPECT_EQ(files[4].kind, 4u);
}

TEST(TnefExtract, ShortReadsAndFailingOutputsAreReported) {
    Bytes data = pattern(10000, 4);
    TnefBuilder t = messageWithSubject("s");
    t.file("a.bin", data);
    Bytes bytes = t.bytes();
    {
        MailSession s(bytes);
        s.input().maxRead = 100;  // short reads still deliver everything
        Bytes out;
        EXPECT_EQ(s.extract(1, &out), 0u);
        EXPECT_EQ(out, data);
    }
    {
        // The data attribute claims more bytes than the stream has left once
        // the stream shrinks after opening: the bytes that came are kept, 16.
        MailSession s(bytes);
        s.input().data.resize(bytes.size() - 5000);
        Bytes out;
        EXPECT_EQ(s.extract(1, &out), 16u);
        EXPECT_GT(out.size(), 0u);
        EXPECT_LT(out.size(), data.size());
        EXPECT_EQ(Bytes(data.begin(), data.begin() + ptrdiff_t(out.size())), out);
    }
    {
        MailSession s(bytes);
        TestOutput o;
        o.failWriteAfter = 1;
        Bytes out;
        EXPECT_EQ(s.extract(1, &out, 0, nullptr, &o), 16u);
        TestOutput closed;
        closed.failOpen = true;
        EXPECT_EQ(s.extract(1, &out, 0, nullptr, &closed), 16u);
    }
    {
        MailSession s(bytes);
        Bytes out;
        EXPECT_EQ(s.extract(-1, &out), 20u);
        EXPECT_EQ(s.extract(2, &out), 20u);
        EXPECT_EQ(s.info(2).status, 34);
    }
}

TEST(TnefMemory, EveryBlockIsReturned) {
    TnefBuilder t = messageWithSubject("s");
    t.body("b").file("a.bin", pattern(100, 1)).file("c.bin", pattern(10, 1));
    gfhost::Host probe(testHostOptions());
    int64_t before = probe.liveBlocks();
    {
        MailSession s(t.bytes());
        s.list();
        Bytes out;
        for (int i = 0; i < 3; ++i) s.extract(i, &out);
        EXPECT_EQ(s.allocator().live, 0);
    }
    EXPECT_EQ(probe.liveBlocks(), before);
    // A caller allocator that runs dry: errors, no leak, no crash.
    for (int64_t k = 0; k < 6; ++k) {
        MailSession s(t.bytes());
        s.allocator().failAfter = k;
        for (int i = 0; i < 3; ++i) {
            SubFile f = s.info(i);
            (void)f;
        }
        s.allocator().failAfter = -1;
        EXPECT_EQ(s.allocator().live, 0);
    }
}

}  // namespace
