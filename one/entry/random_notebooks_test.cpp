// Random notebook sections of valid structure (seeded: ONE_RANDOM_SEED picks
// another set, ONE_RANDOM_NOTEBOOKS their number) through the plug-in's
// entry points, loaded by file name as a host loads it. The generator's model
// is the check: every page comes out in order, each with its frames where
// they were placed, its title and paragraphs in order, every table cell in
// its row and column, also when the host goes to a later page first; the
// container interface lists every embedded file under its name and extracts
// it byte for byte; nothing is lost or added.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "one/testing/plugin_session.h"
#include "one/testing/random_notebook.h"
#include "platform/testing/env_number.h"

namespace {

using namespace jotbinder::testing;

uint64_t randomSeed() { return docsuite::testing::EnvSeed("ONE_RANDOM_SEED", 20261228); }
int randomCount() { return docsuite::testing::EnvCount("ONE_RANDOM_NOTEBOOKS", 300); }

// One drawing object as the model predicts it.
struct Token {
    uint32_t id = 0;
    std::string text;
    uint32_t charset = 0;
    int32_t box[4] = {};
};

std::string show(const Token& t) {
    std::ostringstream o;
    o << t.id;
    if (t.id == textStringObjID) o << "[" << t.charset << "] \"" << t.text.substr(0, 40) << (t.text.size() > 40 ? "...\"" : "\"");
    if (t.id == textStartObjID) o << " (" << t.box[0] << "," << t.box[1] << "," << t.box[2] << "," << t.box[3] << ")";
    return o.str();
}

bool operator==(const Token& a, const Token& b) {
    if (a.id != b.id) return false;
    if (a.id == textStringObjID) return a.text == b.text && a.charset == b.charset;
    if (a.id == textStartObjID) return std::equal(a.box, a.box + 4, b.box);
    return true;
}

std::string utf8(const std::u16string& s) {
    std::vector<uint8_t> b;
    for (char16_t c : s) {
        b.push_back(uint8_t(c));
        b.push_back(uint8_t(c >> 8));
    }
    return Utf16ToUtf8(b.data(), b.size());
}

uint32_t charsetOf(uint16_t language) { return language == 2067 ? 12 : language == 1031 ? 5 : 7; }

// What the reader must hand out for one page.
class PageModel {
public:
    explicit PageModel(const RandomPage& p) : page_(p) {
        width_ = p.hasWidth ? p.width + 2.0f : 0.0f;
        height_ = p.hasHeight ? p.height + 2.0f : 0.0f;
        for (const RandomFrame& f : p.frames) {
            if (f.title) continue;
            if (f.x + f.width > width_) width_ = f.x + f.width;
            if (f.y + f.height > height_) height_ = f.y + f.height;
        }
        for (const RandomFrame& f : p.frames) frame(f);
    }
    const std::vector<Token>& tokens() const { return tokens_; }
    float width() const { return width_; }
    float height() const { return height_; }

private:
    void frame(const RandomFrame& f) {
        Token start{textStartObjID, {}, 0, {}};
        start.box[0] = int32_t(double(f.x) * 48);
        start.box[1] = int32_t(double(height_) * 48 - double(f.y) * 48);
        start.box[2] = int32_t(double(width_) * 48);
        tokens_.push_back(start);
        tokens_.push_back(Token{textCharAttObjID, {}, 0, {}});
        for (const RandomItem& it : f.items) item(it);
        tokens_.push_back(Token{textEndObjID, {}, 0, {}});
    }
    void item(const RandomItem& it) {
        if (it.kind == RandomItem::kParagraph) paragraph(it.paragraph, lineBreakObjID);
        // Each paragraph of a cell ends with a tab; a cell without one, with
        // a tab of its own, so that the cells after it keep their columns.
        if (it.kind == RandomItem::kTable)
            for (const auto& row : it.table.rows) {
                for (const auto& cell : row) {
                    bool text = false;
                    for (const RandomItem& c : cell)
                        if (c.kind == RandomItem::kParagraph) {
                            paragraph(c.paragraph, tabObjID);
                            text = true;
                        }
                    if (!text) tokens_.push_back(Token{tabObjID, {}, 0, {}});
                }
                tokens_.push_back(Token{lineBreakObjID, {}, 0, {}});
            }
        for (const RandomItem& c : it.children) item(c);
    }
    // A paragraph is its text run, when it has text, and its separator.
    void paragraph(const RandomParagraph& p, uint32_t separator) {
        if (!p.text.empty()) {
            Token run{textStringObjID, {}, p.eightBit ? charsetOf(p.language) : 51u, {}};
            run.text = p.eightBit ? std::string(p.text.begin(), p.text.end()) : utf8(p.text);
            tokens_.push_back(run);
        }
        tokens_.push_back(Token{separator, {}, 0, {}});
    }

    const RandomPage& page_;
    float width_ = 0, height_ = 0;
    std::vector<Token> tokens_;
};

void collectFiles(const RandomItem& it, std::vector<std::pair<std::string, Bytes>>* out) {
    if (it.kind == RandomItem::kFile) out->push_back({utf8(it.file.name), it.file.data});
    for (const auto& row : it.table.rows)
        for (const auto& cell : row)
            for (const RandomItem& c : cell) collectFiles(c, out);
    for (const RandomItem& c : it.children) collectFiles(c, out);
}

std::vector<std::pair<std::string, Bytes>> modelFiles(const RandomNotebook& nb) {
    std::vector<std::pair<std::string, Bytes>> files;
    for (const RandomPage& p : nb.pages) {
        for (const RandomFrame& f : p.frames)
            for (const RandomItem& it : f.items) collectFiles(it, &files);
        for (const RandomFile& f : p.pageFiles) files.push_back({utf8(f.name), f.data});
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<Token> tokensOf(const std::vector<Drawn>& page) {
    std::vector<Token> tokens;
    for (const Drawn& d : page) {
        Token t{d.id, d.text, d.charset, {}};
        std::copy(d.box, d.box + 4, t.box);
        tokens.push_back(t);
    }
    return tokens;
}

// The first difference of two object sequences, with what surrounds it.
std::string firstDifference(const std::vector<Token>& want, const std::vector<Token>& got) {
    size_t i = 0;
    while (i < want.size() && i < got.size() && want[i] == got[i]) ++i;
    if (i == want.size() && i == got.size()) return {};
    std::ostringstream o;
    o << "object " << i << " of " << want.size() << " expected (" << got.size() << " given):";
    for (size_t k = i >= 3 ? i - 3 : 0; k < std::max(want.size(), got.size()) && k < i + 4; ++k)
        o << "\n  " << (k == i ? "> " : "  ") << (k < want.size() ? show(want[k]) : "-") << "  |  "
          << (k < got.size() ? show(got[k]) : "-");
    return o.str();
}

// The notebooks are checked in shards that run side by side.
constexpr int kShards = 6;

class OneRandomNotebooks : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        if (!plugin_.loaded() || !plugin_.fillContainer) GTEST_SKIP() << "jotbinder not built: " << plugin_.error();
        plugin_.fillContainer(&table_);
    }

    // The pages through the reader protocol; empty when they match.
    std::string readPages(const RandomNotebook& nb) {
        _GFTPprofile profile = plugin_.host().makeProfile(0);
        uint32_t error = 0;
        void* handle = plugin_.start(nb.bytes, &profile, &error);
        if (handle == nullptr) return "startSrcONE failed with " + std::to_string(error);
        std::ostringstream problems;
        const size_t written = nb.toc ? nb.entries.size() : nb.pages.size();
        if (profile.nPages != int32_t(written)) problems << "nPages " << profile.nPages << ", " << written << " written\n";
        std::vector<std::vector<Drawn>> drawn = plugin_.drain(handle);
        plugin_.shutDown(handle);
        if (plugin_.host().liveObjects() != 0) problems << plugin_.host().liveObjects() << " objects left alive\n";
        if (nb.toc) return problems.str() + tocPages(nb, drawn, profile);
        float w = 0, h = 0;
        const size_t pages = nb.pages.empty() ? 1 : nb.pages.size();
        if (drawn.size() != pages) problems << drawn.size() << " pages read, " << pages << " expected\n";
        for (size_t i = 0; i < nb.pages.size() && i < drawn.size(); ++i) {
            PageModel model(nb.pages[i]);
            w = std::max(w, model.width());
            h = std::max(h, model.height());
            std::string diff = firstDifference(model.tokens(), tokensOf(drawn[i]));
            if (!diff.empty()) problems << "page " << i + 1 << ": " << diff << "\n";
        }
        if (nb.pages.empty() && !drawn.empty() && !drawn[0].empty()) problems << "objects on an empty notebook's page\n";
        if (nb.pages.size() >= 2) {
            // A host that goes to a page first: that page, then the rest.
            const int32_t k = 2 + int32_t(nb.bytes.size() % (nb.pages.size() - 1));
            _GFTPprofile again = plugin_.host().makeProfile(0);
            handle = plugin_.start(nb.bytes, &again, &error);
            if (handle != nullptr && static_cast<SourceHandle*>(handle)->fpGotoPage(handle, k) == 1) {
                std::vector<std::vector<Drawn>> rest = plugin_.drain(handle);
                if (rest.size() != nb.pages.size() - size_t(k) + 1)
                    problems << "from page " << k << ", " << rest.size() << " pages read\n";
                std::string diff = rest.empty() ? std::string() : firstDifference(PageModel(nb.pages[size_t(k) - 1]).tokens(), tokensOf(rest[0]));
                if (!diff.empty()) problems << "page " << k << " gone to first: " << diff << "\n";
            } else {
                problems << "gotoPage " << k << " failed\n";
            }
            plugin_.shutDown(handle);
        }
        if (profile.rcPage[2] != int32_t(double(w) * 48) || profile.rcPage[3] != int32_t(double(h) * 48))
            problems << "page rectangle " << profile.rcPage[2] << " x " << profile.rcPage[3] << ", expected "
                     << int32_t(double(w) * 48) << " x " << int32_t(double(h) * 48) << "\n";
        return problems.str();
    }

    // A table of contents: per root, the entry names depth first, each a run
    // and a line break, without frames; the pages have no size.
    static std::string tocPages(const RandomNotebook& nb, const std::vector<std::vector<Drawn>>& drawn,
                                const _GFTPprofile& profile) {
        std::ostringstream problems;
        if (drawn.size() != nb.entries.size()) problems << drawn.size() << " pages read, " << nb.entries.size() << " expected\n";
        for (size_t i = 0; i < nb.entries.size() && i < drawn.size(); ++i) {
            std::vector<Token> want;
            for (const std::u16string& name : nb.entries[i]) {
                if (name.empty()) continue;
                want.push_back(Token{textStringObjID, utf8(name), 51, {}});
                want.push_back(Token{lineBreakObjID, {}, 0, {}});
            }
            std::string diff = firstDifference(want, tokensOf(drawn[i]));
            if (!diff.empty()) problems << "page " << i + 1 << ": " << diff << "\n";
        }
        if (profile.rcPage[2] != 0 || profile.rcPage[3] != 0) problems << "a table of contents with a page size\n";
        return problems.str();
    }

    // The embedded files through the container interface; empty when they match.
    // With the root flag, index 0 is the root entry, its children every
    // file, each named below "root/".
    std::string readFiles(const RandomNotebook& nb, bool rooted) {
        _GFTPIOobj* input = plugin_.host().memoryStream(nb.bytes.data(), nb.bytes.size());
        uint32_t error = 99;
        void* ctx = table_.fpInit(input, plugin_.host().genServices(), rooted ? RQINIT_FLAG_ROOT : 0, nullptr, nullptr, &error);
        const std::string prefix = rooted ? "root/" : "";
        std::ostringstream problems;
        std::vector<std::pair<std::string, Bytes>> files;
        if (ctx == nullptr || error != 0) {
            problems << "container open failed with " << error << "\n";
        } else {
            TestPool pool;
            pool.heap()->pServices = plugin_.host().genServices();
            tag_RQContainerInfo info{};
            info.header = {kRQRecordSignature, sizeof info, 0};
            table_.fpGetContainerInfo(ctx, &info, pool.heap());
            for (int32_t i = 0; i < int32_t(info.nSubFiles); ++i) {
                tag_RQSubFileInfo r{};
                r.header = {kRQRecordSignature, sizeof r, 0};
                if (table_.fpGetSubFileInfo(ctx, i, &r, pool.heap()) != 0) problems << "no information on " << i << "\n";
                if (rooted && i == 0) {
                    bool children = r.nChildren == uint32_t(info.nSubFiles - 1);
                    for (uint32_t k = 0; children && k < r.nChildren; ++k) children = r.pChildren[k] == k + 1;
                    if (r.nKind != uint32_t(RQSUBFILE_ROOT) || !children || std::string(r.pszName ? r.pszName : "") != "root/")
                        problems << "root entry: kind " << r.nKind << ", " << r.nChildren << " children\n";
                    continue;
                }
                if (r.nParent != (rooted ? 0 : -1)) problems << "sub-file " << i << " with parent " << r.nParent << "\n";
                tag_RQSubFileExtractInfo x{};
                x.header = {kRQRecordSignature, sizeof x, 0};
                _GFTPIOobj* out = plugin_.host().outputMemoryStream();
                if (table_.fpExtractSubFile(ctx, i, out, &x, pool.heap(), 0) != 0)
                    problems << "extraction of " << i << " failed\n";
                Bytes data = gfhost::Host::streamBytes(out);
                gfhost::Host::releaseStream(out);
                std::string name = r.pszName ? r.pszName : "";
                if (name.compare(0, prefix.size(), prefix) != 0) problems << name << " not named below " << prefix << "\n";
                if (r.llSize != data.size()) problems << name << ": size " << r.llSize << ", " << data.size() << " extracted\n";
                // The extracted data is named by the file's own name.
                const std::string own = name.substr(std::min(name.size(), prefix.size()));
                if ((x.pszName ? x.pszName : "") != own) problems << name << ": extracted as " << (x.pszName ? x.pszName : "") << "\n";
                files.push_back({own, data});
            }
        }
        if (ctx) table_.fpShutdown(ctx);
        gfhost::Host::releaseStream(input);
        std::sort(files.begin(), files.end());
        auto want = modelFiles(nb);
        if (files != want) {
            problems << files.size() << " files listed, " << want.size() << " written:";
            for (const auto& f : want)
                if (std::find(files.begin(), files.end(), f) == files.end()) problems << " missing " << f.first << " (" << f.second.size() << " bytes)";
            for (const auto& f : files)
                if (std::find(want.begin(), want.end(), f) == want.end()) problems << " extra " << f.first << " (" << f.second.size() << " bytes)";
            problems << "\n";
        }
        return problems.str();
    }

    OnePlugin plugin_;
    ContainerReaderInterface table_{};
};

TEST_P(OneRandomNotebooks, PagesParagraphsCellsAndFilesAsWritten) {
    const uint64_t base = randomSeed();
    const int count = randomCount();
    int failed = 0;
    for (int i = GetParam(); i < count && failed < 5; i += kShards) {
        const uint64_t seed = base + uint64_t(i);
        RandomNotebook nb = RandomNotebookWriter(seed).make();
        std::string problems = readPages(nb) + readFiles(nb, seed % 2 == 1);
        if (!problems.empty()) {
            ++failed;
            ADD_FAILURE() << "seed " << seed << " (ONE_RANDOM_SEED=" << seed << " ONE_RANDOM_NOTEBOOKS=1), "
                          << nb.pages.size() << " pages, layout" << (nb.layout.empty() ? "" : ": ") << nb.layout << "\n"
                          << problems;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, OneRandomNotebooks, ::testing::Range(0, kShards));

}  // namespace
