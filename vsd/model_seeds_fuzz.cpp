// Writes the model fuzz target's seeds into the folder given: documents built
// in code, and the VisioDocument streams of the corpus's files when the
// corpus is found.
#include <dirent.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/cellarfile/compound_file.h"
#include "platform/testing/corpus_path.h"
#include "vsd/testing/stream_builder.h"

using namespace plancraft::testing;

namespace {

// One test at the end covers opening and writing: a file that could not be opened leaves the
// stream failed, and the write then does nothing.
bool Save(const std::string& path, const Bytes& b) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    return bool(f);
}

// Shapes differ only in their id; callers set a type, members or a master afterwards where they
// need them.
ShapeSpec Shape(uint32_t id) {
    ShapeSpec s;
    s.id = id;
    s.text = u"text";
    s.geometry = {{{138, {0, 0}}, {139, {1, 0}}, {140, {1, 1, 0.5}}, {143, {0, 0, 1, 1, 0.5, 0.5}}}};
    return s;
}

// A document of the older layouts: the Document with fonts and pages, a page
// of chunks holding a shape with its text, sheet and character formats.
Bytes OlderDocument(uint32_t version) {
    // Eight zero bytes come before the characters and one after them, so "older text" makes a
    // chunk of 19 bytes. The font below is built the same way with six in front, 12 bytes for
    // "Arial".
    Bytes text(8, 0);
    for (char c : std::string("older text")) text.push_back(uint8_t(c));
    text.push_back(0);
    Bytes font(6, 0);
    for (char c : std::string("Arial")) font.push_back(uint8_t(c));
    font.push_back(0);
    // Used twice, as the content of both chunk 104 and chunk 105.
    Bytes format = WithPropertyTable({}, {{148, Bytes(24, 2)}, {149, Bytes(60, 3)}});
    Node page = ChunkStreamObject(21, {});
    page.format = 1;
    page.chunks->chunks = {MakeChunk(70, 0, 1, Bytes(16, 0), 1),
                           MakeChunk(111, 0, 2, WithPropertyTable({}, {{168, Bytes(24, 1)}})),
                           MakeChunk(72, 1, 1, Bytes(80, 0), 3), MakeChunk(14, 2, 2, text), MakeChunk(104, 3, 2, format),
                           MakeChunk(105, 4, 2, format)};
    Node fonts = ChunkStreamObject(24, {MakeChunk(25, 1, 1, font)});
    Node pages = PointerListObject(39, {page}, version);
    Node document = PointerListObject(20, {fonts, pages}, version);
    StreamOptions o;
    o.version = version;
    // Up to version 5 the document object is itself the root; for later versions it is wrapped in
    // a pointer list of type 0xC0.
    return BuildStream(version <= kBuildVersion5 ? document : PointerListObject(0xC0, {document}, version), o);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 1;
    const std::string dir = argv[1];
    DocumentSpec d;
    PageSpec p;
    p.name = u"Seed";
    ShapeSpec g = Shape(3);
    g.type = 71;
    g.members = {Shape(4), Shape(5)};
    // Shape 6 refers to master 0, the single one added below, and to that master's shape 1, so
    // master lookups have something to find.
    ShapeSpec m = Shape(6);
    m.master = 0;
    m.masterShape = 1;
    m.name = u"named";
    p.shapes = {Shape(1), Shape(2), g, m};
    PageSpec bg;
    bg.name = u"Back";
    bg.background = true;
    d.pages = {p, bg};
    MasterSpec master;
    master.name = u"Master";
    master.shapes = {Shape(1)};
    d.masters = {master};
    d.headerFooter = std::vector<std::u16string>{u"a", u"b", u"c", u"d", u"e", u"f"};
    d.headerFooterFont = true;
    bool ok = Save(dir + "/document.stream", BuildDocument(d));
    d.compress = false;
    // The same document again, this time uncompressed. Save stands before "&& ok" so that an
    // earlier failure does not keep later seeds from being written.
    ok = Save(dir + "/plain.stream", BuildDocument(d)) && ok;

    // Builds a tree that loops: the node in the list sets cycleTo instead of having children, so a
    // loader that follows pointers must notice the repetition to finish.
    Node self;
    self.type = 39;
    self.cycleTo = 0;
    Node list;
    list.type = 26;
    list.pointerList = true;
    list.children = {self};
    Node doc;
    doc.type = 20;
    doc.data = Bytes(300, 0);
    Node trailer;
    trailer.type = 0xC0;
    trailer.pointerList = true;
    trailer.children = {doc, list};
    ok = Save(dir + "/cycle.stream", BuildStream(trailer)) && ok;
    ok = Save(dir + "/version5.stream", OlderDocument(kBuildVersion5)) && ok;
    ok = Save(dir + "/version6.stream", OlderDocument(kBuildVersion6)) && ok;

    const std::string corpus = docsuite::CorpusRoot() + "/vsd/";
    // Without the corpus folder opendir returns null, and the seeds built above are the whole
    // output.
    if (DIR* dd = opendir(corpus.c_str())) {
        while (dirent* e = readdir(dd)) {
            std::string n = e->d_name;
            // The name needs at least one character before the extension, so "a.vsd" is the
            // shortest accepted. The comparison is case-sensitive.
            if (n.size() < 5 || n.substr(n.size() - 4) != ".vsd") continue;
            std::ifstream f(corpus + n, std::ios::binary);
            Bytes bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
            cellarfile::CompoundFile cf;
            if (cf.parse(std::move(bytes)) != cellarfile::CompoundStatus::Ok) continue;
            int64_t s = cf.findRootStream("VisioDocument");
            Bytes stream;
            // The result is not added to ok: a corpus file that cannot be read or saved leaves the
            // exit code unchanged.
            if (s >= 0 && cf.readStream(uint32_t(s), &stream)) Save(dir + "/" + n + ".stream", stream);
        }
        closedir(dd);
    }
    return ok ? 0 : 1;
}
