// Writes the entry fuzz target's seeds: whole notebooks built in code, the
// hostile ones among them (page trees with cycles and fan-out, revisions that
// depend on themselves, file data longer than its chunk or far past the file),
// and random notebooks in the layouts OneNote writes (object groups, scaled
// references, dependent revisions, tables of contents).
#include <fstream>
#include <string>

#include "one/testing/notebook_writer.h"
#include "one/testing/random_notebook.h"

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
    put("toc-fan-out-revisions.one", TocFanOutFixture(40, 8));
    put("self-dependent.one", TocSelfDependentFixture(false));
    put("mutual-dependent.one", TocSelfDependentFixture(true));
    PageSpec hostile;
    hostile.files = {EmbeddedFileSpec{u"long", Bytes(10, 2), 1ull << 40},
                     EmbeddedFileSpec{u"far", Bytes(10, 3), UINT64_MAX, 0x80000000ull}};
    put("file-data.one", NotebookFixture({hostile}));
    // Random notebooks until there are a few sections and one table of contents.
    int sections = 0, tocs = 0;
    for (uint64_t seed = 1; (sections < 6 || tocs < 1) && seed < 1000; ++seed) {
        RandomNotebook nb = RandomNotebookWriter(seed).make();
        int& n = nb.toc ? tocs : sections;
        // Small ones: a fuzzer mutates short inputs best.
        if (n >= (nb.toc ? 1 : 6) || nb.bytes.size() > 40000) continue;
        put(("random-" + std::to_string(seed) + ".one").c_str(), nb.bytes);
        ++n;
    }
    return 0;
}
