// Writes the generated seeds of the mail fuzz target into the folder given:
// TNEF containers with attachments of every kind, names that try to leave the
// folder, lengths past the end of the stream.
#include <cstdio>
#include <string>

#include "mail/testing/mime_fixtures.h"
#include "mail/testing/tnef_builder.h"

using namespace mailtest;

namespace {

bool save(const std::string& dir, const char* name, const Bytes& b) {
    FILE* f = fopen((dir + "/" + name).c_str(), "wb");
    if (!f) return false;
    fwrite(b.data(), 1, b.size(), f);
    return fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 1;
    std::string dir = argv[1];
    TnefBuilder kinds;
    kinds.messageProps(PropertyBlock().str8(0x001A001E, "IPM.Note").str8(0x0037001E, "seed").i32(0x00170003, 2));
    kinds.body("plain body\r\n");
    kinds.file("a.txt", text("attachment"));
    kinds.startAttachment().attachTitle("obj").attachProps(PropertyBlock().i32(0x37050003, 6).var(0x3701000D, Bytes(64, 1)));
    kinds.startAttachment().attachTitle("msg").attachProps(PropertyBlock().i32(0x37050003, 5).var(0x3701000D, Bytes(40, 2)));
    kinds.startAttachment().attachTitle("ref").attachProps(PropertyBlock().i32(0x37050003, 2));
    kinds.startAttachment().attachData(Bytes(5, 3)).attachProps(
        PropertyBlock().i32(0x37050003, 1).str8(0x370E001E, "image/png").str8(0x3712001E, "cid1").str16(0x3707001F, "p.png"));
    TnefBuilder names;
    names.messageProps(PropertyBlock().str16(0x0037001F, "../CON"));
    for (const char* n : {"../../x", "..\\x", "/etc/x", "a\x01b"})
        names.startAttachment().attachData(text("x")).attachTitle(n).attachProps(
            PropertyBlock().i32(0x37050003, 1).str8(0x3707001E, n));
    TnefBuilder lengths;
    lengths.startAttachment();
    Bytes huge{2};
    put16(&huge, 0x800F);
    put16(&huge, 6);
    put32(&huge, 0xFFFFFFF0);
    append(&huge, text("short"));
    lengths.raw(huge);
    // A clear-signed S/MIME attachment: its MIME parts become records and its
    // body is read as converter tokens.
    const std::string kSigned = clearSignedMime("Content-Type: text/plain; charset=iso-8859-1", "line one\nline two", "../a.bin");
    TnefBuilder smime;
    smime.messageProps(PropertyBlock().str8(0x0037001E, "signed"));
    smime.startAttachment().attachData(text(kSigned)).attachProps(
        PropertyBlock().i32(0x37050003, 1).str8(0x3707001E, "smime.p7m").str8(0x370E001E, "multipart/signed"));
    return save(dir, "kinds.tnef", kinds.bytes()) && save(dir, "names.tnef", names.bytes()) &&
                   save(dir, "lengths.tnef", lengths.bytes()) && save(dir, "smime.tnef", smime.bytes())
               ? 0
               : 1;
}
