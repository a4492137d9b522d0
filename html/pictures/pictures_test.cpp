// Pictures through the plug-in: DOC picture lines answered by the converter
// host with real files, converted by the objbridge stand-in, written once.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "html/pictures/pictures.h"
#include "html/testing/consumers.h"
#include "html/testing/cnv_fixture.h"
#include "html/testing/doc_run.h"
#include "platform/objbridge/picture_codecs.h"
#include "platform/testing/scratch_dir.h"

namespace {

using webloomtest::runDoc;

bool has(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

// Inputs go in the folder itself and the converter writes to its "out" subfolder, so listing "out"
// shows what a conversion left behind. mkdir has to succeed, so an "out" kept from an earlier run
// fails the test.
std::string freshDir(const std::string& name) {
    const std::string d = docsuite::testing::NewScratchFolder(name);
    EXPECT_EQ(mkdir((d + "/out").c_str(), 0700), 0) << d;
    return d;
}

// Being a sorted set, the result does not depend on the order readdir gives. Names starting with a
// dot are skipped, which covers "." and "..", and a folder that cannot be opened reads as empty.
std::set<std::string> filesIn(const std::string& dir) {
    std::set<std::string> r;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') r.insert(e->d_name);
        closedir(d);
    }
    return r;
}

// The stream is a temporary, so the file is flushed and closed when the statement ends and a
// conversion started next finds all its bytes.
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> picture(bool png, uint32_t w, uint32_t h, uint8_t shade) {
    objbridge::RgbPicture p;
    p.width = w;
    p.height = h;
    // Three bytes per pixel, all of one shade: 8 by 6 takes 144 bytes. The cast comes first so
    // that the product is not computed in 32 bits.
    p.rgb.assign(size_t(w) * h * 3, shade);
    std::vector<uint8_t> out;
    EXPECT_TRUE(png ? objbridge::encodePng(p, &out) : objbridge::encodeJpeg(p, 90, &out));
    return out;
}

std::string md5sum(const std::string& path) {
    std::string cmd = "md5sum '" + path + "'";
    FILE* f = popen(cmd.c_str(), "r");
    char buf[64] = {};
    // A limit of 33 reads at most 32 characters, the hex digest alone. The file name md5sum prints
    // after it stays out, so the sums of two paths can be compared.
    if (!f || !fgets(buf, 33, f)) return "";
    pclose(f);
    return buf;
}

// The src attributes of the img elements, in order.
std::vector<std::string> sources(const std::string& html) {
    std::vector<std::string> r;
    for (size_t at = html.find("<img"); at != std::string::npos; at = html.find("<img", at + 1)) {
        // The pattern is six characters long with its leading space, so the value starts at s + 6.
        // In <img src="r0.jpg" s is 4 and e is 16, which leaves 16 - 4 - 6 = 6 characters. Escapes
        // in the value are kept as written.
        size_t s = html.find(" src=\"", at);
        size_t e = html.find('"', s + 6);
        r.push_back(html.substr(s + 6, e - s - 6));
    }
    return r;
}

TEST(Pictures, EachPictureIsWrittenOnceInTheOutputFolder) {
    const std::string d = freshDir("once");
    const auto jpeg = picture(false, 8, 6, 200), png = picture(true, 5, 5, 30);
    writeFile(d + "/a.jpg", jpeg);
    writeFile(d + "/b copy#1.jpg", jpeg);  // the same picture under another name
    writeFile(d + "/c.png", png);
    // Picture sizes are given at 15 units to the pixel, so 600 by 450 has to appear as width 40
    // and height 30.
    const std::string doc = "picture 600 450 " + d + "/a.jpg\n" + "picture 600 450 " + d + "/b copy#1.jpg\n" +
                            "picture 300 300 " + d + "/c.png\n" + "picture 300 300 " + d + "/c.png\n";
    auto r = runDoc(doc, {}, {}, true, d + "/out/r.htm");
    ASSERT_TRUE(r.ok) << r.error;
    auto src = sources(r.out);
    ASSERT_EQ(src.size(), 4u) << r.out;
    // The two JPEG lines name different files with equal bytes, so an equal src shows that the
    // content decides, not the path.
    EXPECT_EQ(src[0], src[1]);
    EXPECT_EQ(src[2], src[3]);
    EXPECT_NE(src[0], src[2]);
    // Exactly the files the document refers to, in the output folder.
    EXPECT_EQ(filesIn(d + "/out"), (std::set<std::string>{src[0], src[2]})) << r.out;
    // A JPEG target copies a JPEG through; a PNG becomes a JPEG.
    EXPECT_EQ(md5sum(d + "/out/" + src[0]), md5sum(d + "/a.jpg"));
    // The first bytes are read because a .jpg name alone would not prove that the PNG was
    // converted; JPEG data starts with FF D8 FF.
    std::ifstream conv(d + "/out/" + src[2], std::ios::binary);
    char magic[3] = {};
    conv.read(magic, 3);
    EXPECT_EQ(std::string(magic, 3), "\xFF\xD8\xFF");
    EXPECT_TRUE(has(r.out, "height=\"30\" width=\"40\" alt=\"image\" title=\"\">")) << r.out;
}

TEST(Pictures, PngTargetAndTheLinkOfAnUnopenablePath) {
    const std::string d = freshDir("png");
    writeFile(d + "/a.jpg", picture(false, 4, 4, 90));
    const std::string doc = "picture 150 150 " + d + "/a.jpg\npicture 150 300 " + d + "/no \"such\" <file>.png\n";
    // Format 2 asks for PNG files, so the JPEG input has to be re-encoded. The second picture's
    // file is never created, which makes the converter link to its path.
    auto r = runDoc(doc, [](tag_RQXSAOpenStreamOptions* o) { o->nPictureFormat = 2; }, {}, true, d + "/out/r.htm");
    ASSERT_TRUE(r.ok) << r.error;
    auto src = sources(r.out);
    ASSERT_EQ(src.size(), 2u) << r.out;
    std::ifstream conv(d + "/out/" + src[0], std::ios::binary);
    char magic[4] = {};
    conv.read(magic, 4);
    // The hex escape ends at P, which is not a hex digit, so the literal is the byte 0x89 followed
    // by the letters PNG.
    EXPECT_EQ(std::string(magic, 4), "\x89PNG");
    // Linked directly, its path escaped as an attribute value.
    EXPECT_EQ(src[1], d + "/no &#34;such&#34; &#60;file&#62;.png") << r.out;
    EXPECT_TRUE(has(r.out, "height=\"20\" width=\"10\" alt=\"image\" title=\"\">\n")) << r.out;
    // The one file is the converted a.jpg; a linked picture adds nothing to the folder.
    EXPECT_EQ(filesIn(d + "/out").size(), 1u);
}

struct PlaceholderCase {
    int w, h;
    const char* align;  // para alignment line, or nullptr
    const char* markup;  // nullptr: nothing written
};

TEST(Pictures, Placeholders) {
    // At 15 units to the pixel, a width of 10 or a height of 14 comes to no whole pixel, and then
    // no element is written, however large the other side is. An aligned paragraph adds align and
    // spacing, and "justify" turns into "left".
    const PlaceholderCase cases[] = {
        {600, 450, nullptr, "<img src=\"\" height=\"30\" width=\"40\" alt=\"image\" title=\"\">"},
        {10, 2000, nullptr, nullptr},
        {2000, 14, nullptr, nullptr},
        {600, 450, "center", "<img src=\"\" height=\"30\" width=\"40\" align=\"center\" hspace=\"10\" vspace=\"10\" "
                              "alt=\"image\" title=\"\">"},
        {600, 450, "justify", "<img src=\"\" height=\"30\" width=\"40\" align=\"left\" hspace=\"10\" vspace=\"10\" "
                               "alt=\"image\" title=\"\">"},
    };
    const std::string d = freshDir("placeholders");
    for (const auto& c : cases) {
        std::string doc = c.align ? std::string("para ") + c.align + "\n" : "";
        doc += "picture " + std::to_string(c.w) + " " + std::to_string(c.h) + " " + d + "/none.png\n";
        // The file does not exist here either, but with placeholders on the src stays empty
        // instead of linking to the path.
        auto r = runDoc(doc, {}, [](tag_TPZAPIServices* g) { g->bPicturePlaceholders = 1; }, true, d + "/out/r.htm");
        ASSERT_TRUE(r.ok) << r.error;
        if (c.markup)
            EXPECT_TRUE(has(r.out, c.markup)) << c.w << "x" << c.h << "\n" << r.out;
        else
            EXPECT_FALSE(has(r.out, "<img")) << c.w << "x" << c.h << "\n" << r.out;
    }
}

// Vector pictures go through the helper program ("java" on PATH) when the
// vector mode asks for rasterizing; mode 5 keeps the applet's text form.
class VectorPictures : public testing::Test {
protected:
    // Read when the fixture is constructed, before SetUp changes PATH. An unset PATH is kept as an
    // empty string, since a std::string cannot be built from a null pointer.
    std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
    // The folder goes in front so that its "java" is found before an installed one; the old
    // entries stay behind it for other commands.
    void SetUp() override { setenv("PATH", (std::string(FAKE_JAVA_DIR) + ":" + oldPath).c_str(), 1); }
    // The environment belongs to the whole process, so both variables are put back here, which
    // also happens when an ASSERT ends a test early. Otherwise the failure switch would reach
    // later tests.
    void TearDown() override {
        setenv("PATH", oldPath.c_str(), 1);
        unsetenv("FAKE_PIXELPRESS_FAIL");
    }
    // A stream the host classes as a vector picture (an EMF header start).
    static void writeVector(const std::string& path) { writeFile(path, {1, 0, 0, 0, 'v', 'e', 'c', 't', 'o', 'r'}); }
};

TEST_F(VectorPictures, RasterizedIntoOneJpegAndTemporaryFilesRemoved) {
    const std::string d = freshDir("vector");
    writeVector(d + "/v.emf");
    auto r = runDoc("picture 900 600 " + d + "/v.emf\n", {}, {}, true, d + "/out/r.htm");
    ASSERT_TRUE(r.ok) << r.error;
    auto src = sources(r.out);
    ASSERT_EQ(src.size(), 1u) << r.out;
    EXPECT_EQ(filesIn(d + "/out"), std::set<std::string>{src[0]});
    objbridge::RgbPicture p;
    std::ifstream in(d + "/out/" + src[0], std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(objbridge::decodeJpeg(bytes.data(), bytes.size(), &p));
    // The raster takes the size of the picture on the page: 900 / 15 = 60 and 600 / 15 = 40.
    EXPECT_EQ(p.width, 60u);
    EXPECT_EQ(p.height, 40u);
}

TEST_F(VectorPictures, FailingHelperDropsThePictureAndLeavesNoFile) {
    const std::string d = freshDir("vector-fail");
    writeVector(d + "/v.emf");
    // Set in this process, the variable is inherited by the helper started from it.
    setenv("FAKE_PIXELPRESS_FAIL", "1", 1);
    // Text on both sides of the picture shows that a failed helper costs the picture alone and the
    // conversion goes on after it.
    auto r = runDoc("text before\npicture 900 600 " + d + "/v.emf\ntext after\n", {}, {}, true, d + "/out/r.htm");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_FALSE(has(r.out, "<img")) << r.out;
    EXPECT_TRUE(has(r.out, "after"));
    EXPECT_TRUE(filesIn(d + "/out").empty());
}

TEST_F(VectorPictures, AppletModeRefersToTheTextFile) {
    const std::string d = freshDir("applet");
    writeVector(d + "/v.emf");
    auto r = runDoc("picture 900 600 " + d + "/v.emf\n", [](tag_RQXSAOpenStreamOptions* o) { o->nVectorMode = 5; }, {},
                    true, d + "/out/r.htm");
    ASSERT_TRUE(r.ok) << r.error;
    auto files = filesIn(d + "/out");
    // This has to stop the test, because the next line dereferences begin(), which an empty set
    // does not allow.
    ASSERT_EQ(files.size(), 1u);
    const std::string name = *files.begin();
    EXPECT_EQ(name.substr(name.size() - 4), ".txt");
    EXPECT_TRUE(has(r.out, "\n<applet code=\"strokeView\" archive=\"strokeview.jar\" height=40 width=60>\n"
                           "<param name=\"PictFile\" value=\"" + name + "\" />\n</applet>\n"))
        << r.out;
}

struct NameCase {
    const char* output;
    int counter;
    const char* name;
};

TEST(PictureNames, BesideTheOutputFileWithTheCounter) {
    const std::string d = freshDir("names");
    // The stem is cut so that it and the counter fit in eight characters: with 3 seven letters
    // remain, with 12 only six. It also ends at the first dot, so x.y.htm gives x0, and an
    // upper-case output name gets an upper-case extension.
    const NameCase cases[] = {
        {"/out/r.htm", 0, "/out/r0.jpg"},
        {"/out/REPORT.HTM", 0, "/out/REPORT0.JPG"},
        {"/out/abcdefghijkl.htm", 3, "/out/abcdefg3.jpg"},
        {"/out/abcdefghijkl.htm", 12, "/out/abcdef12.jpg"},
        {"/out/x.y.htm", 0, "/out/x0.jpg"},
    };
    for (const auto& c : cases) {
        webloomtest::Fixture f;
        std::string out = d + c.output;
        f.state.pszOutputPath = out.data();
        ASSERT_TRUE(f.open());
        // Set after open(), since the context does not exist before.
        f.ctx->nPicCounter = c.counter;
        char name[4096] = {};
        HTMLGetPicName(f.ctx, name, sizeof name);
        EXPECT_EQ(std::string(name), d + c.name) << c.output;
        EXPECT_EQ(f.ctx->nPicCounter, c.counter + 1);
    }
    // A taken name is skipped.
    webloomtest::Fixture f;
    std::string out = d + "/out/r.htm";
    // For this output path, counter 0 gives r0.jpg, as the first case above shows. A file of that
    // name, whatever it holds, moves the choice on to r1.jpg.
    writeFile(d + "/out/r0.jpg", {1});
    f.state.pszOutputPath = out.data();
    ASSERT_TRUE(f.open());
    char name[4096] = {};
    HTMLGetPicName(f.ctx, name, sizeof name);
    EXPECT_EQ(std::string(name), d + "/out/r1.jpg");
}

TEST(PictureNames, TemporaryNamesAndThePictureFolder) {
    webloomtest::Fixture f;
    std::string dir = webloomtest::scratch("pictures") + "/temp", stem = "tmp";
    f.options.pszOutputDir = dir.data();
    f.options.pszStem = stem.data();
    ASSERT_TRUE(f.open());
    EXPECT_EQ(GetPicFilePath(f.ctx), dir + "/");
    char name[4096] = {};
    ASSERT_EQ(GetTempPicFileName(f.ctx, name, 1), 1);
    EXPECT_EQ(std::string(name), dir + "/tmp0.jpg");
    // Both kinds draw on the same counter, so the text file gets number 1 after the JPEG took 0.
    ASSERT_EQ(GetTempPicFileName(f.ctx, name, 0), 1);
    EXPECT_EQ(std::string(name), dir + "/tmp1.txt");
    std::string picDir = "pics:";
    // A picture folder takes precedence over the output folder and comes back as it stands, with
    // no slash added. It is set after open(), so the test also relies on the options being read at
    // the time of the call.
    f.options.pszPicDir = picDir.data();
    EXPECT_EQ(GetPicFilePath(f.ctx), "pics:");
}

TEST(PictureTable, BucketsAndDuplicates) {
    uint8_t zeroFirst[16] = {0, 1, 2, 3};
    EXPECT_EQ(htmDigestBucket(zeroFirst), 261u);
    // The hash takes no length and stops at the terminating zero. Starting from 5381 and
    // multiplying by 33 for each letter gives 193485963, which falls in bucket 139 of 512.
    const uint8_t key[] = "abc";  // djb2 193485963
    EXPECT_EQ(hash(key, 512), 193485963u % 512);
    webloomtest::Fixture f;
    ASSERT_TRUE(f.open());
    // The entry comes from the services' allocator because the context frees what its table holds.
    // e2 can live on the stack, as its insertion is refused and the table never takes it.
    auto* e = static_cast<HtmPicEntry*>(f.g->fpCalloc(&f.g->pHeapCtx, 1, sizeof(HtmPicEntry)));
    HtmPicEntry e2{};
    uint8_t other[16] = {0, 9};  // same bucket, another digest
    EXPECT_EQ(insert_pic_hash_table(f.ctx, zeroFirst, e), 0);
    EXPECT_EQ(insert_pic_hash_table(f.ctx, zeroFirst, &e2), 1);
    EXPECT_EQ(lookup_pic_hash_table(f.ctx, zeroFirst), e);
    EXPECT_EQ(lookup_pic_hash_table(f.ctx, other), nullptr);
    // The context frees e when it closes.
}

}  // namespace

namespace {

// A host of its own for drawing objects, which DOC cannot express: code 29
// hands out a stream object over PNG bytes, codes 19 and 20 name files in a
// folder.
struct DrawingHost {
    std::string dir, out, path;
    std::vector<uint8_t> png;
    gfhost::Host* host = nullptr;
    bool refuse = false;
    int answered29 = 0;
    // Static, because a release function receives only the stream object and has no way back to a
    // DrawingHost.
    static inline int releases = 0;
    static inline void (*hostRelease)(_GFTPIOobj*) = nullptr;
    // Counts the call, then passes it on to the stream's own release function, so the object is
    // still freed.
    static void countRelease(_GFTPIOobj* s) {
        ++releases;
        hostRelease(s);
    }
    // The converter hands back as self the pointer given to fpInitCnv. Returning 1 means the
    // request was answered and 0 that it was refused, which is also the reply to unknown codes.
    static int cb(void* self, uint32_t code, void* buffer, uint64_t length) {
        auto* h = static_cast<DrawingHost*>(self);
        switch (code) {
        case cbWrite: h->out.append(static_cast<const char*>(buffer), size_t(length)); return 1;
        case cbGetDrawingObj: {
            ++h->answered29;
            if (h->refuse) return 0;
            auto* pic = static_cast<tag_RQT_PictureInfo*>(buffer);
            _GFTPIOobj* s = h->host->memoryStream(h->png.data(), h->png.size());
            // The original function has to be saved before it is replaced; the other way round
            // countRelease would call itself without end.
            hostRelease = s->qnReleaseFunc;
            s->qnReleaseFunc = countRelease;
            pic->pSource = s;
            pic->nWidth = 300;
            pic->nHeight = 150;
            return 1;
        }
        case cbGetExtIOInfo: snprintf(static_cast<CnvExtIOInfo*>(buffer)->pszName, 4096, "drawing.png"); return 1;
        case cbGetExtIORecord: {
            auto* r = static_cast<CnvExtIORecord*>(buffer);
            // Kept in a member because the record receives a pointer to the text, which must stay
            // valid after this call returns.
            h->path = h->dir + "/" + r->pszName;
            r->pRecord->pszPath = h->path.data();
            return 1;
        }
        default: return 0;
        }
    }
};

TEST(DrawingObjects, StreamObjectThroughTheEntryPoints) {
    gfhost::HostOptions ho;
    ho.pluginDir = webloomtest::pluginDir();
    gfhost::Host host(ho);
    gfhost::Library lib;
    std::string err;
    ASSERT_TRUE(lib.open(host.libraryPath("webloom"), &err)) << err;
    auto get = reinterpret_cast<GetClpbrdCnvInterfaceFunc>(lib.symbol("GetClpbrdCnvInterface"));
    ASSERT_NE(get, nullptr);
    ClpbrdCnvInterface cnv{};
    get(&cnv);
    const CnvTokenHandler handler = cnv.afpTokenHandlers[setDrawingObjTokenID];
    ASSERT_NE(handler, nullptr);

    const std::string d = freshDir("drawing");
    DrawingHost dh;
    dh.dir = d + "/out";
    dh.png = picture(true, 3, 2, 120);
    dh.host = &host;
    CnvStreamState state{};
    state.nTextEnd = CNV_TEXT_END_OF_RUN;
    std::string outPath = d + "/out/r.htm";
    state.pszOutputPath = outPath.data();
    tag_RQXSAOpenStreamOptions o;
    rqDefaultStreamOptions(&o);
    o.nPictureFormat = 2;
    o.pszOutputDir = dh.dir.data();
    void* ctx = cnv.fpInitCnv(&dh, DrawingHost::cb, nullptr, &state, host.genServices(), 0, &o, 0);
    ASSERT_NE(ctx, nullptr);
    ASSERT_TRUE(cnv.fpInitChunk(ctx, 0, 0, 12, 0, 0, 0));
    // The second byte is the length of the whole token, nine bytes, and the handler returns that
    // number when it succeeds.
    const uint8_t token[] = {setDrawingObjTokenID, 9, 0, 0, 0, 0, 0, 0, 0};
    // The counter is shared by all instances, so it is cleared just before the call being
    // measured.
    DrawingHost::releases = 0;
    EXPECT_EQ(handler(ctx, token), 9u);
    EXPECT_EQ(DrawingHost::releases, 1);  // the converter releases the stream object
    EXPECT_TRUE(has(dh.out, "<img src=\"drawing.png\" height=\"10\" width=\"20\">")) << dh.out;
    std::ifstream in(dh.path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, dh.png);  // a PNG target copies a PNG through
    // A refused request fails the handler.
    dh.refuse = true;
    EXPECT_EQ(handler(ctx, token), CNV_TOKEN_FAILED);
    // The chunk and then the context are closed in the reverse order of opening, also after a
    // failed token.
    cnv.fpDoneChunk(ctx);
    cnv.fpDoneCnv(ctx, 0);
}

TEST(DrawingObjects, ConverterHostRefusesThemAndNamesTheLine) {
    auto r = runDoc("text a\nraw 2E 09 00 00 00 00 00 00 00\n");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.line, 2);
}

}  // namespace
