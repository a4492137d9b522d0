// A stream read piece by piece gives the bytes a whole decoding gives, and
// a last FlateDecode then never holds the whole output.
#include <gtest/gtest.h>

#include <map>

#include "filter_test_support.h"
#include "filters.h"
#include "pdf/result_codes.h"
#include "stream_pieces.h"

using filtertest::deflate;

namespace {

// Checks that reading a stream in pieces gives the same result and bytes as decoding it whole, and
// that inflating in pieces avoids large blocks. Each case puts the text of a PDF object into a
// Doc, which the filter context reads back through the loadObject hook. Reader sets up services,
// context and hooks, then decodes object 1 either way. Its destructor frees the context and
// expects no live allocation.
struct Doc {
    std::map<uint32_t, std::string> objects;
    PDFFilterContext* fc = nullptr;
};

// The buffer is filled through d->fc, so Reader sets doc.fc before anything is decoded. An object
// number missing from the map counts as malformed.
int32_t loadObject(void* user, uint32_t objnum, PDFFilterBuffer* out) {
    Doc* d = static_cast<Doc*>(user);
    auto it = d->objects.find(objnum);
    if (it == d->objects.end()) return PDF_MALFORMED;
    return PDFFilterBufferAssign(d->fc, out, it->second.data(), int64_t(it->second.size()));
}

// A library without the piece routines, as a host's may be.
void* symbolWithoutPieces(tag_TPZAPIServices*, void* handle, const char* name) {
    // Every name but the whole-buffer inflate gives null, which forces a FlateDecode stream onto
    // the path that decodes it whole.
    return std::strcmp(name, "GFinflateZmembuf") == 0 ? dlsym(handle, name) : nullptr;
}

// The hooks point at doc and doc points back at fc, so a Reader has to stay where it was built; a
// copy would still refer to the first one's members.
struct Reader {
    filtertest::Services services;
    Doc doc;
    PDFFilterContext fc{};
    explicit Reader(bool pieceRoutines = true) {
        filtertest::install(&services);
        // Replaced before PDFFilterInit receives the services, so no lookup made through them can
        // find the piece routines.
        if (!pieceRoutines) services.gen.fpGetSymbol = symbolWithoutPieces;
        PDFFilterHooks hooks{&doc, loadObject, nullptr, nullptr, nullptr, nullptr};
        PDFFilterInit(&fc, &services.gen, &hooks, 64 << 20);
        doc.fc = &fc;
    }
    ~Reader() {
        PDFFilterFree(&fc);
        // Counted after PDFFilterFree, so whatever is still live was leaked by the test's decoding
        // or by the context.
        EXPECT_EQ(services.live, 0);
    }
    // The whole decoding of object 1.
    int32_t whole(std::string* out) {
        PDFFilterBuffer b{};
        int32_t r = CPDFProcessFilter(&fc, 1, &b, 0, nullptr, 0);
        *out = b.pData ? std::string(b.pData, b.pData + b.nLength) : "";
        PDFFilterBufferFree(&fc, &b);
        return r;
    }
    // Object 1 read in pieces of room bytes; inflating says whether the
    // piece routines ran.
    int32_t pieces(int32_t room, std::string* out, bool* inflating) {
        // Zeroed because PDFStreamPiecesOpen first closes whatever the struct seems to hold.
        PDFStreamPieces p{};
        int32_t r = PDFStreamPiecesOpen(&fc, 1, &p);
        *inflating = p.pInflate != nullptr;
        out->clear();
        std::string piece(static_cast<size_t>(room), '\0');
        // The result is tested before the read, so after a failed open nothing is read and out
        // stays empty.
        for (int32_t n; r == 1 && (n = PDFStreamPiecesRead(&fc, &p, piece.data(), room)) > 0;) {
            EXPECT_LE(n, room);
            out->append(piece.data(), static_cast<size_t>(n));
        }
        PDFStreamPiecesClose(&fc, &p);
        return r;
    }
};

std::string Stream(const std::string& dict, const std::string& data) {
    return "1 0 obj\n<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
           "\nendstream\nendobj\n";
}

std::string Deflated(const std::string& s) {
    auto d = deflate(std::vector<uint8_t>(s.begin(), s.end()));
    return std::string(d.begin(), d.end());
}

std::string Hex(const std::string& s) {
    std::string out;
    // Two digits and the terminating zero: byte 0x4A becomes "4A". The ">" added at the end marks
    // the end of ASCIIHex data.
    char h[3];
    for (unsigned char c : s) {
        std::snprintf(h, sizeof h, "%02X", c);
        out += h;
    }
    return out + ">";
}

}  // namespace

TEST(StreamPieces, PiecesJoinToTheWholeDecoding) {
    std::string content;
    for (int i = 0; i < 5000; ++i) content += "BT /F1 12 Tf 72 " + std::to_string(i % 700) + " Td (line " + std::to_string(i) + ") Tj ET\n";
    const std::string packed = Deflated(content);
    struct Case {
        const char* what;
        std::string object;
        bool inflates;  // the last FlateDecode runs piece by piece
        int32_t result;
    } const cases[] = {
        {"flate", Stream("/Filter /FlateDecode", packed), true, 1},
        {"hex, then flate", Stream("/Filter [/AHx /Fl]", Hex(packed)), true, 1},
        {"flate, then hex", Stream("/Filter [/Fl /AHx]", Deflated(Hex(content))), false, 1},
        {"no filter", Stream("", content), false, 1},
        {"flate with a predictor", Stream("/Filter /Fl /DecodeParms << /Predictor 2 >>", packed), false, 1},
        {"broken off", Stream("/Filter /Fl", packed.substr(0, packed.size() / 2)), true, 1},
        {"not zlib data", Stream("/Filter /Fl", "\x01\x02\x03 not deflate data"), false, PDF_MALFORMED},
        {"length 0", "1 0 obj << /Length 0 /Filter /Fl >> stream\nendstream endobj", false, PDF_NOT_FOUND},
    };
    for (bool routines : {true, false}) {
        for (const Case& c : cases) {
            Reader r(routines);
            r.doc.objects[1] = c.object;
            std::string whole, joined;
            const int32_t wr = r.whole(&whole);
            // Rooms of 1 and 7 bytes split the output at many odd places, while 1 MiB exceeds the
            // roughly 200 KB content, so one read can take all of it.
            for (int32_t room : {1, 7, 4096, 1 << 20}) {
                bool inflating = false;
                EXPECT_EQ(r.pieces(room, &joined, &inflating), c.result) << c.what << " " << room;
                EXPECT_EQ(wr, c.result) << c.what;
                EXPECT_EQ(joined, whole) << c.what << " " << room;
                // Without the piece routines even the plain flate cases must report false, yet
                // give the same bytes.
                EXPECT_EQ(inflating, c.inflates && routines) << c.what << " " << room;
            }
            if (c.result == 1) {
                // The stream cut in half decodes to only a beginning of the content, so the text
                // is compared up to the decoded length and its full size is not required.
                EXPECT_EQ(whole, content.substr(0, whole.size())) << c.what;
                if (std::string(c.what) != "broken off") {
                    EXPECT_EQ(whole.size(), content.size()) << c.what;
                }
            }
        }
    }
}

TEST(StreamPieces, InflatingHoldsNoBlockOfTheWholeOutput) {
    // 48 MiB of blanks and a last line, from a stream of about 50 KB.
    const std::string content = std::string(48 << 20, ' ') + "(the end) Tj\n";
    Reader r;
    r.doc.objects[1] = Stream("/Filter /FlateDecode", Deflated(content));
    // 1 MiB lies well above the 64 KiB pieces and the packed stream but far below the 48 MiB
    // output, so a buffer for the whole output would stand out.
    r.services.bigSize = 1 << 20;
    std::string joined;
    bool inflating = false;
    ASSERT_EQ(r.pieces(64 << 10, &joined, &inflating), 1);
    EXPECT_TRUE(inflating);
    EXPECT_EQ(joined.size(), content.size());
    // The last 13 characters are the closing line, which shows that the final, partly filled piece
    // is not lost.
    EXPECT_EQ(joined.substr(joined.size() - 13), "(the end) Tj\n");
    EXPECT_EQ(r.services.bigBlocks, 0);
}
