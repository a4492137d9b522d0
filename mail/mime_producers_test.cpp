// MIME messages written as mail programs write them, through `filterhost
// mail --extract`: each attachment under the name its header gives, with the
// bytes its body holds.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "mail/testing/host_parts.h"
#include "mail/testing/random_mime.h"
#include "platform/testing/scratch_dir.h"

namespace {

using namespace mailtest;

std::string b64(const std::string& s) { return RandomMimeWriter::base64(s, 0); }

// A name as a mailer writes a long one: several base64 encoded words, each
// padded by itself, folded between them.
std::string bWords(const std::vector<std::string>& pieces) {
    std::string out;
    for (const std::string& p : pieces) out += (out.empty() ? "" : "\r\n ") + ("=?UTF-8?B?" + b64(p) + "?=");
    return out;
}

std::string lfOnly(std::string s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i)
        if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) out += s[i];
    return out;
}

const std::string kHead = "From: a@example.org\r\nSubject: s\r\nMIME-Version: 1.0\r\n";
const std::string kText = "Content-Type: text/plain; charset=utf-8\r\n\r\nHello\r\n";

std::string mixed(const std::string& part) {
    return kHead + "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\n" + kText + "\r\n--b\r\n" + part +
           "\r\n--b--\r\n";
}

struct Case {
    const char* what;
    std::string message;
    std::string name;
    std::string bytes;
};

TEST(MimeProducers, AttachmentsHaveTheirNamesAndBytes) {
    const std::string pdf = "%PDF-1.4 \x01\x02\xff tail";
    const std::string pdfBody = "Content-Transfer-Encoding: base64\r\n\r\n" + b64(pdf);
    const std::vector<Case> cases = {
        {"a long name in padded base64 words, folded (Gmail, Thunderbird)",
         mixed("Content-Type: application/pdf\r\nContent-Disposition: attachment;\r\n filename=\"" +
               bWords({"\xC3\x9C" "bersicht der", " Ergebnisse.pdf"}) + "\"\r\n" + pdfBody),
         "\xC3\x9C" "bersicht der Ergebnisse.pdf", pdf},
        {"padded base64 words in the content type's name only (Outlook)",
         mixed("Content-Type: application/pdf;\r\n\tname=\"" + bWords({"Angebot", " 2026", ".pdf"}) + "\"\r\n" + pdfBody),
         "Angebot 2026.pdf", pdf},
        {"a character split between two padded words",
         mixed("Content-Type: application/pdf\r\nContent-Disposition: attachment; filename=\"=?UTF-8?B?" +
               b64("\xC3\xA9\xC3\xA9\xC3") + "?= =?UTF-8?B?" + b64("\xA9.pdf") + "?=\"\r\n" + pdfBody),
         "\xC3\xA9\xC3\xA9\xC3\xA9.pdf", pdf},
        {"padded words in two character sets",
         mixed("Content-Type: application/pdf\r\nContent-Disposition: attachment; filename=\"=?ISO-8859-1?B?" +
               b64("caf\xE9") + "?= =?UTF-8?B?" + b64(" \xE2\x82\xAC.pdf") + "?=\"\r\n" + pdfBody),
         "caf\xC3\xA9 \xE2\x82\xAC.pdf", pdf},
        {"an RFC 2231 name with a language, in sections (Outlook)",
         mixed("Content-Type: application/pdf\r\nContent-Disposition: attachment;\r\n filename*0*=utf-8'de'%C3%BCber;\r\n"
               " filename*1*=%20Plan.pdf\r\n" + pdfBody),
         "\xC3\xBC" "ber Plan.pdf", pdf},
        {"base64 whose last line ends in LF alone in a CR LF message",
         kHead + "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: application/octet-stream; "
                 "name=\"d.bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + b64("0123456789ab") + "\n--b--\r\n",
         "d.bin", "0123456789ab"},
        {"a text attachment saved with LF under CR LF headers",
         kHead + "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/plain; "
                 "name=\"n.txt\"\r\n\r\nline1\nhello\n--b--\r\n",
         "n.txt", "line1\nhello"},
        {"a blank last line before an LF delimiter in a CR LF message",
         kHead + "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/plain; "
                 "name=\"e.txt\"\r\nContent-Transfer-Encoding: 8bit\r\n\r\nend\r\n\r\n\n--b--\r\n",
         "e.txt", "end\r\n\r\n"},
        {"CR LF before a delimiter in an LF message",
         lfOnly(kHead + "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/plain; "
                        "name=\"c.txt\"\r\nContent-Transfer-Encoding: 8bit\r\n\r\n") + "line1\r\nhello\r\n--b--\n",
         "c.txt", "line1\r\nhello"},
        {"base64 whose writer left off the last group's padding",
         mixed("Content-Type: application/octet-stream; name=\"u.bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
               b64("ABCD").substr(0, 6) + "\r\n"),
         "u.bin", "ABCD"},
        {"odd-case names, a quoted semicolon, blanks after the boundary",
         kHead + "content-type: Multipart/Mixed; BOUNDARY=\"b\"\r\n\r\npreamble\r\n--b \t\r\n" + kText +
             "\r\n--b\r\nCONTENT-TYPE: application/pdf; NAME=\"a;b.pdf\"\r\ncontent-disposition: attachment; "
             "FileName=\"a;b.pdf\"; size=3\r\n" + pdfBody + "\r\n--b-- \r\nepilogue\r\n",
         "a;b.pdf", pdf},
    };
    docsuite::testing::ScratchDir dir("mimeproducers");
    int n = 0;
    for (const Case& c : cases) {
        const std::string path = dir.path() + "/m" + std::to_string(n++) + ".eml";
        std::ofstream(path, std::ios::binary) << c.message;
        const Ours* found = nullptr;
        const std::vector<Ours> parts = hostParts(path);
        std::string names;
        for (const Ours& o : parts) {
            names += " \"" + o.name + "\"";
            if (o.name == c.name) found = &o;
        }
        if (!found) {
            ADD_FAILURE() << c.what << ": no part named \"" << c.name << "\"; parts:" << names;
            continue;
        }
        EXPECT_EQ(found->problem, "") << c.what;
        EXPECT_EQ(std::string(found->bytes.begin(), found->bytes.end()), c.bytes) << c.what;
    }
}

}  // namespace
