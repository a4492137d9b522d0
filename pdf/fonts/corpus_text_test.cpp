// Page 1 text of every corpus PDF with a ".p1.txt" reference, through the
// plug-in loaded by file name on the stand-in host: as multisets of non-space
// characters, at least 98% of the reference's characters must be found and
// at most 2% more may be extra. Files that cannot reach that for a reason of
// the reader's own design are listed with the reason.
#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/gf_objects.h"
#include "common/gf_services.h"
#include "platform/host/host.h"
#include "platform/testing/corpus_path.h"

namespace {

// Files whose page 1 cannot reach the figures, and why.
const std::map<std::string, std::string> kKnownShort = {
    {"pdfjs-arial_unicode_en_cidfont.pdf",
     "Identity-H font without /ToUnicode: its codes are glyph numbers, which reach the host as they stand"},
    {"pdfjs-issue9655_reduced.pdf", "Type 3 font without /ToUnicode whose glyph names are not in the glyph list"},
    {"pdfjs-issue15516_reduced.pdf",
     "ligature glyph names outside the presentation forms (f_t, T_h) give their first letter: a code of a simple font holds one character"},
    {"pdfjs-complex_ttf_font.pdf", "glyph names outside the glyph list become the replacement character"},
    {"pdfium-weblinks.pdf", "the reference lists only part of the page's text; the reader passes every run"},
    {"pdfjs-issue11403_reduced.pdf", "glyph names outside the glyph list become the replacement character"},
    {"pdfjs-issue7492.pdf", "CFF CID font: the map's private-use targets become the replacement character"},
    {"pdfjs-issue8061.pdf", "the reference holds no text; the page shows a text run of its own"},
    {"pdfium-multiple_form_types.pdf", "most of the page's text lives in form fields without appearance text"},
    {"pdfjs-multimedia_annotations.pdf", "part of the text lives in annotations without appearance streams"},
    {"reportlab-acroform.pdf", "form-field values without appearance streams"},
    {"pdfjs-issue7665.pdf", "the security handler refuses an /Encrypt dictionary whose values are indirect"},
};

// A file that cannot be opened reads as an empty string, so a missing .json simply yields no
// password.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The lead byte alone sets the length, and nothing is validated; a sequence cut off by the end
// gives the bits read so far. The bytes E2 82 AC give 0x2, then 0x82, then 0x20AC.
std::vector<uint32_t> Utf8(const std::string& s) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = s[i];
        int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        uint32_t v = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
        for (int k = 1; k < n && i + k < s.size(); ++k) v = (v << 6) | (s[i + k] & 0x3F);
        out.push_back(v);
        i += n;
    }
    return out;
}

// Applied to both the reference and the plug-in's text, so differences in spacing and line breaks
// do not count.
bool Blank(uint32_t c) {
    return c <= 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
           c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

// The plug-in's entry points, cast from untyped symbols: the compiler cannot check these
// signatures against the library, so a change there must be repeated here.
struct Reader {
    void* (*start)(_GFTPIOobj*, _GFTPprofile*);
    _GFTPobject* (*next)(void*);
    void (*shut)(void*);
};

// The characters of page 1 as the plug-in hands them out.
std::vector<uint32_t> PageOneText(const Reader& r, gfhost::Host& host, const std::string& path) {
    std::vector<uint32_t> chars;
    _GFTPprofile profile = host.makeProfile(0);
    _GFTPIOobj* stream = host.fileStream(path, "rb");
    void* handle = r.start(stream, &profile);
    if (handle != nullptr) {
        // Read only after start, which receives the profile by pointer and so can still change it.
        bool be = profile.bBigEndianUnicode != 0;
        _GFTPgfifServices* t = host.objServices();
        while (_GFTPobject* o = r.next(handle)) {
            uint32_t id = o->objectID;
            if (id == textObjID && o->u.text.pText != nullptr) {
                const uint8_t* p = o->u.text.pText;
                int64_t n = o->u.text.llLength;
                // Text of character set 51 is read as two-byte units in the profile's byte order;
                // text of other sets counts one character per byte.
                if (o->u.text.nCharSet == 51) {
                    for (int64_t i = 0; i + 1 < n; i += 2) {
                        uint32_t u = be ? (p[i] << 8) | p[i + 1] : (p[i + 1] << 8) | p[i];
                        // A surrogate pair becomes one character, as in the reference: 0xD83D and
                        // 0xDE00 give 0x1F600. A surrogate without its partner is kept as it
                        // stands and will normally count as extra.
                        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < n) {
                            uint32_t lo = be ? (p[i + 2] << 8) | p[i + 3] : (p[i + 3] << 8) | p[i + 2];
                            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                                u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
                                i += 2;
                            }
                        }
                        chars.push_back(u);
                    }
                } else {
                    for (int64_t i = 0; i < n; ++i) chars.push_back(p[i]);
                }
            }
            // The type was copied into id beforehand because the object is gone after this call.
            // The object that ends the page is destroyed too, before the loop stops.
            t->GFdestroyObject(t, o);
            if (id == nxtPageObjID) break;
        }
        r.shut(handle);
    }
    // The stream belongs to this function: it is released after the reader has shut down, and also
    // when start returned no handle.
    gfhost::Host::releaseStream(stream);
    return chars;
}

TEST(CorpusText, PageOneMatchesReferences) {
    // Paths are formed as root + file, so the directory name has to end with a separator.
    std::string root = docsuite::CorpusPdfDir();
    DIR* dir = opendir(root.c_str());
    DOCSUITE_SKIP_WITHOUT_CORPUS();
    if (dir == nullptr) GTEST_SKIP() << "no corpus at " << root;
    std::vector<std::string> refs;
    while (dirent* e = readdir(dir)) {
        std::string n = e->d_name;
        // ".p1.txt" has 7 characters; cutting them off "a.pdf.p1.txt" leaves the PDF's own name,
        // "a.pdf".
        if (n.size() > 7 && n.compare(n.size() - 7, 7, ".p1.txt") == 0) refs.push_back(n.substr(0, n.size() - 7));
    }
    closedir(dir);
    // readdir promises no order; sorting keeps the report the same from run to run.
    std::sort(refs.begin(), refs.end());
    // A corpus without references fails here instead of passing with nothing compared.
    ASSERT_FALSE(refs.empty());

    std::string plugins = gfhost::executableDir();
    // Declared outside the loop because the function pointers in r are valid only while the
    // library stays loaded.
    gfhost::Library lib;
    std::string error;
    ASSERT_TRUE(lib.open(plugins + "/libleafwright.so", &error)) << error;
    Reader r{reinterpret_cast<void* (*)(_GFTPIOobj*, _GFTPprofile*)>(lib.symbol("startSrcPDF")),
             reinterpret_cast<_GFTPobject* (*)(void*)>(lib.symbol("getPDFobject")),
             reinterpret_cast<void (*)(void*)>(lib.symbol("shutDownPDFsrc"))};
    ASSERT_TRUE(r.start && r.next && r.shut);

    std::string failures, known;
    int passed = 0;
    for (const std::string& file : refs) {
        std::string json = ReadFile(root + file + ".json");
        gfhost::HostOptions options;
        options.pluginDir = plugins;
        options.dataDir = plugins + "/data";
        std::smatch m;
        // The password is taken from the raw JSON text, without undoing escapes: the
        // "user_password" value first, otherwise the first quoted argument after --encrypt.
        if (std::regex_search(json, m, std::regex("\"user_password\":\\s*\"([^\"]*)\""))) options.password = m[1];
        else if (std::regex_search(json, m, std::regex("--encrypt '([^']*)'"))) options.password = m[1];
        // Each file gets its own host, so one file's password and state do not carry over to the
        // next.
        gfhost::Host host(options);
        std::map<uint32_t, int64_t> want, got;
        int64_t total = 0;
        for (uint32_t c : Utf8(ReadFile(root + file + ".p1.txt")))
            if (!Blank(c)) ++want[c], ++total;
        for (uint32_t c : PageOneText(r, host, root + file))
            if (!Blank(c)) ++got[c];
        int64_t found = 0, extra = 0;
        // For a reference "aab" and output "abbc", found is 1 + 1 = 2 and extra is 1 + 1 = 2 (one
        // b, one c), against a total of 3. The order of the characters plays no part, and a
        // missing one only lowers found.
        for (auto& [c, n] : got) {
            int64_t w = want.count(c) ? want[c] : 0;
            found += std::min(n, w);
            extra += n > w ? n - w : 0;
        }
        // An empty reference would divide by zero: it counts as fully found, and any extra
        // character at all makes it fall short.
        double foundShare = total ? double(found) / double(total) : 1.0;
        double extraShare = total ? double(extra) / double(total) : (extra ? 1.0 : 0.0);
        // With 50 reference characters, one missing and one extra still pass; two missing give
        // 0.96 and do not.
        bool ok = foundShare >= 0.98 && extraShare <= 0.02;
        char line[512];
        snprintf(line, sizeof line, "  %s: %lld characters, %.1f%% found, %.1f%% extra\n", file.c_str(),
                 static_cast<long long>(total), 100 * foundShare, 100 * extraShare);
        // The list is consulted only for a file that falls short, so a listed file that reaches
        // the figures counts as passed.
        auto reason = kKnownShort.find(file);
        if (ok) {
            ++passed;
            printf("%s", line);
        } else if (reason != kKnownShort.end()) {
            known += std::string(line) + "    known: " + reason->second + "\n";
        } else {
            failures += line;
        }
    }
    printf("%d of %zu files pass\n%s", passed, refs.size(), known.c_str());
    // Only unlisted files fail the test, all reported together at the end; the known ones are just
    // printed with their reasons.
    EXPECT_TRUE(failures.empty()) << "page-1 text below the figures:\n" << failures;
}

}  // namespace
