// The diagnostic exports: the attribute line, the file-time text and the
// SMTP address test, called by name as another component calls them.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>

#include "mail/testing/mail_session.h"
#include "mail/tnef/attribute_names.h"

namespace {

TEST(TnefDiagnostics, AttributeLines) {
    char line[1024];
    EXPECT_TRUE(wrapsack::tnefAttributeLine(0x9003, 6, 300, 0x1A, line, sizeof line));
    EXPECT_STREQ(line, "TNEFREC_MAPIPROPS -- recID 0x9003 -- recLen 300, 0x12C -- recType 0x6, location 0x1A");
    EXPECT_TRUE(wrapsack::tnefAttributeLine(0x0000, 0, -1, 0, line, sizeof line));
    EXPECT_STREQ(line, "TNEFREC_OWNER -- recID 0x0 -- recLen -1, 0xFFFFFFFF -- recType 0x0, location 0x0");
    EXPECT_STREQ(wrapsack::tnefAttributeName(0x9008), "TNEFREC_ORIGNINALMESSAGECLASS");
    EXPECT_FALSE(wrapsack::tnefAttributeLine(0x1234, 0, 0, 0, line, sizeof line));
    EXPECT_STREQ(line, "");
    auto debug = reinterpret_cast<void (*)(uint32_t, uint32_t, int32_t, uint32_t)>(mailtest::pluginSymbol("debugTNEFRec"));
    ASSERT_NE(debug, nullptr);
    debug(0x800C, 2, 10, 0);  // formed and discarded: nothing to see, nothing to break
    debug(0xFFFF, 0, 0, 0);
}

TEST(TnefDiagnostics, FileTimeText) {
    auto text = reinterpret_cast<int32_t (*)(const uint64_t*, char*)>(mailtest::pluginSymbol("tnefConvertFileTimeToString"));
    ASSERT_NE(text, nullptr);
    char out[64];
    uint64_t t = 116444736000000000ull + 86400ull * 10000000ull;  // 2 January 1970, 00:00 UTC
    EXPECT_EQ(text(&t, nullptr), 0);
    EXPECT_EQ(text(&t, out), 1);
    time_t seconds = 86400;
    struct tm local;
    char expected[32];
    ASSERT_NE(localtime_r(&seconds, &local), nullptr);
    strftime(expected, sizeof expected, "%a %b %e %H:%M:%S %Y", &local);
    EXPECT_STREQ(out, expected);
    EXPECT_EQ(strlen(out), 24u);
    uint64_t early = 1000;  // before 1970: the epoch
    EXPECT_EQ(text(&early, out), 1);
    seconds = 0;
    ASSERT_NE(localtime_r(&seconds, &local), nullptr);
    strftime(expected, sizeof expected, "%a %b %e %H:%M:%S %Y", &local);
    EXPECT_STREQ(out, expected);
}

TEST(TnefDiagnostics, SmtpAddresses) {
    auto smtp = reinterpret_cast<int32_t (*)(const void*, uint32_t)>(mailtest::pluginSymbol("tnefIsSMTPaddr"));
    ASSERT_NE(smtp, nullptr);
    EXPECT_EQ(smtp("ann@example.org", 0x1E), 1);
    EXPECT_EQ(smtp("Ann Smith", 0x1E), 0);
    EXPECT_EQ(smtp(nullptr, 0x1E), 0);
    const char16_t wide[] = u"bob@example.org";
    EXPECT_EQ(smtp(wide, 0x1F), 1);
    const char16_t plain[] = u"Bob";
    EXPECT_EQ(smtp(plain, 0x1F), 0);
    // A unit whose low byte is '@' but whose high byte is not zero is no '@'.
    const char16_t other[] = {0x0140, 0};
    EXPECT_EQ(smtp(other, 0x1F), 0);
}

}  // namespace
