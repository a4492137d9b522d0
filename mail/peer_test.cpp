// The reader next to the peer tools on fixtures written by the tests:
// Debian's tnef and ytnef unpack the same TNEF streams, libgsf's gsf writes
// OLE storages that olefile reads as the oracle, openssl cms signs content
// (DER and, with -stream, indefinite-length BER), and html5lib parses the
// rendered HTML. A test whose peer is not installed is skipped
// (scripts/setup.sh installs them all).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "mail/testing/digest.h"
#include "mail/testing/mail_session.h"
#include "mail/testing/ole_fixtures.h"
#include "mail/testing/tnef_builder.h"
#include "platform/testing/run_command.h"
#include "platform/testing/scratch_dir.h"

namespace {

using namespace mailtest;
namespace fs = std::filesystem;

struct TempDir {
    docsuite::testing::ScratchDir dir{"wrapsackpeer"};
    fs::path path = dir.path();
};

// Runs a command line made of our own temporary paths; its exit status and output.
int run(const std::string& cmd, std::string* out = nullptr) {
    docsuite::testing::CommandRun r = docsuite::testing::RunCommand(cmd + " 2>/dev/null");
    if (out) out->append(r.out);
    return r.status;
}

bool have(const std::string& tool) { return run("command -v " + tool + " >/dev/null") == 0; }

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

void writeFile(const fs::path& p, const Bytes& b) {
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

Bytes readFile(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Every regular file of a folder, by name.
std::map<std::string, Bytes> filesIn(const fs::path& dir) {
    std::map<std::string, Bytes> m;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.is_regular_file()) m[e.path().filename().string()] = readFile(e.path());
    return m;
}

Bytes pattern(size_t n, uint8_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 31 + seed);
    return b;
}

// Attachments by value in the forms messages carry them: an 8-bit long file
// name with title, a UTF-16 long file name only, a title only, a large file,
// an empty one.
Bytes byValueMessage() {
    TnefBuilder t;
    t.messageProps(PropertyBlock().str8(0x001A001E, "IPM.Note").str8(0x0037001E, "Quarterly report"));
    t.body("See the attached files.\r\n");
    t.file("report.csv", pattern(1000, 1));
    t.startAttachment().attachData(pattern(300, 2)).attachProps(
        PropertyBlock().i32(0x37050003, 1).str16(0x3707001F, "wide-name.txt"));
    t.startAttachment().attachData(pattern(77, 3)).attachTitle("TITLE.DAT").attachProps(
        PropertyBlock().i32(0x37050003, 1));
    t.file("large.bin", pattern(200000, 4));
    t.file("empty.txt", Bytes());
    return t.bytes();
}

TEST(TnefPeers, AttachmentsAgreeWithTnefAndYtnef) {
    const Bytes file = byValueMessage();
    MailSession s(file);
    ASSERT_EQ(s.error(), 0u);
    std::map<std::string, Bytes> ours;
    for (int32_t i = 1; i < s.count(); ++i) {
        SubFile f = s.info(i);
        Bytes data;
        ASSERT_EQ(s.extract(i, &data), 0u);
        EXPECT_EQ(data.size(), f.size) << f.name;
        ours[f.name] = data;
    }
    EXPECT_EQ(ours.size(), 5u);
    TempDir tmp;
    writeFile(tmp.path / "winmail.dat", file);
    for (const char* tool : {"tnef", "ytnef"}) {
        SCOPED_TRACE(tool);
        if (!have(tool)) {
            ADD_FAILURE() << tool << " is not installed (scripts/setup.sh installs it)";
            continue;
        }
        fs::path out = tmp.path / tool;
        fs::create_directory(out);
        std::string cmd = std::string(tool) == "tnef" ? "tnef --overwrite -C " + quoted(out) + " " + quoted(tmp.path / "winmail.dat")
                                                     : "ytnef -f " + quoted(out) + " " + quoted(tmp.path / "winmail.dat");
        run(cmd);
        std::map<std::string, Bytes> theirs = filesIn(out);
        // Every attachment the peer saved is ours, under the same name and
        // with the same bytes (a peer may leave the empty one out).
        for (const auto& [name, bytes] : theirs) {
            auto it = ours.find(name);
            if (it == ours.end()) {
            std::string all;
            for (const auto& [n, b] : theirs) all += n + "(" + std::to_string(b.size()) + ") ";
            FAIL() << "the peer saved " << name << "; all: " << all;
        }
            EXPECT_EQ(it->second, bytes) << name;
        }
        for (const auto& [name, bytes] : ours) {
            // ytnef saves no attachment named by a UTF-16 long file name alone.
            if (bytes.empty() || (std::string(tool) == "ytnef" && name == "wide-name.txt")) continue;
            std::string all;
            for (const auto& [n, b] : theirs) all += n + "(" + std::to_string(b.size()) + ") ";
            EXPECT_TRUE(theirs.count(name)) << "the peer lacks " << name << "; it saved: " << all;
        }
    }
}

// A Python that has the module, or empty.
std::string pythonWith(const std::string& module) {
    for (const char* py : {"python3", "/usr/bin/python3"})
        if (run(std::string(py) + " -c 'import " + module + "'") == 0) return py;
    return {};
}

// OLE storages written by libgsf (small streams in the mini stream, large
// ones in sectors), placed in an OLE attachment: the document we take out is
// the stream olefile reads.
TEST(OlePeers, GsfStoragesGiveTheStreamOlefileReads) {
    const std::string py = pythonWith("olefile");
    if (!have("gsf") || py.empty()) GTEST_SKIP() << "gsf or python3-olefile missing (scripts/setup.sh installs them)";
    for (size_t size : {size_t(1500), size_t(70000)}) {
        SCOPED_TRACE(size);
        TempDir tmp;
        writeFile(tmp.path / "\1CompObj", compObj("Acrobat Document"));
        writeFile(tmp.path / "CONTENTS", pattern(size, 9));
        fs::path store = tmp.path / "object.ole";
        ASSERT_EQ(run("cd " + quoted(tmp.path) + " && gsf createole object.ole \"$(printf '\\001CompObj')\" CONTENTS >/dev/null"), 0);
        std::string oracle;
        ASSERT_EQ(run(py + " -c 'import olefile,hashlib,sys; o=olefile.OleFileIO(sys.argv[1]); d=o.openstream(\"CONTENTS\").read(); "
                           "print(len(d), hashlib.sha256(d).hexdigest())' " + quoted(store), &oracle), 0);
        MailSession s(withObject(readFile(store)));
        ASSERT_EQ(s.info(1).kind, 2u);
        Bytes data;
        EXPECT_EQ(s.extract(1, &data), 0u);
        EXPECT_EQ(std::to_string(data.size()) + " " + sha256Hex(data) + "\n", oracle);
    }
}

using UnwrapFn = uint32_t (*)(tag_TPZAPIServices*, void*, _GFTPIOobj*, _GFTPIOobj*);

uint32_t unwrap(const Bytes& input, Bytes* entity) {
    auto f = reinterpret_cast<UnwrapFn>(pluginSymbol("unwrapSMIME"));
    if (!f) return ~0u;
    gfhost::Host host(testHostOptions());
    TestInput in(input);
    static char inName[] = "in.p7m", outName[] = "out.eml";
    in.io.pszFileName = inName;
    TestOutput out;
    out.io.pszFileName = outName;
    uint32_t r = f(host.genServices(), nullptr, &in.io, &out.io);
    *entity = out.data;
    return r;
}

// Signed content made by openssl cms in DER, in indefinite-length BER
// (-stream: the content in OCTET STRING chunks) and MIME-wrapped; unwrapping
// gives what openssl's own verification writes out. Enveloped content is 8.
TEST(SmimePeers, OpensslSignedContentUnwrapsToWhatOpensslGives) {
    if (!have("openssl")) GTEST_SKIP() << "openssl missing";
    TempDir tmp;
    auto at = [&](const char* name) { return quoted(tmp.path / name); };
    ASSERT_EQ(run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj /CN=fixture -days 2 "
                  "-keyout " + at("key.pem") + " -out " + at("cert.pem")),
              0);
    // A MIME entity with a binary part: zero bytes and every byte value.
    Bytes entity = text("Content-Type: application/octet-stream\r\nContent-Disposition: attachment; filename=\"b.bin\"\r\n\r\n");
    for (int i = 0; i < 100000; ++i) entity.push_back(uint8_t(i % 251 == 0 ? 0 : i * 7));
    writeFile(tmp.path / "entity", entity);
    const std::string sign = "openssl cms -sign -binary -nodetach -md sha256 -signer " + at("cert.pem") + " -inkey " +
                             at("key.pem") + " -in " + at("entity");
    struct Form {
        const char* name;
        std::string args;
        std::string inform;
    } forms[] = {{"der", "-outform DER", "DER"}, {"ber", "-stream -outform DER", "DER"}, {"mime", "-outform SMIME", "SMIME"}};
    for (const Form& f : forms) {
        SCOPED_TRACE(f.name);
        std::string signedFile = (tmp.path / f.name).string();
        ASSERT_EQ(run(sign + " " + f.args + " -out '" + signedFile + "'"), 0);
        ASSERT_EQ(run("openssl cms -verify -noverify -binary -inform " + f.inform + " -in '" + signedFile + "' -out '" +
                      signedFile + ".out'"),
                  0);
        Bytes expected = readFile(signedFile + ".out");
        EXPECT_EQ(expected, entity);
        Bytes ours;
        EXPECT_EQ(unwrap(readFile(signedFile), &ours), 0u);
        EXPECT_EQ(ours.size(), expected.size());
        EXPECT_EQ(sha256Hex(ours), sha256Hex(expected));
    }
    ASSERT_EQ(run("openssl cms -encrypt -binary -aes256 -outform DER -in " + at("entity") + " -out " + at("enveloped") + " " +
                  at("cert.pem")),
              0);
    Bytes ours;
    EXPECT_EQ(unwrap(readFile(tmp.path / "enveloped"), &ours), 8u);
    EXPECT_TRUE(ours.empty());
}

// The HTML rendering of a message whose names and subject try to be markup:
// html5lib finds them as text, with no element or attribute of theirs.
TEST(RenderPeers, Html5libFindsHostileNamesAsText) {
    const std::string py = pythonWith("html5lib");
    if (py.empty()) GTEST_SKIP() << "python3-html5lib missing";
    const std::string hostile[] = {"\"><script>alert(1)</script>.png", "<b onmouseover=x>t", "a&b<i>c</i>.txt"};
    TnefBuilder t;
    t.messageProps(PropertyBlock()
                       .str8(0x0037001E, "<img src=x onerror=alert(2)>")
                       .var(0x10130102, text("<p>body</p>")));
    t.startAttachment().attachData(text("x")).attachProps(
        PropertyBlock().i32(0x37050003, 1).str8(0x3707001E, hostile[0]));
    t.startAttachment().attachData(text("y")).attachTitle(hostile[1]);
    t.startAttachment().attachData(text("z")).attachProps(
        PropertyBlock().i32(0x37050003, 1).str16(0x3707001F, hostile[2]));
    MailSession s(t.bytes());
    Bytes html;
    ASSERT_EQ(s.extract(0, &html, 4), 0u);
    TempDir tmp;
    writeFile(tmp.path / "m.html", html);
    // Elements and attributes the document has, then its text.
    std::string parsed;
    ASSERT_EQ(run(py + " -c 'import html5lib,sys; d=html5lib.parse(open(sys.argv[1],\"rb\").read(), namespaceHTMLElements=False); "
                       "print(sorted(set(e.tag for e in d.iter()))); print(sorted(set(a for e in d.iter() for a in e.attrib))); "
                       "print(\"\".join(d.itertext()))' " + quoted(tmp.path / "m.html"), &parsed),
              0);
    size_t line1 = parsed.find('\n'), line2 = parsed.find('\n', line1 + 1);
    std::string tags = parsed.substr(0, line1), attributes = parsed.substr(line1 + 1, line2 - line1 - 1);
    std::string textOf = parsed.substr(line2 + 1);
    for (const char* bad : {"'script'", "'i'", "'img'"}) EXPECT_EQ(tags.find(bad), std::string::npos) << tags;
    for (const char* bad : {"onmouseover", "onerror"}) EXPECT_EQ(attributes.find(bad), std::string::npos) << attributes;
    EXPECT_NE(textOf.find("<img src=x onerror=alert(2)>"), std::string::npos) << textOf;
    // The attachment line: the title as text, the long file names as the
    // plain file names they extract under (what follows their last slash).
    EXPECT_NE(textOf.find("Attachments: script>.png; <b onmouseover=x>t; i>.txt"), std::string::npos) << textOf;
}

}  // namespace

