#include <gtest/gtest.h>

#include <map>

#include "filter_test_support.h"
#include "filters.h"
#include "pdf/result_codes.h"

using filtertest::bytes;
using filtertest::deflate;

namespace {

// A tiny document: object texts by number, served through the hooks.
struct Doc {
    std::map<uint32_t, std::string> objects;
    PDFFilterContext* fc = nullptr;
    int unknownFilters = 0;
    int decrypted = 0;
    int lastMetadata = -1;
    int32_t decrypts = 1;  // what fnDecrypts answers
};

int32_t loadObject(void* user, uint32_t objnum, PDFFilterBuffer* out) {
    Doc* d = static_cast<Doc*>(user);
    auto it = d->objects.find(objnum);
    if (it == d->objects.end()) return PDF_MALFORMED;
    return PDFFilterBufferAssign(d->fc, out, it->second.data(), int64_t(it->second.size()));
}

int32_t loadBytes(void* user, uint32_t objnum, int64_t size, PDFFilterBuffer* out) {
    Doc* d = static_cast<Doc*>(user);
    auto it = d->objects.find(objnum);
    if (it == d->objects.end()) return PDF_MALFORMED;
    int64_t n = std::min<int64_t>(size, int64_t(it->second.size()));
    return PDFFilterBufferAssign(d->fc, out, it->second.data(), n);
}

int32_t decrypt(void* user, uint8_t* data, int32_t* length, uint32_t, int32_t isMetadata) {
    Doc* d = static_cast<Doc*>(user);
    ++d->decrypted;
    d->lastMetadata = isMetadata;
    for (int32_t i = 0; i < *length; ++i) data[i] ^= 0x20;
    return 1;
}

int32_t decrypts(void* user, int32_t) {
    return static_cast<Doc*>(user)->decrypts;
}

int32_t unknownFilter(void* user) {
    ++static_cast<Doc*>(user)->unknownFilters;
    return 1;
}

struct Reader {
    Doc doc;
    filtertest::Services services;
    PDFFilterContext fc{};
    PDFFilterBuffer out{};
    // withDecrypts: the fnDecrypts hook is set (answering doc.decrypts).
    explicit Reader(bool withDecrypt = false, bool withDecrypts = false) {
        filtertest::install(&services);
        PDFFilterHooks hooks{&doc,          loadObject, loadBytes, withDecrypt ? decrypt : nullptr,
                             withDecrypts ? decrypts : nullptr, unknownFilter};
        PDFFilterInit(&fc, &services.gen, &hooks, 1 << 20);
        doc.fc = &fc;
    }
    ~Reader() {
        PDFFilterBufferFree(&fc, &out);
        PDFFilterFree(&fc);
        EXPECT_EQ(services.live, 0);
    }
    int32_t decode(uint32_t objnum, int32_t mode = 0) {
        return CPDFProcessFilter(&fc, objnum, &out, mode, nullptr, 0);
    }
    int32_t decodeText(const std::string& text, int32_t mode = 0) {
        return CPDFProcessFilter(&fc, 0, &out, mode, text.data(), int32_t(text.size()));
    }
    std::string text() const { return out.pData ? std::string(out.pData, out.pData + out.nLength) : ""; }
};

std::string stream(const std::string& dict, const std::string& data, const char* eol = "\n") {
    return "1 0 obj\n" + dict + "\nstream" + eol + data + "\nendstream\nendobj\n";
}

}  // namespace

TEST(ProcessFilter, StreamsWithoutFilters) {
    struct Case {
        std::string text;
        int32_t result;
        std::string data;
    } const cases[] = {
        {stream("<< /Length 5 >>", "hello"), 1, "hello"},
        {stream("<</Length 5>>", "hello", "\r\n"), 1, "hello"},
        {stream("<< /Length 5 >>", "hello", "\r"), 1, "hello"},  // CR alone after the keyword
        {stream("<< /Length 5 >>", "hello", " \r\n"), 1, "hello"},
        {stream("<< >>", "hello"), 1, "hello"},                 // no /Length: the keyword decides
        {stream("<< /Length 3 >>", "hello"), 1, "hello"},       // too short a /Length
        {stream("<< /Length 900 >>", "hello"), 1, "hello"},     // a /Length past the end of the file
        {stream("<< /Length 8 >>", "hello"), 1, "hello"},       // too long a /Length, inside the object
        {stream("<< /Length 9 >>", "hello\r"), 1, "hello"},  // too long: the CR LF before the keyword is cut
        {"1 0 obj << /Length 0 >> stream\nendstream endobj", -3, ""},
        // A /Length that is not where "endstream" stands, or not a length:
        // the data run to the keyword.
        {stream("<< /Length 0 >>", "hello"), 1, "hello"},
        {stream("<< /Length -2 >>", "hello"), 1, "hello"},
        {stream("<< /Length abc >>", "hello"), 1, "hello"},
        {stream("<< /Length 1 >>", "h"), -4, ""},               // fewer than 3 bytes to "endstream"
        {"1 0 obj << /Length 5 >> endobj", -4, ""},              // no "stream"
        {"1 0 obj << /Length 5 >> stream\nhello", -4, ""},      // no "endstream"
        // Binary data holding the keyword, with the right /Length.
        {stream("<< /Length 16 >>", "ab\nendstream\nxyz"), 1, "ab\nendstream\nxyz"},
        // A key of a nested dictionary is not the stream's.
        {stream("<< /X << /Length 2 >> /Length 5 >>", "hello"), 1, "hello"},
    };
    for (const auto& c : cases) {
        Reader r;
        EXPECT_EQ(r.decodeText(c.text), c.result) << c.text;
        EXPECT_EQ(r.text(), c.data) << c.text;
    }
}

TEST(ProcessFilter, IndirectLengthAndLongerRead) {
    Reader r;
    std::string data(5000, 'q');
    r.doc.objects[1] = stream("<< /Length 7 0 R >>", data);
    r.doc.objects[7] = "7 0 obj 5000 endobj";
    // The object text first read stops short; the stream is read again in full.
    std::string cut = r.doc.objects[1].substr(0, 100);
    EXPECT_EQ(CPDFProcessFilter(&r.fc, 1, &r.out, 0, cut.data(), int32_t(cut.size())), 1);
    EXPECT_EQ(r.text(), data);
    // A referenced length that is no number, a missing length object, or
    // a wrong number: the data run to "endstream".
    r.doc.objects[7] = "7 0 obj /Name endobj";
    EXPECT_EQ(r.decode(1), 1);
    EXPECT_EQ(r.text(), data);
    r.doc.objects[1] = stream("<< /Length 8 0 R >>", data);
    EXPECT_EQ(r.decode(1), 1);
    EXPECT_EQ(r.text(), data);
    r.doc.objects[7] = "7 0 obj 70000 endobj";
    r.doc.objects[1] = stream("<< /Length 7 0 R >>", data);
    EXPECT_EQ(r.decode(1), 1);
    EXPECT_EQ(r.text(), data);
    EXPECT_EQ(r.decode(99), -4);  // no such object
}

TEST(ProcessFilter, FilterChainWithPredictor) {
    // Two rows of three bytes, Up-predicted, deflated, then hex-encoded.
    std::vector<uint8_t> rows = {2, 1, 2, 3, 2, 1, 1, 1};
    std::vector<uint8_t> packed = deflate(rows);
    std::string hex;
    for (uint8_t b : packed) {
        char h[3];
        std::snprintf(h, sizeof h, "%02X", b);
        hex += h;
    }
    hex += ">";
    Reader r;
    std::string text = stream("<< /Length " + std::to_string(hex.size()) +
                                  " /Filter [/ASCIIHexDecode /FlateDecode] /DecodeParms [null << /Predictor 12 "
                                  "/Columns 3 >>] >>",
                              hex);
    ASSERT_EQ(r.decodeText(text), 1);
    EXPECT_EQ(r.text(), std::string("\x01\x02\x03\x02\x03\x04", 6));
    // The parameters are reset for the next stream.
    ASSERT_EQ(r.decodeText(stream("<< /Filter /AHx >>", "414243>")), 1);
    EXPECT_EQ(r.text(), "ABC");
    EXPECT_EQ(r.fc.parms.nDPPredictor, 1);
}

TEST(ProcessFilter, FilterNames) {
    struct Case {
        std::string filter;
        int32_t result;
        int unknown;
    } const cases[] = {
        {"/AHx", 1, 0},          {"/asciihexdecode", 1, 0}, {"[/AHx]", 1, 0}, {"[]", 1, 0},
        {"/NoSuchDecode", -4, 1}, {"[/AHx /Nope]", -4, 1},  {"[/AHx", -4, 1},  // the array runs into ">>": no filter of that name
    };
    for (const auto& c : cases) {
        Reader r;
        EXPECT_EQ(r.decodeText(stream("<< /Filter " + c.filter + " >>", "414243>")), c.result) << c.filter;
        EXPECT_EQ(r.doc.unknownFilters, c.unknown) << c.filter;
    }
}

TEST(ProcessFilter, ChainOfHundredsOfFiltersRefused) {
    std::string chain = "[";
    for (int i = 0; i < 300; ++i) chain += "/Crypt ";
    chain += "]";
    Reader r;
    EXPECT_EQ(r.decodeText(stream("<< /Filter " + chain + " >>", "hello")), -4);
    chain = "[";
    for (int i = 0; i < 10; ++i) chain += "/Crypt ";
    chain += "]";
    EXPECT_EQ(r.decodeText(stream("<< /Filter " + chain + " >>", "hello")), 1);
}

TEST(ProcessFilter, RetryWithTheCutEndOfLineByte) {
    // RunLength data whose end byte is 0x0A: "endstream" follows it directly,
    // so the byte is first taken for the end of line.
    std::string text = "1 0 obj << /Filter /RL >> stream\n" + std::string("\x02", 1) + "AB\n\x80\nendstream endobj";
    Reader r;
    ASSERT_EQ(r.decodeText(text), 1);
    EXPECT_EQ(r.text(), "AB\n");
}

TEST(ProcessFilter, DecryptionAndMetadata) {
    Reader r(true);
    std::string secret = "HELLO";  // 'hello' with bit 5 flipped
    EXPECT_EQ(r.decodeText(stream("<< /Length 5 >>", secret)), 1);
    EXPECT_EQ(r.text(), "hello");
    EXPECT_EQ(r.doc.lastMetadata, 0);
    EXPECT_EQ(r.decodeText(stream("<< /Type /Metadata /Length 5 >>", secret)), 1);
    EXPECT_EQ(r.doc.lastMetadata, 1);
    int before = r.doc.decrypted;
    EXPECT_EQ(r.decodeText(stream("<< /Length 5 >>", secret), 1), 1);  // cross-reference streams are not
    EXPECT_EQ(r.doc.decrypted, before);
    EXPECT_EQ(r.text(), secret);
}

TEST(ProcessFilter, CrossReferenceStreamRefusesReferences) {
    Reader r;
    r.doc.objects[7] = "7 0 obj << /Predictor 12 >> endobj";
    EXPECT_EQ(r.decodeText(stream("<< /DecodeParms 7 0 R >>", "hello"), 1), -4);
    EXPECT_EQ(r.decodeText(stream("<< /DecodeParms 7 0 R >>", "hello"), 0), 1);
    EXPECT_EQ(r.fc.parms.nDPPredictor, 12);
}

TEST(ProcessFilter, InlineImage) {
    Reader r;
    r.fc.bInlineImage = 1;
    EXPECT_EQ(r.decodeText("BI /W 2 /H 1 /BPC 8 /F /AHx ID 4142> EI"), 1);
    EXPECT_EQ(r.text(), "AB");
    EXPECT_EQ(r.decodeText(std::string("BI /W 2 /H 1 /BPC 8 ID ab\x00z EI", 31)), 1);
    EXPECT_EQ(r.text(), std::string("ab\x00z ", 5));
    EXPECT_EQ(r.decodeText("BI /W 2 /H 1 ID abc"), -4);
}

TEST(ProcessFilter, Jbig2Globals) {
    Reader r;
    r.doc.objects[5] = stream("<< /Length 4 >>", "GLOB");
    r.doc.objects[1] = stream("<< /Filter /JBIG2Decode /DecodeParms << /JBIG2Globals 5 0 R >> /Length 4 >>", "PAGE");
    ASSERT_EQ(r.decode(1), 1);
    EXPECT_EQ(r.out.nLength, 4 + 4 + 35);
    EXPECT_EQ(r.text().substr(13, 8), "GLOBPAGE");
    // A globals stream that is the stream itself, or that needs it again.
    r.doc.objects[2] = stream("<< /Filter /JBIG2Decode /DecodeParms << /JBIG2Globals 2 0 R >> /Length 4 >>", "PAGE");
    EXPECT_EQ(r.decode(2), -4);
    r.doc.objects[3] = stream("<< /Filter /JBIG2Decode /DecodeParms << /JBIG2Globals 4 0 R >> >>", "PAGE");
    r.doc.objects[4] = stream("<< /Filter /JBIG2Decode /DecodeParms << /JBIG2Globals 3 0 R >> >>", "GLOB");
    EXPECT_EQ(r.decode(3), -4);
}

TEST(ProcessFilter, PictureModeLeavesTheLastFilterForTheTiffWriter) {
    struct Case {
        const char* filter;
        int32_t compression;
        bool decoded;
    } const cases[] = {
        {"/DCTDecode", 7, false}, {"/LZWDecode", 5, false}, {"[/AHx /CCITTFaxDecode]", 2, false},
        {"/AHx", 1, true},        {"/JPXDecode", 1, false},
    };
    for (const auto& c : cases) {
        Reader r;
        r.fc.bPictureMode = 1;
        std::string data = std::string(c.filter).find("AHx") != std::string::npos ? "414243>" : "ABCDEF";
        ASSERT_EQ(r.decodeText(stream(std::string("<< /Filter ") + c.filter + " >>", data)), 1) << c.filter;
        EXPECT_EQ(r.fc.nPictCompression, c.compression) << c.filter;
        if (c.decoded) {
            EXPECT_EQ(r.text(), "ABC");
        }
    }
}

TEST(ProcessFilter, FlateReadsTheStreamDataWithoutACopy) {
    // Data that barely compress, so that the compressed stream is large.
    std::vector<uint8_t> plain(60000);
    uint32_t seed = 7;
    for (auto& b : plain) {
        seed = seed * 1103515245 + 12345;
        b = uint8_t(seed >> 16);
    }
    const std::vector<uint8_t> packed = deflate(plain);
    std::vector<uint8_t> encrypted = packed;
    for (auto& b : encrypted) b ^= 0x20;
    const std::string expect(plain.begin(), plain.end());
    struct Case {
        const char* name;
        bool withDecrypt;
        bool withDecrypts;
        int32_t decrypts;
        const std::vector<uint8_t>* data;
        int copies;  // blocks of the compressed size besides the object text
        int decryptCalls;
    } const cases[] = {
        {"no decryption", false, false, 0, &packed, 0, 0},
        {"a document that is not encrypted", true, true, 0, &packed, 0, 0},
        {"an encrypted document", true, true, 1, &encrypted, 1, 1},
        {"decryption without the question hook", true, false, 0, &encrypted, 1, 1},
    };
    for (const auto& c : cases) {
        Reader r(c.withDecrypt, c.withDecrypts);
        r.doc.decrypts = c.decrypts;
        const std::string data(c.data->begin(), c.data->end());
        r.doc.objects[1] = stream("<< /Length " + std::to_string(data.size()) + " /Filter /FlateDecode >>", data);
        r.services.bigSize = int64_t(packed.size());
        ASSERT_EQ(r.decode(1), 1) << c.name;
        EXPECT_EQ(r.text(), expect) << c.name;
        EXPECT_EQ(r.doc.decrypted, c.decryptCalls) << c.name;
        // The object text, the inflate output, and the copy where one is needed.
        EXPECT_EQ(r.services.bigBlocks, 2 + c.copies) << c.name;
        EXPECT_EQ(r.out.pData[r.out.nLength], 0) << c.name;
    }
}

TEST(ProcessFilter, FlateFirstInAChain) {
    const std::vector<uint8_t> hex = deflate(bytes("414243>"));
    // Two rows of three bytes, Up-predicted.
    const std::vector<uint8_t> rows = deflate({2, 1, 2, 3, 2, 1, 1, 1});
    struct Case {
        std::string filter;
        std::string data;
        int32_t result;
        std::string text;
    } const cases[] = {
        {"[/FlateDecode /AHx]", std::string(hex.begin(), hex.end()), 1, "ABC"},
        {"/FlateDecode /DecodeParms << /Predictor 12 /Columns 3 >>", std::string(rows.begin(), rows.end()), 1,
         std::string("\x01\x02\x03\x02\x03\x04", 6)},
        {"/FlateDecode", "not deflate data", -4, ""},
        // A stored block whose one data byte is the end-of-line byte before
        // "endstream": taken on the retry.
        {"/FlateDecode", std::string("\x78\x01\x01\x01\x00\xFE\xFF\x0A", 8), 1, "\n"},
    };
    for (const auto& c : cases) {
        Reader r;
        const char* eol = c.data.back() == '\n' ? "" : "\n";
        std::string text = "1 0 obj << /Filter " + c.filter + " >> stream\n" + c.data + eol + "endstream endobj";
        EXPECT_EQ(r.decodeText(text), c.result) << c.filter;
        if (c.result == 1) {
            EXPECT_EQ(r.text(), c.text) << c.filter;
        }
    }
}
