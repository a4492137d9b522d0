// The OLE stream parsers the plug-in exports by name, called as an outside
// caller calls them: buffers written in the tests, the caller's allocator for
// the strings they return, failure texts through the services' log slot.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mail/testing/mail_session.h"
#include "mail/testing/tnef_builder.h"

namespace {

using namespace mailtest;

using LinkInfoFn = uint32_t (*)(tag_TPZAPIServices*, tag_RQAllocator*, const uint8_t*, uint32_t, char**);
using ExternalNameFn = int32_t (*)(tag_TPZAPIServices*, tag_RQAllocator*, const uint8_t*, uint32_t, char**);
using NativeFn = uint32_t (*)(tag_TPZAPIServices*, tag_RQAllocator*, const uint8_t*, uint32_t, int32_t*, char**);
using NativeExFn = uint32_t (*)(tag_TPZAPIServices*, tag_RQAllocator*, const uint8_t*, uint32_t, int32_t*, int64_t*,
                                char**);
using NameCheckFn = int32_t (*)(char*, int32_t);
using ValidCharFn = int32_t (*)(char);

template <typename F>
F exported(const char* name) {
    auto f = reinterpret_cast<F>(pluginSymbol(name));
    EXPECT_NE(f, nullptr) << name;
    return f;
}

// A services table with only the log slot: the parsers need nothing else
// when the caller gives an allocator.
struct LogServices {
    tag_TPZAPIServices table{};
    std::vector<std::string> lines;
    LogServices() {
        table.fpLogMessage = [](tag_TPZAPIServices* t, const char* text) {
            reinterpret_cast<LogServices*>(t)->lines.push_back(text);
        };
    }
    std::string last() const { return lines.empty() ? "" : lines.back(); }
};
static_assert(offsetof(LogServices, table) == 0);

// The package form of "\1Ole10Native": size, two bytes, label, source path,
// eight bytes, temporary path, data length, data.
Bytes package(const std::string& label, const std::string& source, const std::string& temp, const Bytes& data) {
    Bytes b;
    put32(&b, 0);
    append(&b, Bytes{2, 0});
    append(&b, textz(label));
    append(&b, textz(source));
    append(&b, Bytes(8, 0));
    append(&b, textz(temp));
    put32(&b, uint32_t(data.size()));
    append(&b, data);
    return b;
}

TEST(OleStreamExports, NameCharactersAndTheNameMap) {
    auto valid = exported<ValidCharFn>("isValidNameChar");
    auto check = exported<NameCheckFn>("FileNameCheck");
    ASSERT_TRUE(valid && check);
    for (int b = 0; b < 256; ++b) {
        const bool refused = b < 0x20 || std::string("\"*/:<>?\\|").find(char(b)) != std::string::npos;
        EXPECT_EQ(valid(char(b)), refused ? 0 : 1) << b;
    }
    struct Case {
        std::string in, out;
        int32_t changed;
    } cases[] = {
        {"report.doc", "report.doc", 0},
        {"C:\\docs\\a:b.txt", "C;/docs/a;b.txt", 1},
        {"\"&*/<>?|", "'$+_[]#!", 1},
        {std::string("a\x01\x1F" "b", 4), "a__b", 1},
        {"\xE4\xF6\xFC.txt", "\xE4\xF6\xFC.txt", 0},  // 8-bit bytes stay
    };
    for (const Case& c : cases) {
        std::string s = c.in;
        EXPECT_EQ(check(s.data(), int32_t(s.size())), c.changed) << c.in;
        EXPECT_EQ(s, c.out);
    }
    // Only the given length is mapped; nothing and length 0 change nothing.
    std::string part = "a:b:c";
    EXPECT_EQ(check(part.data(), 2), 1);
    EXPECT_EQ(part, "a;b:c");
    EXPECT_EQ(check(part.data(), 0), 0);
    EXPECT_EQ(check(nullptr, 5), 0);
}

TEST(OleStreamExports, LinkInformationString) {
    auto link = exported<LinkInfoFn>("oleProcessLinkInfoStream");
    ASSERT_TRUE(link);
    struct Case {
        Bytes in;
        uint32_t result;
        Bytes out;  // the stored bytes up to the end of the string
        const char* log;
    } cases[] = {
        {Bytes{1, 2, 'C', ':', '\\', 'a', 0}, 0, text("C:\\a"), nullptr},
        // 0x1C separates parts: each becomes a NUL inside the copy.
        {Bytes{1, 2, 'a', 0x1C, 'b', 0x1C, 'c', 0, 'z'}, 0, Bytes{'a', 0, 'b', 0, 'c'}, nullptr},
        {Bytes{1, 2}, 6, {}, "oleProcessLinkInfoStream(): Not enough data in buffer (while skipping 1st 2 bytes)."},
        {Bytes{1, 2, 'a', 'b'}, 6, {}, "oleProcessLinkInfoStream(): Not enough data in buffer (while finding string)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.in.begin(), c.in.end()));
        LogServices s;
        CountingAllocator a;
        char* out = nullptr;
        EXPECT_EQ(link(&s.table, &a.table, c.in.data(), uint32_t(c.in.size()), &out), c.result);
        if (c.result == 0) {
            ASSERT_NE(out, nullptr);
            EXPECT_EQ(Bytes(out, out + c.out.size()), c.out);
            EXPECT_EQ(out[c.out.size()], 0);
            EXPECT_TRUE(s.lines.empty());
        } else {
            EXPECT_EQ(out, nullptr);
            EXPECT_EQ(s.last(), c.log);
        }
        a.table.fpFree(&a.table, out);
        EXPECT_EQ(a.live, 0);
    }
    // A previous string in the field is replaced and freed.
    CountingAllocator a;
    char* out = static_cast<char*>(a.table.fpAlloc(&a.table, 8));
    strcpy(out, "old");
    Bytes in{0, 0, 'n', 'e', 'w', 0};
    EXPECT_EQ(link(nullptr, &a.table, in.data(), uint32_t(in.size()), &out), 0u);
    EXPECT_STREQ(out, "new");
    EXPECT_EQ(a.live, 1);
    a.table.fpFree(&a.table, out);
}

TEST(OleStreamExports, ExternalNameOfAPackage) {
    auto external = exported<ExternalNameFn>("oleGetExternalFNameInOle10NativeStream");
    ASSERT_TRUE(external);
    // The label at byte 6, the source path after it (NULs between them
    // skipped), four bytes, and a third string that, with at most two more
    // NULs, ends the bytes.
    auto form = [](const std::string& label, const std::string& source, const std::string& third, int trailing) {
        Bytes b(6, 0);
        append(&b, textz(label));
        append(&b, textz(source));
        append(&b, Bytes{9, 9, 9, 9});
        append(&b, textz(third));
        append(&b, Bytes(size_t(trailing), 0));
        return b;
    };
    struct Case {
        const char* what;
        Bytes in;
        int32_t result;
        const char* name;
    } cases[] = {
        {"source path", form("a.txt", "C:\\src\\a.txt", "C:\\tmp\\a.txt", 0), 1, "C:\\src\\a.txt"},
        {"two NULs after", form("a.txt", "C:\\src\\a.txt", "t", 2), 1, "C:\\src\\a.txt"},
        {"three NULs after", form("a.txt", "C:\\src\\a.txt", "t", 3), 0, nullptr},
        {"bytes after", [&] {
             Bytes b = form("a.txt", "C:\\src\\a.txt", "t", 0);
             b.push_back('x');
             return b;
         }(), 0, nullptr},
        {"empty label", form("", "C:\\src\\a.txt", "t", 0), 0, nullptr},
        {"six bytes only", Bytes(6, 1), 0, nullptr},
        {"no third string end", [&] {
             Bytes b(6, 0);
             append(&b, textz("a"));
             append(&b, textz("b"));
             append(&b, text("1234xyz"));
             return b;
         }(), 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CountingAllocator a;
        char* out = nullptr;
        EXPECT_EQ(external(nullptr, &a.table, c.in.data(), uint32_t(c.in.size()), &out), c.result);
        if (c.name) {
            ASSERT_NE(out, nullptr);
            EXPECT_STREQ(out, c.name);
        } else {
            EXPECT_EQ(out, nullptr);
        }
        a.table.fpFree(&a.table, out);
        EXPECT_EQ(a.live, 0);
    }
}

TEST(OleStreamExports, NativeStreamWithAndWithoutTheDataLength) {
    auto native = exported<NativeFn>("oleProcessOle10NativeStream");
    auto nativeEx = exported<NativeExFn>("oleProcessOle10NativeStreamEx");
    ASSERT_TRUE(native && nativeEx);
    Bytes data = text("document bytes");
    Bytes pkg = package("C:\\docs\\a:b.txt", "C:\\src\\a.txt", "C:\\tmp\\a.txt", data);
    const int32_t dataAt = int32_t(pkg.size() - data.size());
    CountingAllocator a;
    char* name = nullptr;
    int32_t offset = -7;
    EXPECT_EQ(native(nullptr, &a.table, pkg.data(), uint32_t(pkg.size()), &offset, &name), 0u);
    EXPECT_EQ(offset, dataAt);
    EXPECT_STREQ(name, "C;/docs/a;b.txt");
    int64_t length = -1;
    char* second = nullptr;
    EXPECT_EQ(nativeEx(nullptr, &a.table, pkg.data(), uint32_t(pkg.size()), &offset, &length, &second), 0u);
    EXPECT_EQ(length, int64_t(data.size()));
    EXPECT_STREQ(second, name);
    a.table.fpFree(&a.table, name);
    a.table.fpFree(&a.table, second);
    EXPECT_EQ(a.live, 0);
    // A bitmap starts after the size word.
    Bytes bmp{0, 0, 0, 0, 'B', 'M', 1, 2, 3};
    EXPECT_EQ(native(nullptr, &a.table, bmp.data(), uint32_t(bmp.size()), &offset, nullptr), 0u);
    EXPECT_EQ(offset, 4);
    // Each truncation of the package form fails with its text, never reads past the bytes.
    const char* texts[] = {
        "oleProcessOle10NativeStream(): Not enough data in buffer (while skipping 1st 6 bytes).",
        "oleProcessOle10NativeStream(): Not enough data in buffer (while skipping 1st string).",
        "oleProcessOle10NativeStream(): Not enough data in buffer (while skipping 2nd string).",
        "oleProcessOle10NativeStream(): Not enough data in buffer (while skipping 8 bytes after 2nd string).",
        "oleProcessOle10NativeStream(): Not enough data in buffer (while skipping 3rd string).",
        "oleProcessOle10NativeStream(): Not enough data in buffer (while skipping 4 bytes after 3rd string).",
    };
    std::vector<std::string> seen;
    for (size_t n = 0; n <= size_t(dataAt); ++n) {
        LogServices s;
        Bytes cut(pkg.begin(), pkg.begin() + ptrdiff_t(n));
        uint32_t r = native(&s.table, &a.table, cut.empty() ? nullptr : cut.data(), uint32_t(n), &offset, nullptr);
        EXPECT_EQ(r, 6u) << n;
        if (seen.empty() || seen.back() != s.last()) seen.push_back(s.last());
    }
    EXPECT_EQ(seen, std::vector<std::string>(std::begin(texts), std::end(texts)));
    // Bad arguments are refused, not followed.
    EXPECT_EQ(native(nullptr, &a.table, nullptr, 10, &offset, nullptr), 34u);
    EXPECT_EQ(native(nullptr, &a.table, pkg.data(), uint32_t(pkg.size()), nullptr, nullptr), 34u);
}

}  // namespace
