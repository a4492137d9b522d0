// filterhost markup's options: --option sets any u32 field of the options
// record by its name; bad names and values are refused.
#include <gtest/gtest.h>

#include "platform/filterhost/markup_command.h"

namespace {

TEST(MarkupOptions, FieldsByName) {
    filterhost::MarkupOptions o;
    std::string err;
    ASSERT_TRUE(filterhost::parseMarkupArgs({"xml", "--option", "nEmptyParaMode=2", "--option", "nConfigBits=0x24",
                                             "--attributes", "in.doc", "out/o.xml"},
                                            &o, &err))
        << err;
    tag_RQXSAOpenStreamOptions r;
    std::vector<std::string> keep;
    filterhost::buildStreamOptions(o, &r, &keep);
    EXPECT_EQ(r.nEmptyParaMode, 2u);
    EXPECT_EQ(r.nConfigBits, 0x24u);
    EXPECT_EQ(r.bDocTypeDecl, 1u);
    EXPECT_STREQ(r.pszOutputDir, "out");
    for (const char* bad : {"nSuchField=1", "nConfigBits", "nConfigBits=", "nConfigBits=x", "nConfigBits=99999999999"}) {
        filterhost::MarkupOptions b;
        EXPECT_FALSE(filterhost::parseMarkupArgs({"xml", "--option", bad, "in.doc", "out.xml"}, &b, &err)) << bad;
    }
}

}  // namespace
