// Custom document information: the configuration file's names and types
// looked up in the information dictionary of documents built in code.
#include "pdf/file/custom_meta.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "pdf/context.h"
#include "pdf/testing/pdf_builder.h"
#include "pdf/testing/reader_session.h"
#include "platform/testing/scratch_dir.h"

namespace {

// Builds a one-page document whose /Info refers to object 5, so the entries are filled from a
// loaded object and not from strInfoDict.
std::string InfoPdf(const std::string& info) {
    pdftest::PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] >>");
    b.Obj(3, "<< /Type /Page /Parent 2 0 R >>");
    b.Obj(5, info);
    b.ClassicXref("/Root 1 0 R /Info 5 0 R");
    return b.Bytes();
}

// A data folder holding leafmeta.ini, removed with the scope.
struct DataDir {
    // Declared before path, which is initialised from it.
    docsuite::testing::ScratchDir dir{"leafmeta"};
    std::string path = dir.path();
    explicit DataDir(const char* ini) {
        // A null ini writes no file, which is how the -3 result is provoked; an empty string still
        // creates an empty file.
        if (ini != nullptr) std::ofstream(path + "/leafmeta.ini", std::ios::binary) << ini;
    }
};

// Puts a zero byte before each ASCII character and two at the end: "AB" becomes 00 41 00 42 00 00.
std::string Utf16(const char* ascii) {
    std::string s;
    for (const char* p = ascii; *p; ++p) s += std::string(1, '\0') + *p;
    return s + std::string(2, '\0');
}

// Reads byte pairs up to and including the zero pair, so the result compares directly with Utf16.
// It must not be given a value kept as written, which ends in a single zero byte.
std::string TextOf(const PDFMetaEntry& e) {
    std::string s;
    for (const char* p = e.value.pText;; p += 2) {
        s += std::string(p, 2);
        if (p[0] == 0 && p[1] == 0) break;
    }
    return s;
}

// The total of 4 matches the four name and type pairs; "Missing" is the one that the dictionary
// lacks.
const char kIni[] =
    "; custom keys\n<TOTAL> 4\n<META>\nDepartment STRING\nPages INT4\nMissing UNICODE\nReviewed BOOL\n</META>\n";
// Mixes the value forms: escaped parentheses, a name, a number, a hex string with a UTF-16 byte
// order mark, and a nested dictionary.
const char kInfo[] =
    "<< /Title (Report) /Creator (TeX) /Trapped /False /Department (Sales \\(north\\)) /Pages 12 "
    "/Reviewed (yes) /Extra (more) /Note <FEFF00410042> /Count 7 /Sub << /Inner (no) >> >>";

struct Opened {
    DataDir dir;
    pdftest::ReaderSession s;
    PDFContext* ctx;
    PDFMetaRecord meta{};
    Opened(const char* ini, const std::string& info, bool all) : dir(ini), s(InfoPdf(info)) {
        ctx = static_cast<PDFContext*>(s.handle);
        if (ctx == nullptr) return;
        // The context exists only once the session has opened the document, so the data folder and
        // the host's flag are set here, before the test asks for the record.
        snprintf(ctx->szDataDir, sizeof ctx->szDataDir, "%s/", dir.path.c_str());
        ctx->pGenServices->bAllDocumentInfo = all;
    }
    // The record is freed in the destructor body, which runs before the members are destroyed, so
    // the session and its context still exist.
    ~Opened() {
        if (ctx != nullptr) PDFFreeCustomizedMeta(ctx, &meta);
    }
};

TEST(CustomMeta, ConfiguredKeysAndTheirTypes) {
    Opened o(kIni, kInfo, false);
    ASSERT_NE(o.ctx, nullptr);
    ASSERT_EQ(CPDFProcCustomizedMeta(o.ctx, &o.meta), 1);
    ASSERT_EQ(o.meta.nCount, PDF_META_CUSTOM + 4);
    for (int i = 0; i < PDF_META_FIRST; ++i) {
        EXPECT_EQ(o.meta.pEntries[i].pszName, nullptr) << i;
        EXPECT_EQ(o.meta.pEntries[i].nState, 0u) << i;
    }
    struct Want {
        const char* name;
        uint32_t type, state;
        std::string text;  // UTF-16BE with its terminator; empty for none
        int64_t number;
    } want[] = {
        {"Creator", PDF_META_TEXT, 2, Utf16("TeX"), 0},
        {"Trapped", PDF_META_TEXT, 2, "/False" + std::string(1, '\0'), 0},
        {"Department", PDF_META_TEXT, 2, Utf16("Sales (north)"), 0},
        {"Pages", PDF_META_INT4, 1, "", 12},
        {"Missing", PDF_META_ABSENT, 0, "", 0},
        {"Reviewed", PDF_META_BOOL, 1, Utf16("yes"), 0},
    };
    // The six expected entries sit at 43 to 48: the two fixed names, then the four configured
    // ones.
    for (int i = 0; i < 6; ++i) {
        const PDFMetaEntry& e = o.meta.pEntries[PDF_META_FIRST + i];
        const Want& w = want[i];
        ASSERT_NE(e.pszName, nullptr) << i;
        EXPECT_STREQ(e.pszName, w.name);
        EXPECT_EQ(e.nType, w.type) << w.name;
        EXPECT_EQ(e.nState, w.state) << w.name;
        if (w.type == PDF_META_INT4) {
            EXPECT_EQ(e.value.nNumber, w.number) << w.name;
        } else if (w.text == "/False" + std::string(1, '\0')) {
            EXPECT_STREQ(e.value.pText, "/False");  // a name is kept as written
        } else if (!w.text.empty()) {
            EXPECT_EQ(TextOf(e), w.text) << w.name;
        }
    }
}

TEST(CustomMeta, EveryFurtherKeyWhenTheHostAsks) {
    Opened o(kIni, kInfo, true);
    ASSERT_NE(o.ctx, nullptr);
    ASSERT_EQ(CPDFProcCustomizedMeta(o.ctx, &o.meta), 1);
    // Extra and Note follow; Title is standard, Count is no string and the
    // inner dictionary's key is not the information dictionary's.
    ASSERT_EQ(o.meta.nCount, PDF_META_CUSTOM + 4 + 2);
    // Appended entries follow the 49 configured ones in dictionary order, so Extra is at 49 and
    // Note at 50.
    const PDFMetaEntry& extra = o.meta.pEntries[PDF_META_CUSTOM + 4];
    const PDFMetaEntry& note = o.meta.pEntries[PDF_META_CUSTOM + 5];
    EXPECT_STREQ(extra.pszName, "Extra");
    EXPECT_EQ(TextOf(extra), Utf16("more"));
    EXPECT_STREQ(note.pszName, "Note");
    // The leading FEFF is the byte order mark and is not part of the text; 0041 and 0042 remain.
    EXPECT_EQ(TextOf(note), Utf16("AB"));
    EXPECT_EQ(note.nType, PDF_META_TEXT);
    EXPECT_EQ(note.nState, 2u);
}

TEST(CustomMeta, ConfigurationFormsAndLimits) {
    struct Case {
        const char* ini;  // null: no file
        int result;
        int32_t count;
    } cases[] = {
        {nullptr, -3, 0},
        {"", 1, PDF_META_CUSTOM},
        // Without a total there is no room for custom names.
        {"<META> Department STRING </META>", 1, PDF_META_CUSTOM},
        {"<TOTAL> -5 <META> Department STRING </META>", 1, PDF_META_CUSTOM},
        {"<TOTAL> 99999999999 <META> Department </META>", 1, PDF_META_CUSTOM + PDF_META_FILE_MAX / 2},
        // More names than the total: the total holds.
        {"<TOTAL> 1 <META> Department STRING Pages INT4 </META>", 1, PDF_META_CUSTOM + 1},
    };
    // Each case opens its own document and folder, so no record or configuration carries over. The
    // huge total ends at 45 + 2048 = 2093 entries.
    for (const Case& c : cases) {
        Opened o(c.ini, kInfo, false);
        ASSERT_NE(o.ctx, nullptr);
        EXPECT_EQ(CPDFProcCustomizedMeta(o.ctx, &o.meta), c.result) << (c.ini ? c.ini : "no file");
        EXPECT_EQ(o.meta.nCount, c.count) << (c.ini ? c.ini : "no file");
    }
    // A document without information: every looked-up entry is absent.
    Opened none("<TOTAL> 1 <META> Department STRING </META>", "<< >>", false);
    // The text "<< >>" is not empty, so these entries become absent through a failed lookup and
    // not through the check for missing information.
    ASSERT_NE(none.ctx, nullptr);
    ASSERT_EQ(CPDFProcCustomizedMeta(none.ctx, &none.meta), 1);
    for (int i = PDF_META_FIRST; i < none.meta.nCount; ++i) EXPECT_EQ(none.meta.pEntries[i].nType, PDF_META_ABSENT);
}

}  // namespace
