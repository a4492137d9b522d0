// A file of more than 2 GiB, served by a stream that makes its bytes up: the
// objects lie beyond the 32-bit offset range.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "pdf/testing/pdf_builder.h"
#include "pdf/testing/reader_session.h"

namespace {

constexpr int64_t kPad = (int64_t{1} << 31) + 4096;  // the body starts beyond 2 GiB

struct Synthetic {
    std::string head = "%PDF-1.4\n";
    std::string body;  // written as if it started at offset kPad
    int64_t pos = 0;
    int64_t size() const { return kPad + static_cast<int64_t>(body.size()); }
};

Synthetic* Of(_GFTPIOobj* s) { return static_cast<Synthetic*>(s->pUserData); }

int Open(_GFTPIOobj*) { return 1; }
int Read(_GFTPIOobj* s, void* buffer, int count) {
    Synthetic* d = Of(s);
    char* out = static_cast<char*>(buffer);
    int n = 0;
    for (; n < count && d->pos < d->size(); ++n, ++d->pos) {
        if (d->pos < static_cast<int64_t>(d->head.size())) out[n] = d->head[d->pos];
        else if (d->pos < kPad) out[n] = d->pos % 64 == 63 ? '\n' : ' ';
        else out[n] = d->body[d->pos - kPad];
    }
    return n;
}
int Seek(_GFTPIOobj* s, int64_t offset, int origin) {
    Synthetic* d = Of(s);
    d->pos = origin == GFSEEK_END ? d->size() + offset : offset;
    if (d->pos < 0) d->pos = 0;
    return 0;
}
int64_t Tell(_GFTPIOobj* s) { return Of(s)->pos; }

TEST(LargeFile, OffsetsBeyondTwoGigabytes) {
    // Build the body with offsets as they will be in the big file.
    pdftest::PdfBuilder b;
    b.Mutable().clear();
    pdftest::AddPages(b, 2, "[0 0 300 400]");
    b.ClassicXref("/Root 1 0 R");
    std::string body = b.Bytes();
    // Shift every offset of the table and of startxref by kPad.
    size_t x = body.rfind("\nxref\n") + 1;
    size_t line = body.find('\n', x + 5) + 1;
    std::string shifted = body.substr(0, line);
    size_t t = body.find("trailer", line);
    for (size_t p = line; p < t; p += 20) {
        std::string entry = body.substr(p, 20);
        if (entry[17] == 'n') {
            char buf[24];
            snprintf(buf, sizeof buf, "%010lld", static_cast<long long>(std::stoll(entry.substr(0, 10)) + kPad));
            entry.replace(0, 10, buf);
        }
        shifted += entry;
    }
    shifted += "trailer\n<< /Size 7 /Root 1 0 R >>\nstartxref\n" + std::to_string(static_cast<int64_t>(x) + kPad) +
               "\n%%EOF\n";
    Synthetic data;
    data.body = shifted;
    _GFTPIOobj stream{};
    stream.pUserData = &data;
    stream.qnOpenFunc = Open;
    stream.qnReadFunc = Read;
    stream.qnSeekFunc = Seek;
    stream.qnTellFunc = Tell;
    gfhost::Host host(pdftest::TestHostOptions());
    _GFTPprofile profile = host.makeProfile(0);
    void* h = startSrcPDF(&stream, &profile);
    ASSERT_NE(h, nullptr) << host.genServices()->nLastError;
    EXPECT_EQ(profile.nPages, 2);
    EXPECT_EQ(profile.rcPage[3], 400 * 20);
    int next = 0;
    while (_GFTPobject* o = getPDFobject(h)) {
        next += o->objectID == nxtPageObjID;
        host.objServices()->GFdestroyObject(host.objServices(), o);
    }
    EXPECT_EQ(next, 2);
    shutDownPDFsrc(h);
}

}  // namespace
