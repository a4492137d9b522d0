// Random messages of valid structure (seeded: MAIL_RANDOM_SEED picks another
// set, MAIL_RANDOM_MESSAGES their number) through the reader's entry points,
// next to peer readers in one batch each (testing/check_mail.py): Python's
// email package for MIME, the tnef and ytnef tools for TNEF. Every part a
// peer names is a sub-file of ours under the same name with the same bytes;
// an attached message is opened again and its parts compared in turn.
// MAIL_RANDOM_ALL prints every difference, not the first alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "mail/testing/digest.h"
#include "mail/testing/host_parts.h"
#include "mail/testing/mail_session.h"
#include "mail/testing/random_mime.h"
#include "mail/testing/random_tnef.h"
#include "platform/testing/env_number.h"
#include "platform/testing/scratch_dir.h"

namespace {

using namespace mailtest;
namespace fs = std::filesystem;

uint64_t randomSeed() { return docsuite::testing::EnvSeed("MAIL_RANDOM_SEED", 20261219); }
int randomCount(int fallback) { return docsuite::testing::EnvCount("MAIL_RANDOM_MESSAGES", fallback); }
std::string sourceDir() {
    const char* s = getenv("DOCSUITE_SOURCE");
    return s ? s : ".";
}

struct TempDir {
    docsuite::testing::ScratchDir dir{"wrapsackrandom"};
    fs::path path = dir.path();
    TempDir() {
        if (getenv("MAIL_RANDOM_KEEP")) dir.keep();
    }
};

bool have(const std::string& tool) { return system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0; }

// TNEF sub-files through the plug-in's entry points, as an extraction
// component reads them.
std::vector<Ours> pluginParts(const Bytes& message) {
    std::vector<Ours> list;
    MailSession s(message);
    for (int32_t i = 1; i < s.count(); ++i) {
        Ours o;
        o.name = s.info(i).name;
        if (s.extract(i, &o.bytes) != 0) o.problem = "extraction failed";
        digest(&o);
        list.push_back(std::move(o));
    }
    return list;
}

// The sub-files of each message, and of the attached messages opened from
// them (PATH/NAME: the sub-file NAME of the message PATH).
class OurParts {
public:
    explicit OurParts(bool host) : host_(host) {}
    void add(const std::string& path, Bytes bytes) { messages_[path] = std::move(bytes); }
    std::vector<Ours>* at(const std::string& path) {
        auto it = parts_.find(path);
        if (it != parts_.end()) return &it->second;
        std::string disk = path;
        Bytes bytes;
        if (messages_.count(path)) {
            bytes = messages_[path];
        } else {
            // An attached message: written beside the one that holds it.
            const size_t slash = path.rfind('/');
            const std::string name = path.substr(slash + 1);
            std::vector<Ours>* outer = at(path.substr(0, slash));
            for (const Ours& o : *outer)
                if (o.name == name) bytes = o.bytes;
            disk = diskOf_[path.substr(0, slash)] + ".x/" + name;
        }
        diskOf_[path] = disk;
        return &(parts_[path] = host_ ? hostParts(disk) : pluginParts(bytes));
    }

private:
    bool host_;
    std::map<std::string, Bytes> messages_;
    std::map<std::string, std::string> diskOf_;
    std::map<std::string, std::vector<Ours>> parts_;
};

struct Tally {
    int messages = 0;
    int parts = 0;     // parts the peer named
    int agreed = 0;    // ... that are ours under the same name with the same bytes
    int differing = 0;  // messages with a part that is not
    int peerFailed = 0;  // parts the peer wrote under no name
    std::string first;  // the first difference
};

// Every message through the peer in one run, then each part it names next
// to ours (`host`: as filterhost writes them, else through the entry
// points). `bothWays`: each of our non-empty parts must be the peer's too
// (the TNEF tools leave empty attachments out). ytnef stops at the first
// empty attribute and at a title of more than 100 bytes, and names some
// attachments "(null)": it is compared on what it writes under a name.
// renamed: per message, the parts a peer is known to name otherwise, which
// are compared under the peer's name.
// Writes the messages into dir (m0.EXT, m1.EXT, ...) and lists them through
// the peer in one run: the paths, and the peer's lines split at tabs
// (PATH, NAME, SIZE, SHA256). False when the peer's run failed.
bool peerListing(const std::string& peer, const std::vector<Bytes>& messages, const std::string& ext, const fs::path& dir,
                 std::vector<std::string>* paths, std::vector<std::vector<std::string>>* lines) {
    const fs::path list = dir / "list.txt", report = dir / "report.txt";
    {
        std::ofstream l(list, std::ios::binary);
        for (size_t i = 0; i < messages.size(); ++i) {
            const std::string p = (dir / ("m" + std::to_string(i) + ext)).string();
            std::ofstream(p, std::ios::binary)
                .write(reinterpret_cast<const char*>(messages[i].data()), std::streamsize(messages[i].size()));
            paths->push_back(p);
            l << p << '\n';
        }
    }
    const std::string cmd = "python3 '" + sourceDir() + "/mail/testing/check_mail.py' " + peer + " '" + list.string() +
                            "' > '" + report.string() + "'";
    if (system(cmd.c_str()) != 0) return false;
    std::ifstream r(report, std::ios::binary);
    for (std::string line; std::getline(r, line);) {
        std::vector<std::string> f;
        std::stringstream ss(line);
        for (std::string x; std::getline(ss, x, '\t');) f.push_back(x);
        if (f.size() == 4) lines->push_back(std::move(f));
    }
    return true;
}

Tally compare(const std::string& peer, const std::vector<Bytes>& messages, const std::string& ext, bool host,
              bool bothWays, const std::vector<std::vector<PeerName>>* renamed = nullptr) {
    TempDir tmp;
    OurParts ours(host);
    std::vector<std::string> paths;
    std::vector<std::vector<std::string>> lines;
    Tally t;
    t.messages = int(messages.size());
    if (!peerListing(peer, messages, ext, tmp.path, &paths, &lines)) {
        t.first = "check_mail.py failed";
        t.differing = t.messages;
        return t;
    }
    for (size_t i = 0; i < paths.size(); ++i) ours.add(paths[i], messages[i]);
    // ytnef writes a name's blanks as underscores.
    auto asPeerNames = [&](std::string n) {
        if (peer == "ytnef")
            for (char& c : n)
                if (c == ' ') c = '_';
        return n;
    };
    std::map<std::string, std::vector<std::string>> problems;  // by top message
    std::map<std::string, std::map<std::string, bool>> named;  // what the peer named, by path
    for (const std::vector<std::string>& f : lines) {
        if (peer == "ytnef" && f[1] == "(null)") {
            ++t.peerFailed;  // ytnef gives up on a name it cannot read
            continue;
        }
        ++t.parts;
        named[f[0]][f[1]] = true;
        const std::string top = f[0].substr(0, f[0].find('/', tmp.path.string().size() + 1));
        std::vector<Ours>* mine = ours.at(f[0]);
        const Ours* match = nullptr;
        for (const Ours& o : *mine)
            if (asPeerNames(o.name) == f[1]) match = &o;
        const auto at = std::find(paths.begin(), paths.end(), f[0]);
        if (!match && renamed && at != paths.end())
            for (const PeerName& n : (*renamed)[size_t(at - paths.begin())])
                if (n.peer == peer && n.peerName == f[1])
                    for (const Ours& o : *mine)
                        if (o.name == n.ours) match = &o;
        if (match) named[f[0]][asPeerNames(match->name)] = true;
        if (!match) {
            std::string all;
            for (const Ours& o : *mine) all += " \"" + o.name + "\"(" + o.size + ")";
            problems[top].push_back("ours lacks \"" + f[1] + "\" (" + f[2] + " bytes) in " + f[0] + "; ours:" + all);
        } else if (f[2] != "-" && (match->size != f[2] || match->sha != f[3])) {
            problems[top].push_back("\"" + f[1] + "\" in " + f[0] + ": ours " + match->size + " bytes, the peer's " + f[2]);
        } else if (!match->problem.empty()) {
            problems[top].push_back("\"" + f[1] + "\" in " + f[0] + ": " + match->problem);
        } else {
            ++t.agreed;
        }
    }
    if (bothWays)
        for (const std::string& p : paths)
            for (const Ours& o : *ours.at(p))
                if (!o.bytes.empty() && !named[p].count(asPeerNames(o.name)))
                    problems[p].push_back("the peer lacks \"" + o.name + "\" (" + o.size + " bytes) in " + p);
    for (size_t i = 0; i < paths.size(); ++i) {
        auto it = problems.find(paths[i]);
        if (it == problems.end()) continue;
        ++t.differing;
        if (getenv("MAIL_RANDOM_ALL"))
            for (const std::string& p : it->second) fprintf(stderr, "%s\n", p.c_str());
        if (t.first.empty()) t.first = "message " + std::to_string(i) + ": " + it->second.front();
    }
    return t;
}

void report(const char* what, const char* peer, uint64_t seed, const Tally& t) {
    printf("%s seed %llu, %s: %d messages, %d of %d named parts agree, %d messages differ, %d parts the peer wrote unnamed\n",
           what, static_cast<unsigned long long>(seed), peer, t.messages, t.agreed, t.parts, t.differing, t.peerFailed);
    EXPECT_EQ(t.differing, 0) << "first difference (seed " << seed << "): " << t.first;
}

// An attached message is written out as it stands in the message, CR LF
// line ends and all, so that an 8-bit part inside it keeps its bytes.
TEST(RandomMessages, AttachedMessageKeepsItsLineEnds) {
    const std::string inner =
        "Subject: in\r\nContent-Type: text/plain\r\nContent-Disposition: attachment; filename=\"t.txt\"\r\n"
        "Content-Transfer-Encoding: 8bit\r\n\r\nline one\r\nline \xE9two\r\n";
    const std::string outer =
        "Subject: out\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\n"
        "Content-Type: message/rfc822\r\nContent-Disposition: attachment; filename=\"inner.eml\"\r\n\r\n" +
        inner + "\r\n--b--\r\n";
    TempDir tmp;
    const std::string path = (tmp.path / "m.eml").string();
    std::ofstream(path, std::ios::binary) << outer;
    std::vector<Ours> parts = hostParts(path);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].name, "inner.eml");
    EXPECT_EQ(std::string(parts[0].bytes.begin(), parts[0].bytes.end()), inner);
}

TEST(RandomMessages, MimePartsAgreeWithPythonEmail) {
    const uint64_t seed = randomSeed();
    RandomMimeWriter w(seed);
    std::vector<Bytes> messages;
    for (int i = randomCount(40); i > 0; --i) messages.push_back(text(w.make()));
    report("mime", "email", seed, compare("email", messages, ".eml", true, false));
}

// Where the cut tests cut their messages: a xorshift sequence of its own, so
// that the messages stay those of the seed.
class CutPlaces {
public:
    explicit CutPlaces(uint64_t seed) : state_(seed | 1) {}
    size_t below(size_t n) {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return size_t(state_ % n);
    }

private:
    uint64_t state_;
};

// `filterhost mail --json FILE --extract FILE.x` of a message: the listing,
// what it said on standard error, and the bytes of each sub-file written.
struct Listing {
    nlohmann::json json;
    std::string errors;
    std::map<int, Bytes> written;  // by index
};

Listing hostListing(const std::string& path) {
    const char* b = getenv("DOCSUITE_BUILD");
    const std::string errPath = path + ".err";
    std::filesystem::remove_all(path + ".x");
    const std::string cmd = std::string(b ? b : "build") + "/bin/filterhost mail --json '" + path + "' --extract '" + path +
                            ".x' 2>'" + errPath + "'";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        pclose(p);
    }
    Listing l;
    l.json = nlohmann::json::parse(out, nullptr, false);
    const Bytes err = readFile(errPath);
    l.errors.assign(err.begin(), err.end());
    if (l.json.is_object() && l.json["subfiles"].is_array())
        for (const auto& f : l.json["subfiles"])
            if (f.value("result", -1) == 0) l.written[f.value("index", 0)] = readFile(path + ".x/" + f.value("file", ""));
    return l;
}

// Sub-files the listing gives as cut short (error 4) or as unfinished (flag 16).
int reportedCut(const Listing& l) {
    int n = 0;
    if (!l.json.is_object() || !l.json["subfiles"].is_array()) return 0;
    for (const auto& f : l.json["subfiles"])
        if (f.value("error", 0u) == 4u || (f.value("flags", 0u) & 16u)) ++n;
    return n;
}

// A random message whose top is a multipart, cut anywhere inside a line
// before its closing delimiter (in its header, a part's header or data, a
// delimiter line), is said to be cut: a sub-file of the listing is cut short
// or unfinished, or the whole file is refused as malformed, and standard
// error names it; every other sub-file is written as the whole message's.
// The whole message is not said to be cut.
TEST(RandomMessages, CutMimeMessagesAreReported) {
    const uint64_t seed = randomSeed();
    RandomMimeWriter w(seed);
    CutPlaces places(seed);
    TempDir tmp;
    int cuts = 0;
    for (int m = randomCount(40); m > 0; --m) {
        const std::string message = w.make();
        // The top multipart's boundary is the first one the message names.
        const size_t quote = message.find("=\"=_b");
        const size_t body = message.find("\n\n") == std::string::npos ? message.find("\r\n\r\n") : message.find("\n\n");
        if (quote == std::string::npos || body == std::string::npos || quote > body) continue;
        const std::string boundary = message.substr(quote + 2, message.find('"', quote + 2) - quote - 2);
        const size_t closing = message.rfind("--" + boundary + "--");
        ASSERT_NE(closing, std::string::npos) << boundary;
        const std::string path = (tmp.path / ("m" + std::to_string(m) + ".eml")).string();
        std::ofstream(path, std::ios::binary) << message;
        const Listing whole = hostListing(path);
        EXPECT_EQ(reportedCut(whole), 0) << "seed " << seed << " message " << m << " whole";
        EXPECT_EQ(whole.errors, "") << "seed " << seed << " message " << m << " whole";
        for (int k = 0; k < 3; ++k) {
            size_t length = 1 + places.below(closing - 1);
            while (length > 1 && message[length - 1] == '\n') --length;  // inside a line
            std::ofstream(path, std::ios::binary) << message.substr(0, length);
            const Listing cut = hostListing(path);
            SCOPED_TRACE("seed " + std::to_string(seed) + " message " + std::to_string(m) + " cut at " +
                         std::to_string(length));
            EXPECT_NE(cut.errors.find(path + ": "), std::string::npos) << cut.errors;
            // A header cut inside a field's name leaves no message to list:
            // the whole file is refused as malformed (or, cut in its first
            // bytes, as no mail at all).
            if (cut.json.is_object() && cut.json.value("error", 0u) != 0u) {
                EXPECT_TRUE(cut.json["subfiles"].empty()) << cut.json.dump();
                EXPECT_NE(cut.errors.find("(error "), std::string::npos) << cut.errors;
            } else {
                EXPECT_GT(reportedCut(cut), 0) << cut.json.dump();
                EXPECT_TRUE(cut.errors.find(" may be cut short") != std::string::npos ||
                            cut.errors.find(" not extracted") != std::string::npos)
                    << cut.errors;
                // A part the cut leaves neither cut short nor unfinished is the whole message's.
                for (const auto& f : cut.json["subfiles"]) {
                    const int i = f.value("index", 0);
                    if (i == 0 || f.value("error", 0u) || (f.value("flags", 0u) & 16u)) continue;
                    EXPECT_TRUE(cut.written.count(i) && whole.written.count(i) && cut.written.at(i) == whole.written.at(i))
                        << "sub-file " << i << " " << f.dump();
                }
            }
            ++cuts;
        }
    }
    EXPECT_GT(cuts, 0) << "no random message had a multipart at its top";
}

TEST(RandomMessages, TnefAttachmentsAgreeWithTnefAndYtnef) {
    const uint64_t seed = randomSeed();
    RandomTnefWriter w(seed);
    std::vector<Bytes> messages;
    std::vector<std::vector<PeerName>> renamed;
    for (int i = randomCount(40); i > 0; --i) {
        messages.push_back(w.make());
        renamed.push_back(w.peerNames());
    }
    for (const char* peer : {"tnef", "ytnef"}) {
        if (!have(peer)) {
            ADD_FAILURE() << peer << " is not installed (scripts/setup.sh installs it)";
            continue;
        }
        report("tnef", peer, seed, compare(peer, messages, ".dat", false, std::string(peer) == "tnef", &renamed));
    }
}

// The RTF body of each random message, as the message's sub-file with the
// body alone and the rich form preferred, is the RTF the message holds: for
// a compressed one also the message-body.rtf tnef --save-body writes, byte
// for byte (tnef writes a stored one with its header and cut short, so it is
// not asked about those); a message without one has none with tnef either.
// Message properties after the attachments are not the message's for our
// reader, so their bodies are not compared.
TEST(RandomMessages, TnefRtfBodiesAgreeWithTnef) {
    if (!have("tnef")) GTEST_FAIL() << "tnef is not installed (scripts/setup.sh installs it)";
    const uint64_t seed = randomSeed();
    RandomTnefWriter w(seed);
    std::vector<Bytes> messages;
    std::vector<std::string> rtf;
    std::vector<bool> stored, compared;
    for (int i = randomCount(40); i > 0; --i) {
        messages.push_back(w.make());
        rtf.push_back(w.rtfBody());
        stored.push_back(w.rtfStored());
        compared.push_back(!w.messagePropsLast());
    }
    TempDir tmp;
    std::vector<std::string> paths;
    std::vector<std::vector<std::string>> lines;
    ASSERT_TRUE(peerListing("tnef-body", messages, ".dat", tmp.path, &paths, &lines));
    std::map<std::string, std::string> theirs;  // message path -> SHA-256 of tnef's RTF body
    for (const auto& f : lines)
        if (f[1] == "message-body.rtf") theirs[f[0]] = f[3];
    int compressed = 0, agreed = 0;
    for (size_t i = 0; i < messages.size(); ++i) {
        if (!compared[i]) continue;
        SCOPED_TRACE("seed " + std::to_string(seed) + " message " + std::to_string(i));
        if (rtf[i].empty()) {
            EXPECT_EQ(theirs.count(paths[i]), 0u);
            continue;
        }
        MailSession s(messages[i]);
        Bytes body;
        EXPECT_EQ(s.extract(0, &body, 2 | 4), 0u);
        EXPECT_EQ(std::string(body.begin(), body.end()), rtf[i]);
        if (stored[i]) continue;
        ++compressed;
        EXPECT_EQ(sha256Hex(body), theirs[paths[i]]);
        agreed += sha256Hex(body) == theirs[paths[i]];
    }
    printf("tnef seed %llu, tnef --save-body: %d of %d compressed RTF bodies agree\n",
           static_cast<unsigned long long>(seed), agreed, compressed);
    EXPECT_GT(compressed, 0);
}

// A random message cut anywhere never gives an attachment that differs from
// the whole message's as if it were whole: what the cut shortens is reported
// in the sub-file's record and by its extraction.
TEST(RandomMessages, CutTnefAttachmentsAreNeverPassedAsWhole) {
    const uint64_t seed = randomSeed();
    RandomTnefWriter w(seed);
    CutPlaces places(seed);
    int cutSeen = 0;
    for (int m = randomCount(40); m > 0; --m) {
        const Bytes message = w.make();
        MailSession whole(message);
        std::vector<Bytes> full(size_t(std::max(whole.count(), 0)));
        for (int32_t i = 1; i < whole.count(); ++i) ASSERT_EQ(whole.extract(i, &full[size_t(i)]), 0u) << "seed " << seed;
        for (int k = 0; k < 4; ++k) {
            const size_t length = 6 + places.below(message.size() - 6);
            MailSession cut(Bytes(message.begin(), message.begin() + std::ptrdiff_t(length)));
            // Sub-file 0 is the rendered message, whose header block names
            // the attachments that remain.
            for (int32_t i = 1; i < cut.count() && size_t(i) < full.size(); ++i) {
                Bytes got;
                const uint32_t r = cut.extract(i, &got);
                const uint32_t error = cut.info(i).error;
                EXPECT_EQ(r != 0, error != 0) << "seed " << seed << " cut at " << length << " sub-file " << i;
                if (r == 0) {
                    EXPECT_EQ(got, full[size_t(i)]) << "seed " << seed << " cut at " << length << " sub-file " << i
                                                    << " passed as whole";

                } else {
                    EXPECT_EQ(r, 4u);
                    ++cutSeen;
                }
            }
        }
    }
    EXPECT_GT(cutSeen, 0) << "no cut fell inside an attachment's data";
}

}  // namespace
