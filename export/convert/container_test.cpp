// The container route through filterhost export: the TNEF and MIME messages
// of the corpus, their main body converted and nothing extracted left behind;
// XML output framed and well-formed.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <iconv.h>
#include <string>
#include <vector>

#include "export/testing/driver_fixture.h"
#include "mail/testing/random_mime.h"
#include "mail/testing/tnef_builder.h"
#include "platform/testing/corpus_path.h"
#include "platform/testing/run_command.h"
#include "platform/testing/env_number.h"

namespace outfitter::testing {
namespace {

std::string run(const std::string& args, int* status) {
    docsuite::testing::CommandRun r = docsuite::testing::RunCommand(binDir() + "/filterhost export " + args + " 2>/dev/null");
    *status = r.status;
    return r.out;
}

// What a corpus file is, from its first bytes: a mail container (TNEF
// signature or a MIME header line), binary data (a control byte that is not
// a line end, tab or page end: the bare PKCS #7 files) or text.
enum class Kind { Mail, Binary, Text };

Kind kindOf(const std::string& head) {
    if (head.compare(0, 4, "\x78\x9F\x3E\x22") == 0) return Kind::Mail;
    size_t colon = head.find(':'), nl = head.find('\n');
    if (colon != std::string::npos && colon < nl && head.find_first_of(" \t") > colon) return Kind::Mail;
    if (head.compare(0, 5, "From ") == 0) return Kind::Mail;
    for (unsigned char ch : head)
        if (ch < 0x20 && ch != '\t' && ch != '\n' && ch != '\r' && ch != '\f') return Kind::Binary;
    return Kind::Text;
}

// The visible text of an HTML output: each tag a blank.
std::string visibleText(const std::string& html) {
    std::string out;
    bool tag = false;
    for (char ch : html) {
        if (ch == '<') {
            tag = true;
            out.push_back(' ');
        }
        if (!tag) out.push_back(ch);
        if (ch == '>') tag = false;
    }
    return out;
}

// Character references of an HTML text decoded (numeric ones of ASCII
// characters and the five named ones).
std::string decodedText(const std::string& html) {
    std::string out;
    for (size_t i = 0; i < html.size(); ++i) {
        if (html[i] == '&') {
            size_t semi = html.find(';', i);
            if (semi != std::string::npos && semi - i <= 6) {
                std::string ref = html.substr(i + 1, semi - i - 1);
                const std::pair<const char*, char> named[] = {{"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'},
                                                              {"apos", '\''}};
                char ch = 0;
                for (const auto& [n, c] : named)
                    if (ref == n) ch = c;
                if (!ch && ref.size() > 1 && ref[0] == '#' && isdigit(uint8_t(ref[1]))) ch = char(atoi(ref.c_str() + 1));
                if (ch) {
                    out.push_back(ch);
                    i = semi;
                    continue;
                }
            }
        }
        out.push_back(html[i]);
    }
    return out;
}

// The first line of the signed content the reference facts of a PKCS #7
// file give (its "head"), without JSON escapes; "" when they give none.
std::string signedContentHead(const std::string& facts) {
    size_t at = facts.find("\"openssl_signed_content\"");
    if (at == std::string::npos || (at = facts.find("\"head\": \"", at)) == std::string::npos) return "";
    at += 9;
    return facts.substr(at, facts.find_first_of("\\\"", at) - at);
}

// Every mail file of the corpus: its main body converted into the output
// (which parses as HTML) and nothing else left in the folder. Text that is no container converts as
// itself. A bare PKCS #7 blob is unwrapped: signed content converts (the
// reference tools' first line of it in the output), encrypted content cannot
// be read (error 4) and leaves nothing.
TEST(ExportContainers, CorpusMessagesLeaveOnlyTheirOutput) {
    const std::string root = docsuite::CorpusRoot();
    DOCSUITE_SKIP_WITHOUT_CORPUS();
    if (root.empty()) GTEST_SKIP() << "no corpus";
    int mail = 0, blobs = 0;
    std::vector<std::string> outputs, dirs;
    for (const char* sub : {"tnef", "mime"}) {
        for (const std::string& name : listDir(root + "/" + sub)) {
            if (name.ends_with(".json") || name.ends_with(".md")) continue;
            const std::string path = root + "/" + sub + "/" + name;
            const Kind kind = kindOf(readText(path).substr(0, 512));
            const std::string facts = readText(path + ".json");
            mail += kind == Kind::Mail;
            blobs += kind == Kind::Binary;
            std::string dir = tempDir("mail");
            int status = 0;
            std::string json = run("--no-pid '" + path + "' '" + dir + "'", &status);
            std::string stem = name.substr(0, name.find_last_of('.'));
            std::vector<std::string> left = listDir(dir);
            const bool encrypted = facts.find("\"openssl_content_type\": \"pkcs7-envelopedData\"") != std::string::npos;
            if (kind == Kind::Binary && encrypted) {
                EXPECT_NE(json.find("\"error\":4"), std::string::npos) << name << ": " << json;
                EXPECT_TRUE(left.empty()) << name << ": " << left.size() << " files left";
            } else {
                EXPECT_NE(json.find("\"result\":1"), std::string::npos) << name << ": " << json;
                EXPECT_EQ(left, std::vector<std::string>{stem + ".htm"}) << name;
            }
            if (kind == Kind::Binary && !encrypted) {
                const std::string head = signedContentHead(facts);
                EXPECT_FALSE(head.empty()) << name;
                EXPECT_NE(decodedText(readText(dir + "/" + stem + ".htm")).find(head), std::string::npos)
                    << name << ": " << head;
            }
            if (left.size() == 1) outputs.push_back(dir + "/" + left[0]);
            dirs.push_back(dir);
        }
    }
    EXPECT_GE(mail, 40);
    EXPECT_GE(blobs, 4);
    // Every output parses as HTML without an error.
    EXPECT_TRUE(htmlParsesClean(outputs));
    for (const std::string& dir : dirs) {
        std::string cleanup = "rm -rf '" + dir + "'";
        EXPECT_EQ(system(cleanup.c_str()), 0);
    }
}

// Messages whose main body is no plain text: bodies held only as compressed
// RTF (the text in the message's code page, a NUL after the RTF's end) or as
// HTML, and a message whose whole content is an enclosed message (its body a
// message again, opened in turn, a digest whose body is its messages'
// texts). The texts are those the tnef program and
// Python's email package read from the same files.
TEST(ExportContainers, BodiesThatAreNoPlainText) {
    const std::string root = docsuite::CorpusRoot();
    DOCSUITE_SKIP_WITHOUT_CORPUS();
    if (root.empty()) GTEST_SKIP() << "no corpus";
    struct Case {
        const char* file;
        std::vector<std::string> texts;  // in the output's visible text, in this order
        int opens;         // containers the extraction opened
        const char* body;  // the body's format as the exporter got it
    } cases[] = {
        {"tnef/ktnef-mapi_attach_data_obj.tnef", {"Det er jo en velkjent sak at bod\xC3\xB8" "damene"}, 1, "502"},
        {"tnef/tnef-MAPI_OBJECT.tnef", {"Attached is the updated October Discounted Price List"}, 1, "502"},
        {"tnef/tnefparse-umlaut.tnef", {"TEST \xC3\xA4\xC3\xB6\xC3\xBC"}, 1, "502"},
        // A message wholly a message, a digest of two messages: their texts.
        {"mime/mimekit-messages-multipart-digest.txt", {"m1 body", "m2 body"}, 2, "501"},
        {"tnef/tnef-body.tnef", {"THE BILL OF RIGHTS"}, 1, "503"},
        {"mime/mimekit-messages-body.2.txt", {"This is an html body."}, 1, "503"},
    };
    for (const Case& k : cases) {
        CallLog log;
        std::string dir = tempDir("body");
        int status = 0;
        std::string json = run("--no-pid '" + root + "/" + k.file + "' '" + dir + "'", &status);
        ASSERT_NE(json.find("\"result\":1"), std::string::npos) << k.file << ": " << json;
        std::string name = std::string(k.file).substr(std::string(k.file).find('/') + 1);
        std::string out = readText(dir + "/" + name.substr(0, name.find_last_of('.')) + ".htm");
        std::string text = visibleText(out);
        size_t at = 0;
        for (const std::string& t : k.texts) {
            at = text.find(t, at);
            EXPECT_NE(at, std::string::npos) << k.file << ": " << t << " in " << text.substr(0, 300);
            if (at == std::string::npos) break;
        }
        // No RTF control word or HTML tag of the body reaches the output.
        EXPECT_EQ(text.find("\\rtf"), std::string::npos) << k.file;
        EXPECT_EQ(text.find("\\par"), std::string::npos) << k.file;
        std::string lower = decodedText(text);
        for (char& ch : lower) ch = char(tolower(uint8_t(ch)));
        for (const char* tag : {"<html", "<body", "<div", "<p>", "<br"})
            EXPECT_EQ(lower.find(tag), std::string::npos) << k.file << ": " << tag;
        int opens = 0;
        for (const std::string& l : log.lines()) opens += l.rfind("siftcore open ", 0) == 0;
        EXPECT_EQ(opens, k.opens) << k.file;
        EXPECT_TRUE(log.has(std::string("soloword fpOpenDocument mode=1 format=") + k.body)) << k.file;
        EXPECT_EQ(listDir(dir).size(), 1u) << k.file;
    }
}

// A TNEF body attribute that ends in its NUL terminator converts as the
// text it is.
TEST(ExportContainers, TnefBodyEndingInNul) {
    mailtest::TnefBuilder t;
    t.messageProps(mailtest::PropertyBlock().str8(0x001A001E, "IPM.Note").str8(0x0037001E, "Status"));
    t.body(std::string("The build is green again.\r\n\0", 28));
    std::string dir = tempDir("nulbody");
    std::string in = dir + "/winmail.dat";
    const mailtest::Bytes& b = t.bytes();
    writeText(in, std::string(b.begin(), b.end()));
    std::string out = tempDir("nulbody-out");
    int status = 0;
    std::string json = run("--no-pid '" + in + "' '" + out + "'", &status);
    EXPECT_EQ(status, 0) << json;
    EXPECT_NE(json.find("\"result\":1"), std::string::npos) << json;
    EXPECT_NE(visibleText(readText(out + "/winmail.htm")).find("The build is green again."), std::string::npos)
        << readText(out + "/winmail.htm").substr(0, 400);
}

// Message bodies in an 8-bit character set, exported as XML: the text
// reaches the output in its declared encoding, so the output parses.
TEST(ExportXml, EightBitMailBodiesAreWellFormed) {
    mailtest::TnefBuilder t;
    t.messageProps(mailtest::PropertyBlock().str8(0x001A001E, "IPM.Note").str8(0x0037001E, "Caf\xE9"));
    t.body("Un caf\xE9 cr\xE8me \x80 5.\r\n");
    const mailtest::Bytes& tnef = t.bytes();
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"latin1.eml", "From: a@b.example\r\nSubject: Caf\xE9\r\nMIME-Version: 1.0\r\n"
                       "Content-Type: text/plain; charset=\"iso-8859-1\"\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
                       "Un caf\xE9 cr\xE8me.\r\n"},
        {"winmail.dat", std::string(tnef.begin(), tnef.end())},
    };
    for (const Case& c : cases) {
        std::string dir = tempDir("eightbit");
        writeText(dir + "/" + c.name, c.bytes);
        std::string out = tempDir("eightbit-out");
        int status = 0;
        std::string json = run("--xml --frame --no-pid '" + dir + "/" + c.name + "' '" + out + "'", &status);
        ASSERT_NE(json.find("\"result\":1"), std::string::npos) << c.name << ": " << json;
        const std::string stem = std::string(c.name).substr(0, std::string(c.name).find('.'));
        std::string xml = readText(out + "/" + stem + ".xml");
        EXPECT_EQ(system(("xmllint --noout '" + out + "/" + stem + ".xml'").c_str()), 0) << xml;
        EXPECT_NE(xml.find("Un caf\xC3\xA9 cr\xC3\xA8me"), std::string::npos) << xml;
    }
}

// Message bodies in the character set their part declares, as mail clients
// write them (8-bit, quoted-printable, base64; a single part and a text part
// beside an attachment), export in that set's characters through HTML and
// XML; a body that declares no set keeps the windows-1252 reading.
TEST(ExportContainers, MailBodiesInTheirOwnCharacterSet) {
    const std::string head = "From: Ann <ann@example.org>\r\nTo: bob@example.org\r\nSubject: Note\r\n"
                             "Date: Mon, 7 Dec 2026 10:00:00 +0000\r\nMIME-Version: 1.0\r\n";
    auto single = [&](const std::string& charset, const std::string& encoding, const std::string& body) {
        return head + "Content-Type: text/plain; charset=" + charset + "\r\nContent-Transfer-Encoding: " + encoding +
               "\r\n\r\n" + body;
    };
    auto withAttachment = [&](const std::string& charset, const std::string& body) {
        return head + "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\nThis is a multi-part message.\r\n"
                      "--b1\r\nContent-Type: text/plain; charset=\"" + charset + "\"\r\n"
                      "Content-Transfer-Encoding: 8bit\r\n\r\n" + body +
               "--b1\r\nContent-Type: application/octet-stream; name=\"a.bin\"\r\n"
               "Content-Disposition: attachment; filename=\"a.bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
               "AAECAw==\r\n--b1--\r\n";
    };
    struct Case {
        const char* name;
        std::string message;
        const char* expected;  // UTF-8
        const char* misread;   // the same bytes read as windows-1252, in UTF-8
    } cases[] = {
        {"koi8r", single("koi8-r", "8bit", "\xDB\xCF\xD3\xD4\xC9\xCA\r\n"), "\xD1\x88\xD0\xBE\xD1\x81\xD1\x82\xD0\xB8\xD0\xB9",
         "\xC3\x9B\xC3\x8F\xC3\x93"},
        {"cyrillic", single("ISO-8859-5", "quoted-printable", "=E8=DE=E1=E2=D8=D9 =D4=D5=DD=EC\r\n"),
         "\xD1\x88\xD0\xBE\xD1\x81\xD1\x82\xD0\xB8\xD0\xB9 \xD0\xB4\xD0\xB5\xD0\xBD\xD1\x8C", "\xC3\xA8\xC3\x9E"},
        {"latin2", single("iso-8859-2", "base64", "rmx1u2916Gv9IGv58g0K\r\n"),
         "\xC5\xBDlu\xC5\xA5ou\xC4\x8Dk\xC3\xBD k\xC5\xAF\xC5\x88", "\xC2\xAElu\xC2\xBB"},
        {"sjis", withAttachment("Shift_JIS", "\x93\xFA\x96\x7B\x8C\xEA\r\n"), "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",
         "\xE2\x80\x9C\xC3\xBA"},
        {"undeclared", head + "Content-Type: text/plain\r\nContent-Transfer-Encoding: 8bit\r\n\r\ncaf\xE9 \x80\r\n",
         "caf\xC3\xA9 \xE2\x82\xAC", "\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        for (const bool xml : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (xml ? " xml" : " html"));
            std::string dir = tempDir("charset");
            const std::string file = dir + "/" + c.name + ".eml";
            writeText(file, c.message);
            std::string out = tempDir("charset-out");
            int status = 0;
            std::string json = run(std::string(xml ? "--xml " : "") + "'" + file + "' '" + out + "'", &status);
            ASSERT_EQ(status, 0) << json;
            const std::string path = out + "/" + c.name + (xml ? ".xml" : ".htm");
            std::string text = readText(path);
            EXPECT_NE(text.find(c.expected), std::string::npos) << text;
            EXPECT_EQ(text.find(c.misread), std::string::npos) << text;
            if (!xml) {
                EXPECT_NE(text.find("charset=\"utf-8\""), std::string::npos) << text;
            }
        }
    }
}

// Text in a character set, from UTF-8, through iconv as a mail client's
// encoder; "" when iconv cannot.
std::string encodedIn(const char* charset, const std::string& utf8) {
    iconv_t cd = iconv_open(charset, "UTF-8");
    if (cd == iconv_t(-1)) return "";
    std::string out(utf8.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(utf8.data());
    char* o = out.data();
    size_t left = utf8.size(), room = out.size();
    const size_t r = iconv(cd, &in, &left, &o, &room);
    iconv_close(cd);
    if (r == size_t(-1)) return "";
    out.resize(out.size() - room);
    return out;
}

// Seeded random messages (MAIL_RANDOM_SEED picks another set): a body of
// random words in one of the character sets, in a random transfer encoding,
// alone or beside an attachment, exports with every word in its own
// characters, in HTML and in XML that xmllint reads.
TEST(ExportContainers, RandomBodiesInTheirCharacterSets) {
    struct Set {
        const char* name;
        std::vector<const char*> words;  // UTF-8
    } sets[] = {
        {"koi8-r", {"\xD1\x88\xD0\xBE\xD1\x81\xD1\x82\xD0\xB8\xD0\xB9", "\xD0\x94\xD0\xB5\xD0\xBD\xD1\x8C", "\xD1\x8A\xD1\x91\xD0\xB6"}},
        {"iso-8859-5", {"\xD0\x9C\xD0\xB8\xD1\x80", "\xD1\x89\xD0\xB8", "\xD0\x81\xD0\xBB\xD0\xBA\xD0\xB0"}},
        {"iso-8859-2", {"\xC5\xBDlu\xC5\xA5ou\xC4\x8Dk\xC3\xBD", "k\xC5\xAF\xC5\x88", "\xC5\x81\xC3\xB3" "d\xC5\xBA"}},
        {"shift_jis", {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", "\xE3\x81\x8B\xE3\x81\xAA", "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88"}},
    };
    markuptest::Rng rng(docsuite::testing::EnvSeed("MAIL_RANDOM_SEED", 20261228));
    for (int m = 0; m < 6; ++m) {
        const Set& set = sets[rng.below(4)];
        std::vector<std::string> words;
        std::string text;
        for (int w = 0, n = 2 + rng.below(6); w < n; ++w) {
            words.push_back(set.words[size_t(rng.below(int(set.words.size())))]);
            text += (w ? (rng.chance(20) ? "\r\n" : " ") : "") + words.back();
        }
        const std::string bytes = encodedIn(set.name, text + "\r\n");
        ASSERT_FALSE(bytes.empty()) << set.name;
        const int encoding = rng.below(3);
        const std::string body = encoding == 0 ? bytes
                                 : encoding == 1 ? mailtest::RandomMimeWriter::quotedPrintable(bytes) + "\r\n"
                                                 : mailtest::RandomMimeWriter::base64(bytes, 76) + "\r\n";
        const std::string q = rng.chance(50) ? "\"" : "";
        const std::string part = "Content-Type: text/plain; charset=" + q + set.name + q + "\r\nContent-Transfer-Encoding: " +
                                 (encoding == 0 ? "8bit" : encoding == 1 ? "quoted-printable" : "base64") + "\r\n\r\n" + body;
        std::string message = "From: a@example.org\r\nTo: b@example.org\r\nSubject: random " + std::to_string(m) +
                              "\r\nMIME-Version: 1.0\r\n";
        if (rng.chance(50)) {
            message += "Content-Type: multipart/mixed; boundary=\"rb\"\r\n\r\n--rb\r\n" + part +
                       "--rb\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; "
                       "filename=\"a.bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\nAAECAw==\r\n--rb--\r\n";
        } else {
            message += part;
        }
        for (const bool xml : {false, true}) {
            SCOPED_TRACE(std::string(set.name) + " message " + std::to_string(m) + (xml ? " xml" : " html"));
            std::string dir = tempDir("random-charset");
            writeText(dir + "/r.eml", message);
            std::string out = tempDir("random-charset-out");
            int status = 0;
            std::string json = run(std::string(xml ? "--xml --frame " : "") + "'" + dir + "/r.eml' '" + out + "'", &status);
            ASSERT_EQ(status, 0) << json << "\n" << message;
            const std::string path = out + "/r" + (xml ? ".xml" : ".htm");
            const std::string exported = readText(path);
            for (const std::string& w : words) EXPECT_NE(exported.find(w), std::string::npos) << w << "\n" << exported;
            if (xml) {
                EXPECT_EQ(system(("xmllint --noout '" + path + "'").c_str()), 0) << exported;
            }
        }
    }
}

// RTF documents the word-processing exporter reads as text: code pages,
// Unicode characters with their fallbacks, hidden destinations, binary runs,
// escaped braces, bytes after the document's end, unbalanced and deep groups.
TEST(ExportContainers, RtfDocumentsAsText) {
    struct Case {
        std::string rtf;
        std::vector<std::string> shown, hidden;
    } cases[] = {
        {"{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0\\fswiss Arial;}}\\f0 caf\\'e9\\par next}",
         {"caf\xC3\xA9", "next"}, {"Arial", "caf\xC3\xA9next", "fswiss"}},
        {"{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2}", {"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"}, {}},
        {"{\\rtf1\\uc1 A\\u8364?B\\u-3913?C}", {"A\xE2\x82\xAC" "B\xEF\x82\xB7" "C"}, {"?"}},
        {"{\\rtf1 {\\*\\generator Foo 1.0;}visible\\bin3 xyzafter}", {"visible", "after"}, {"Foo", "xyz"}},
        {std::string("{\\rtf1 a\\{b\\}c\\\\d}\r\n") + '\0' + "trailing", {"a{b}c\\d"}, {"trailing"}},
        {"{\\rtf1 open {never closed", {"open never closed"}, {}},
        {"{\\rtf1 " + std::string(20000, '{') + "deep" + std::string(20000, '}') + " end}", {}, {}},
        {"{\\rtf1\\ansicpg99999 odd \\'e9 page}", {"odd \xC3\xA9 page"}, {}},
    };
    for (const Case& k : cases) {
        std::string dir = tempDir("rtf");
        std::string in = dir + "/body.rtf";
        writeText(in, k.rtf);
        std::string outDir = dir + "/out";
        mkdir(outDir.c_str(), 0700);
        int status = 0;
        std::string json = run("--no-pid '" + in + "' '" + outDir + "'", &status);
        ASSERT_NE(json.find("\"result\":1"), std::string::npos) << k.rtf.substr(0, 60) << ": " << json;
        std::string text = visibleText(readText(outDir + "/body.htm"));
        for (const std::string& t : k.shown) EXPECT_NE(text.find(t), std::string::npos) << t << " in " << text;
        for (const std::string& t : k.hidden) EXPECT_EQ(text.find(t), std::string::npos) << t << " in " << text;
        EXPECT_EQ(text.find("\\rtf"), std::string::npos) << text;
    }
}

// HTML documents the word-processing exporter reads as text: the head,
// scripts, styles and comments left out, a line per block, white space made
// one blank but in <pre>, character references decoded, tags in any case,
// quoted '>' in attributes, unclosed elements.
TEST(ExportContainers, HtmlDocumentsAsText) {
    struct Case {
        std::string html;
        std::vector<std::string> shown, hidden;  // in the output's text, references decoded
        const char* first = nullptr;  // a line that comes before the line of "second"
        const char* second = nullptr;
    } cases[] = {
        {"<!DOCTYPE html><html><head><title>Hidden title</title><style>p{color:red}</style></head>"
         "<body><p>First   para\r\ngraph</p><P>Second</P></body></html>",
         {"First para graph", "Second"}, {"Hidden title", "color:red", "First paraSecond", "graphSecond"}},
        {"<html><body><script>var x = '<p>not text</p>';</script><!-- a <b>comment</b> -->shown</body></html>",
         {"shown"}, {"not text", "comment", "var x"}},
        {"<HTML><BODY>caf&eacute; &amp; t&#233;a &#x20AC;5 &lt;b&gt; &nbsp;x &bogus; a&b</BODY></HTML>",
         {"caf\xC3\xA9 & t\xC3\xA9" "a \xE2\x82\xAC" "5 <b> x &bogus; a&b"}, {}},
        {"<html><body><a title=\"a > b\" href=\"x\">link text</a><pre>keep   two\nlines</pre></body></html>",
         {"link text", "keep", "two", "lines"}, {"a > b", "href"}, "two", "lines"},
        {"<html><body><div>open <b>never closed", {"open never closed"}, {}},
        {"<html>" + std::string(20000, '<') + "b>deep", {"deep"}, {}},
        // Tags that never end are text; searching for their ends takes no
        // longer than one pass over the body.
        {"<html><body>a" + std::string(400000, '<') + "z", {"a<<<", "<<<z"}, {}},
    };
    for (const Case& k : cases) {
        std::string dir = tempDir("html");
        std::string in = dir + "/body.html";
        writeText(in, k.html);
        std::string outDir = dir + "/out";
        mkdir(outDir.c_str(), 0700);
        int status = 0;
        std::string json = run("--no-pid '" + in + "' '" + outDir + "'", &status);
        ASSERT_NE(json.find("\"result\":1"), std::string::npos) << k.html.substr(0, 60) << ": " << json;
        std::string out = readText(outDir + "/body.htm");
        std::string text = decodedText(visibleText(out));
        for (const std::string& t : k.shown) EXPECT_NE(text.find(t), std::string::npos) << t << " in " << text;
        for (const std::string& t : k.hidden) EXPECT_EQ(text.find(t), std::string::npos) << t << " in " << text;
        if (k.first) {
            // A line break of the converter lies between the two.
            size_t a = out.find(k.first), b = out.find(k.second, a);
            ASSERT_NE(b, std::string::npos) << out;
            EXPECT_NE(out.substr(a, b - a).find("<br"), std::string::npos) << out;
        }
    }
}

TEST(ExportContainers, WithoutTheExtractionInterface) {
    const std::string root = docsuite::CorpusRoot();
    DOCSUITE_SKIP_WITHOUT_CORPUS();
    if (root.empty()) GTEST_SKIP() << "no corpus";
    setenv("SIFT_FAIL", "1", 1);
    std::string dir = tempDir("nosift");
    int status = 0;
    std::string json = run("'" + root + "/tnef/tnef-body.tnef' '" + dir + "'", &status);
    unsetenv("SIFT_FAIL");
    EXPECT_NE(json.find("\"error\":4"), std::string::npos) << json;
    EXPECT_TRUE(listDir(dir).empty());
}

// filterhost export --templates DIR: slot N's template is DIR/N.tpl, for
// slots 0 to 43; a slot without a file has no template; a folder that does
// not exist is refused.
TEST(ExportCommand, TemplatesFromAFolder) {
    const char* src = getenv("DOCSUITE_SOURCE");
    std::string sample = std::string(src ? src : ".") + "/samples/sample.doc";
    std::string tpl = tempDir("tpl");
    writeText(tpl + "/0.tpl", "<!DOCTYPE html><html><head><title>[$SUMMARY01]</title></head><body><ol>$TOC</ol>");
    writeText(tpl + "/1.tpl", "[closing]</body></html>");
    writeText(tpl + "/2.tpl", "<p>[first page $ANCHOR]</p>");
    writeText(tpl + "/19.tpl", "<li>[entry $TOCTE]</li>");
    writeText(tpl + "/20.tpl", "<li>[entry $TOCTE]</li>");
    writeText(tpl + "/43.tpl", "<li>[leaf 6]</li>");
    writeText(tpl + "/44.tpl", "[volume head]");
    writeText(tpl + "/x.tpl", "[stray]");
    std::string dir = tempDir("tplout");
    int status = 0;
    std::string json = run("--no-pid --templates '" + tpl + "' '" + sample + "' '" + dir + "'", &status);
    ASSERT_NE(json.find("\"result\":1"), std::string::npos) << json;
    std::string out = readText(dir + "/sample.htm");
    EXPECT_EQ(out.rfind("<!DOCTYPE html><html><head><title>[", 0), 0u) << out.substr(0, 120);
    EXPECT_TRUE(out.ends_with("[closing]</body></html>")) << out;
    EXPECT_NE(out.find("<p>[first page bmk0]</p>"), std::string::npos) << out;
    EXPECT_NE(out.find("<li>[entry "), std::string::npos) << out;
    // Slot 44 is no client template, and no built-in template fills a gap.
    EXPECT_EQ(out.find("[volume head]"), std::string::npos);
    EXPECT_EQ(out.find("[stray]"), std::string::npos);
    EXPECT_EQ(out.find("class=\"toc\""), std::string::npos);
    EXPECT_EQ(listDir(dir), std::vector<std::string>{"sample.htm"});

    std::string missing = tpl + "/none";
    std::string dir2 = tempDir("tplmissing");
    json = run("--no-pid --templates '" + missing + "' '" + sample + "' '" + dir2 + "'", &status);
    EXPECT_NE(status, 0);
    EXPECT_TRUE(listDir(dir2).empty());
}

TEST(ExportXml, FramedOutputIsWellFormed) {
    const char* src = getenv("DOCSUITE_SOURCE");
    std::string sample = std::string(src ? src : ".") + "/samples/sample.doc";
    for (const char* extra : {"", "--db"}) {
        std::string dir = tempDir("xml");
        int status = 0;
        std::string json = run(std::string("--xml --frame --no-pid ") + extra + " '" + sample + "' '" + dir + "'", &status);
        ASSERT_NE(json.find("\"result\":1"), std::string::npos) << json;
        std::string xml = readText(dir + "/sample.xml");
        EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>", 0), 0u) << xml.substr(0, 80);
        EXPECT_NE(xml.find("</WP></PelvanXMLExport>"), std::string::npos);
        if (*extra) continue;  // the database markers are not XML
        std::string lint = "xmllint --noout '" + dir + "/sample.xml'";
        EXPECT_EQ(system(lint.c_str()), 0) << xml;
    }
}

}  // namespace
}  // namespace outfitter::testing
