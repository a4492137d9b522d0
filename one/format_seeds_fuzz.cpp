// Writes the format fuzz target's seeds: revision stores built in code.
#include <cstdio>
#include <fstream>
#include <string>

#include "one/testing/fixtures.h"

int main(int argc, char** argv) {
    if (argc < 2) return 1;
    using namespace jotbinder::testing;
    const std::string dir = argv[1];
    auto put = [&](const char* name, const Bytes& b) {
        std::ofstream(dir + "/" + name, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), long(b.size()));
    };
    put("section.one", SectionFixture(40, 3, 8));
    put("fragment-loop.one", FragmentLoopFixture());
    put("nested-lists.one", NestedListsFixture(20));
    put("fan-out.one", FanOutFixture(30));
    put("deep-properties.one", DeepPropertySetFixture(100));
    put("self-range.one", SelfIndexRangeFixture());
    return 0;
}
