// Writes the entry fuzz target's seeds: the model seeds' document streams are
// reused, so this adds the reader-specific documents built in code.
#include <fstream>
#include <string>

#include "vsd/testing/stream_builder.h"

using namespace plancraft::testing;

int main(int argc, char** argv) {
    if (argc < 2) return 1;
    DocumentSpec d;
    PageSpec p;
    p.name = u"Seed";
    ShapeSpec s;
    s.id = 1;
    s.text = u"a\tb\nc\r\nd\ve";
    s.geometry = {{{138, {0, 0}}, {139, {1, 0}}, {140, {1, 1, 0.25}}, {144, {0, 0, 0, 0, 0, 0}}, {143, {0.5, 0.5, 1, 0.5, 0.5, 1}}}};
    ShapeSpec g;
    g.id = 2;
    g.type = 71;
    ShapeSpec self;
    self.id = 2;
    g.members = {s, self};
    p.shapes = {s, g};
    d.pages = {p, p};
    d.headerFooter = std::vector<std::u16string>{u"&p/&P", u"&n", u"&f&e", u"&D", u"&d", u"&t &&"};
    d.headerFooterFont = true;
    const Bytes b = BuildDocument(d);
    std::ofstream(std::string(argv[1]) + "/reader.stream", std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    return 0;
}
