// Writes the entry fuzz target's seeds: whole notebooks built in code, the
// hostile ones among them (page trees with cycles and fan-out, revisions that
// depend on themselves, file data longer than its chunk or far past the file).
#include <fstream>
#include <string>

#include "one/testing/notebook_writer.h"

int main(int argc, char** argv) {
    if (argc < 2) return 1;
    using namespace jotbinder::testing;
    const std::string dir = argv[1];
    auto put = [&](const char* name, const Bytes& b) {
        std::ofstream(dir + "/" + name, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), long(b.size()));
    };
    PageSpec page;
    page.title = {u"Title", u"\u4E2D\u6587"};
    OutlineSpec o;
    o.paragraphs = {u"one", u"two"};
    o.tables = {TableSpec{{{u"a", u"b"}, {u"c", u"d"}}}};
    page.outlines = {o};
    page.files = {EmbeddedFileSpec{u"a.bin", Bytes(5000, 7)}, EmbeddedFileSpec{u"../b.txt", Bytes(3, 1)}};
    put("section.one", NotebookFixture({page, PageSpec{}}));
    put("empty.one", NotebookFixture({}));
    put("toc.one", TocFixture({TocEntry{u"A", {TocEntry{u"A1", {}}}}, TocEntry{u"B", {}}}));
    put("toc-cycle.one", TocCycleFixture());
    put("toc-fan-out.one", TocFanOutFixture(40));
    put("self-dependent.one", TocSelfDependentFixture(false));
    put("mutual-dependent.one", TocSelfDependentFixture(true));
    PageSpec hostile;
    hostile.files = {EmbeddedFileSpec{u"long", Bytes(10, 2), 1ull << 40},
                     EmbeddedFileSpec{u"far", Bytes(10, 3), UINT64_MAX, 0x80000000ull}};
    put("file-data.one", NotebookFixture({hostile}));
    return 0;
}
