// Writes the seeds of the database fuzz target into a folder: databases
// continued by a volume run (a new empty one, one with entries, authors, a
// pre-block and source names, a cut one, one whose offsets point outside) and
// template texts (nested tables of contents, summaries, escapes, long keywords).
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// High byte first, and bits above the low 16 are dropped: 0x1234 becomes 12 34.
void put16(std::string* b, uint32_t v) {
    b->push_back(char(v >> 8));
    b->push_back(char(v));
}
void put32(std::string* b, uint32_t v) {
    put16(b, v >> 16);
    put16(b, v & 0xFFFF);
}

// A version 1 database of two documents, laid out as the driver writes it.
std::string database(bool authors, bool names) {
    std::string pre = "PRE";
    std::string opts;
    // The fields up to the two single bytes come to 34 bytes, the number written first. The text
    // with its NUL adds 4, so opts is 38 bytes long.
    put16(&opts, 34);
    put16(&opts, 1);
    for (int i = 0; i < 4; ++i) put16(&opts, uint32_t(i));
    put32(&opts, 7);
    put16(&opts, 4);
    for (int i = 1; i < 8; ++i) put16(&opts, 0);
    opts.push_back(0);
    opts.push_back(1);
    opts += std::string("vol", 3) + '\0';
    std::string body, entries;
    // 44 is the size of the header put together at the end. With 3 bytes of pre and 38 of opts the
    // documents start at 85.
    const size_t docsAt = 44 + pre.size() + opts.size();
    std::string blob;
    for (int d = 0; d < 2; ++d) {
        // Offsets count from the start of the file, so each is taken just before its part is
        // appended. A document has two records of 34 bytes and 11 bytes of text: the first has its
        // index at 85 and its texts at 153, the second at 164 and 232.
        uint32_t indexAt = uint32_t(docsAt + body.size());
        std::string texts = std::string("Page") + char('A' + d) + '\0' + "Head" + '\0';
        for (int r = 0; r < 2; ++r) {
            put16(&body, r ? 2 : 1);
            put32(&body, r ? 0 : 1);
            put32(&body, 100 + r);
            put32(&body, 120 + r);
            body.append(8, '\0');
            put32(&body, 0);
            put32(&body, 0);
            // Where the record's text starts within texts: "Head" follows the 6 bytes of "PageA"
            // and its NUL.
            put32(&body, r ? 6 : 0);
        }
        uint32_t textAt = uint32_t(docsAt + body.size());
        body += texts;
        put16(&entries, 0);
        put32(&entries, indexAt);
        put32(&entries, textAt);
        put32(&entries, uint32_t(texts.size()));
        put32(&entries, 3);
        put32(&entries, 0);
        put32(&entries, 0);
        // The numbers run on across documents: 0 to 2 for the first, 3 to 5 for the second.
        put32(&entries, uint32_t(d * 3));
        put32(&entries, uint32_t(d * 3 + 2));
        // An author's place counts from the start of the blob, where 0 is a real place, so no
        // author is written as all ones.
        put32(&entries, authors ? uint32_t(blob.size()) : 0xFFFFFFFFu);
        put32(&entries, 0xFFFFFFFFu);
        put32(&entries, 10);
        put32(&entries, 500);
        put16(&entries, 0);
        if (authors) blob += std::string("Author ") + char('1' + d) + '\0';
    }
    const uint32_t tableAt = uint32_t(docsAt + body.size());
    const uint32_t blobAt = authors ? uint32_t(tableAt + entries.size()) : 0;
    std::string tail;
    uint32_t lensAt = 0, namesAt = 0, namesLen = 0;
    if (names) {
        lensAt = uint32_t(tableAt + entries.size() + blob.size());
        // The names are stored without terminators; only these lengths, 5 and 3, divide
        // "a.docb.t".
        put16(&tail, 5);
        put16(&tail, 3);
        namesAt = lensAt + 4;
        tail += "a.docb.t";
        namesLen = 8;
    }
    // The header comes last because it needs the final offsets. Parts left out keep offset and
    // length 0.
    std::string f = "\xFF\xFF\xFF\xFF";
    put16(&f, 1);
    put16(&f, 0);
    put32(&f, 2);
    put32(&f, tableAt);
    put32(&f, blobAt);
    put32(&f, uint32_t(blob.size()));
    put32(&f, uint32_t(44 + pre.size()));
    put16(&f, uint32_t(opts.size()));
    put16(&f, uint32_t(pre.size()));
    put32(&f, lensAt);
    put32(&f, namesAt);
    put32(&f, namesLen);
    return f + pre + opts + body + entries + blob + tail;
}

bool save(const std::string& dir, const char* name, char mode, const std::string& bytes) {
    FILE* f = fopen((dir + "/" + name).c_str(), "wb");
    if (!f) return false;
    // The fuzz target takes this first byte as its choice: even for a database, odd for templates.
    fputc(mode, f);
    fwrite(bytes.data(), 1, bytes.size(), f);
    return fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string dir = argv[1];
    std::string full = database(true, true);
    std::string wild = full;
    // Byte 12 is the high byte of the table's offset, which turns 243 into 0x7F0000F3.
    wild[12] = '\x7F';  // the entry table far past the end
    std::string blobOut = database(true, false);
    blobOut[20] = '\x70';  // a blob area longer than the file
    // The NULs are added as characters because a literal would end at the first one. The run of
    // ten leaves texts 3 to 11 empty and puts "$TOC$TOC" at 12.
    const std::string tpl = std::string("<h>$SUMMARY01$summary$TOC</h>") + '\0' + "\\$TOC $USERCB arg $XANCHOR" + '\0' +
                            "$TOCTE$TOCPE$TOCBE" + std::string(10, '\0') + "$TOC$TOC" + '\0' +
                            "$ABCDEFGHIJKLMNOPQRSTU $tocx $SPLITBLOCKNUMBER$CHARSET$STYLESHEET";
    // Half of the 377 bytes is 188, so the cut falls in the second document's index, before the
    // entry table at 243.
    bool ok = save(dir, "two-documents.db", 0, full) && save(dir, "no-authors.db", 0, database(false, false)) &&
              save(dir, "cut.db", 0, full.substr(0, full.size() / 2)) && save(dir, "wild-table.db", 0, wild) &&
              save(dir, "blob-outside.db", 0, blobOut) && save(dir, "older-layout.db", 0, "\0\0\0\1abcd") &&
              save(dir, "templates.txt", 1, tpl);
    return ok ? 0 : 1;
}
