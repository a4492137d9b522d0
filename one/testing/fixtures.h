// Revision stores built in code, shared by the tests, the fuzz seeds and the
// benchmark.
#pragma once
#include <chrono>
#include <cstdint>

#include "one/testing/store_writer.h"

namespace jotbinder::testing {

// What a test allows a hostile fixture before taking the read for one that
// never ends. How long they really take is measured by the format benchmark
// (bench/one_format_bench.cpp), not by tests on a shared, loaded machine.
constexpr std::chrono::seconds kHangLimit{30};

// A section of one object space and revisions revisions, with objects
// declared objects spread over them (each with a small property set), in
// fragments of at most perFragment nodes.
Bytes SectionFixture(uint32_t objects, uint32_t revisions, size_t perFragment);
// A root list whose two fragments name each other as next.
Bytes FragmentLoopFixture();
// Child lists nested depth deep, each level naming the next.
Bytes NestedListsFixture(uint32_t depth);
// Each level holds two child-list nodes naming the same next level.
Bytes FanOutFixture(uint32_t depth);
// A revision that depends on its own rid and maps a range of 2^32 - 1 of its
// own global ID entries.
Bytes SelfIndexRangeFixture();
// One object whose property set nests depth levels of type 0x11.
Bytes DeepPropertySetFixture(uint32_t depth);

}  // namespace jotbinder::testing
