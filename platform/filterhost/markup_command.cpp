// filterhost markup: a DOC file through the HTML or XML converter.
#include "platform/filterhost/markup_command.h"
#include "platform/filterhost/command_line.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/filterhost/converter_host.h"
#include "platform/filterhost/output_file.h"

namespace filterhost {

namespace {

// A line of 0 or less means that the failure belongs to no line of the document, and the number is
// left out.
int fail(const std::string& doc, int line, const std::string& why) {
    if (line > 0)
        fprintf(stderr, "filterhost: %s:%d: %s\n", doc.c_str(), line, why.c_str());
    else
        fprintf(stderr, "filterhost: %s: %s\n", doc.c_str(), why.c_str());
    return 1;
}

std::string withExtension(const std::string& path, const char* ext) {
    size_t slash = path.rfind('/');
    size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a folder: "out.d/page" becomes "out.d/page.css",
    // while "out/page.html" becomes "out/page.css".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + ext;
    return path.substr(0, dot) + ext;
}

std::string baseName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The u32 fields of the options record that --option may set, by name.
struct OptionField {
    const char* name;
    size_t offset;
};
// Takes both the name and the offset from the member itself, so the two cannot drift apart.
#define FIELD(f) {#f, offsetof(tag_RQXSAOpenStreamOptions, f)}
// Values are stored through these offsets as four raw bytes, so only 32-bit members may be listed;
// a pointer or a narrower field would be corrupted.
const OptionField kOptionFields[] = {
    FIELD(bNoColours),       FIELD(bNoFontMarkup),     FIELD(bFontFace),         FIELD(bFillEmptyCells),
    FIELD(nPictureFormat),   FIELD(nVectorMode),       FIELD(nRasterWidth),      FIELD(nRasterHeight),
    FIELD(bKeepTabText),     FIELD(bEmailLinks),       FIELD(nSplitValue),       FIELD(bSplitOutput),
    FIELD(nMode),            FIELD(bFontSizeTable),    FIELD(nTableBorderMode),  FIELD(nTableBorderWidth),
    FIELD(bRelativeFontSizes), FIELD(nDriverFlags),    FIELD(nStyleSheetKind),   FIELD(nEmptyParaMode),
    FIELD(nPageElementMode), FIELD(nStyleMapCount),    FIELD(nPictureConversion304), FIELD(bNoteAreas),
    FIELD(nDocCharSet),      FIELD(bDocCharSet),       FIELD(nOutputEncoding),   FIELD(bOutputEncoding),
    FIELD(bDocTypeDecl),     FIELD(nConfigBits),
};
#undef FIELD

const OptionField* findField(const std::string& name) {
    for (const OptionField& f : kOptionFields)
        if (name == f.name) return &f;
    return nullptr;
}

std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    // "page.html" gives ".", "/page.html" gives "/" and "out/page.html" gives "out".
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

// Stops at the first bad word with a message in error. The options record may be partly filled by
// then, so callers must not use it after false.
bool parseMarkupArgs(const std::vector<std::string>& args, MarkupOptions* o, std::string* error) {
    std::vector<std::string> pos;
    bool endOfOptions = false;
    for (size_t i = 0; i < args.size(); ++i) {
        if (takeEndOfOptions(args[i], &endOfOptions, &pos)) continue;
        const std::string& a = args[i];
        // Moves i on to the value. The reference a was bound before that, so it still names the
        // option in the message.
        auto value = [&](std::string* out) {
            if (i + 1 >= args.size()) {
                *error = a + " needs a value";
                return false;
            }
            *out = args[++i];
            return true;
        };
        std::string v;
        if (a == "--css") {
            if (!value(&v)) return false;
            if (v != "none" && v != "inline" && v != "external") {
                *error = "--css takes none, inline or external";
                return false;
            }
            o->css = v;
        } else if (a == "--attributes") {
            o->attributes = true;
        } else if (a == "--encoding") {
            if (!value(&v)) return false;
            char* end = nullptr;
            long n = strtol(v.c_str(), &end, 10);
            if (v.empty() || *end || n < 0 || n > 1000) {
                *error = "--encoding takes a character-set number";
                return false;
            }
            o->encoding = uint32_t(n);
        } else if (a == "--no-options") {
            o->noOptions = true;
        } else if (a == "--highlight") {
            if (!value(&v)) return false;
            o->highlight.push_back(v);
        } else if (a == "--revisions") {
            o->revisions = true;
        } else if (a == "--tokens") {
            if (!value(&o->tokensFile)) return false;
        } else if (a == "--option") {
            if (!value(&v)) return false;
            size_t eq = v.find('=');
            char* end = nullptr;
            // Base 0 accepts hexadecimal and octal as well: "nRasterWidth=0x10" stores 16.
            unsigned long n = eq == std::string::npos ? 0 : strtoul(v.c_str() + eq + 1, &end, 0);
            // The missing "=" is tested first because end is still null in that case and must not
            // be read. The size test refuses "FIELD=", which would otherwise pass as 0.
            if (eq == std::string::npos || !findField(v.substr(0, eq)) || eq + 1 >= v.size() || *end || n > 0xFFFFFFFFul) {
                *error = "--option takes FIELD=N with a u32 field of the options record";
                return false;
            }
            o->fields.emplace_back(v.substr(0, eq), uint32_t(n));
        } else if (a.size() > 1 && a[0] == '-') {
            *error = "unknown option " + a;
            return false;
        } else {
            pos.push_back(a);
        }
    }
    if (pos.size() != 3 || (pos[0] != "html" && pos[0] != "xml")) {
        *error = "markup needs html or xml, then DOC and OUT";
        return false;
    }
    o->kind = pos[0];
    o->doc = pos[1];
    o->out = pos[2];
    return true;
}

// The options of one conversion: the record's defaults and what the command
// line asks for. Strings point into `keep`, which outlives the conversion.
void buildStreamOptions(const MarkupOptions& o, tag_RQXSAOpenStreamOptions* r, std::vector<std::string>* keep) {
    // Fills the whole record, so it has to come before any setting. The --option fields are
    // applied last and win over what --css or --attributes chose.
    rqDefaultStreamOptions(r);
    // The record keeps raw pointers into these strings. Short strings hold their text inside the
    // string object, so a growing vector would move it and leave the pointers dangling. At most
    // three entries are added here and one more in runMarkup, well below eight.
    keep->reserve(8);
    keep->push_back(folderOf(o.out));
    r->pszOutputDir = keep->back().data();
    r->bOutputEncoding = 1;
    r->nOutputEncoding = o.encoding;
    bool xml = o.kind == "xml";
    if (o.css == "inline") r->nStyleSheetKind = 1;
    if (o.css == "external") {
        // An external sheet has a different kind number for each output: 3 for XML, 2 for HTML.
        r->nStyleSheetKind = xml ? 3 : 2;
        keep->push_back(withExtension(o.out, ".css"));
        r->pszCssPath = r->pszStyleSheetPath = keep->back().data();
        // The link is the bare file name, because the sheet lies in the same folder as the page:
        // for "out/page.html" the path is "out/page.css" and the link "page.css".
        keep->push_back(baseName(keep->back()));
        r->pszCssLink = r->pszStyleSheetLink = keep->back().data();
    }
    if (o.attributes) {
        r->bDocTypeDecl = 1;
        r->nMode = 0;
    }
    for (const auto& [name, value] : o.fields) {
        uint32_t v = value;
        // The lookup cannot return null here, as parseMarkupArgs accepts only names found in the
        // same table. memcpy writes the field without regard to its declared type.
        memcpy(reinterpret_cast<uint8_t*>(r) + findField(name)->offset, &v, sizeof v);
    }
}

// Parses the document, sets up the host's services table, converts in memory and only then puts
// the finished files under their names. Once conversion has been set up, failures are collected in
// status instead of returning, so that the cleanup at the end always runs for them.
int runMarkup(gfhost::Host& host, const MarkupOptions& o) {
    std::ifstream in(o.doc, std::ios::binary);
    if (!in) return fail(o.doc, 0, "cannot open file");
    std::stringstream ss;
    ss << in.rdbuf();
    DocModel doc;
    int line = 0;
    std::string err;
    // The parser sets the line number, which lets the message point into the document.
    if (!parseDoc(ss.str(), &doc, &line, &err)) return fail(o.doc, line, err);
    protectInput(o.doc);
    // Refused before anything is written beside it.
    if (isProtectedInput(o.out, &err)) return fail(o.doc, 0, err);
    if (!o.tokensFile.empty()) {
        // The token file is written before the conversion starts, so it is there to look at even
        // when the conversion fails.
        std::string bytes = serializeChunks(doc.chunks);
        if (!writeOutputFile(o.tokensFile, bytes.data(), bytes.size(), &err)) return fail(o.doc, 0, err);
    }
    tag_TPZAPIServices* g = host.genServices();
    // Conversions target the output encoding when it is a character set.
    if (o.encoding >= 1 && o.encoding <= 94) g->nOutCharSet = o.encoding;

    // Search terms and revision marks live in the services table, as the
    // export driver's configuration puts them there.
    SearchTermRecord terms{};
    std::vector<char*> termTexts;
    if (!o.highlight.empty()) {
        for (const std::string& t : o.highlight) {
            // Allocated with the services' own allocator, because the converter may free a term
            // and put another in its place, and the loop at the end frees whatever is there then.
            // The extra byte holds the terminating zero.
            char* c = static_cast<char*>(g->fpMalloc(&g->pHeapCtx, int64_t(t.size()) + 1));
            if (!c) return fail(o.doc, 0, "out of memory");
            memcpy(c, t.c_str(), t.size() + 1);
            termTexts.push_back(c);
        }
        // Points into the vector's storage, so no term may be added after this line and the vector
        // must live until the terms are freed. Without --highlight the record stays zeroed and the
        // final loop has nothing to do.
        terms.ppTerms = termTexts.data();
        terms.nTerms = int32_t(termTexts.size());
        terms.nCharSet = 53;
        terms.pszHighlightStart = const_cast<char*>("<b class=\"hl\">");
        terms.pszHighlightEnd = const_cast<char*>("</b>");
        terms.bCaseSensitive = 1;
        g->pSearchTerms = &terms;
    }
    RevisionMarkRecord marks;
    rqDefaultRevisionMarks(&marks);
    if (o.revisions) {
        g->bRevisionMarks = 1;
        // The table now points to a local record, which is why the pointer is cleared before
        // returning.
        g->pRevisionMarks = &marks;
    }

    tag_RQXSAOpenStreamOptions options;
    std::vector<std::string> keep;
    buildStreamOptions(o, &options, &keep);
    // An external style sheet is written anew beside the page, under a
    // temporary name until the conversion is complete: each run replaces it.
    std::unique_ptr<OutputFile> sheet;
    if (options.pszCssPath) {
        // The sheet's name is derived from the output name and could match the input document, so
        // it gets the same check as the page.
        if (isProtectedInput(options.pszCssPath, &err)) return fail(o.doc, 0, err);
        sheet = std::make_unique<OutputFile>(options.pszCssPath);
        if (!sheet->create(&err)) return fail(o.doc, 0, err);
        // The converter writes to the temporary name, while the link in the page still carries the
        // final one.
        keep.push_back(sheet->tempPath());
        options.pszCssPath = options.pszStyleSheetPath = keep.back().data();
    }
    ConverterHost ch(host, doc, o.out);
    ch.setSourceFolder(folderOf(o.doc));
    ch.writeFilesWhole();
    int status = 0;
    // The converter writes the sheet and pictures through streams the host
    // never sees: a failed write shows in the host's count of them.
    const uint64_t writeFailures = gfhost::Host::fileWriteFailures();
    int writeErrno = 0;
    // Each step of this chain runs only when the ones before it succeeded, and the files are put
    // in place in the last branch alone. With --no-options the converter gets a null record, so
    // the --css, --attributes and --option settings do not reach it.
    if (!ch.loadPlugin(o.kind == "xml" ? "tagloom" : "webloom", &err)) {
        status = fail(o.doc, 0, err);
    } else if (!ch.convert(o.noOptions ? nullptr : &options, o.kind == "html", 0, &err, &line)) {
        status = fail(o.doc, line, err);
    } else if (gfhost::Host::fileWriteFailures(&writeErrno) != writeFailures) {
        // The conversion itself reported success here; without this branch a page could be put in
        // place whose sheet or pictures are cut short.
        status = fail(o.doc, 0, "cannot write the style sheet or a picture of " + o.out + ": " + systemError(writeErrno));
    } else {
        // The page and its sheet are both complete before either takes its name.
        OutputFile page(o.out);
        // The first failure ends the sequence. The page takes its name last, after the files of
        // the conversion and the sheet, so a new page does not appear before what it links to.
        if (!page.create(&err) || !page.write(ch.output().data(), ch.output().size(), &err) ||
            !ch.commitFiles(&err) || (sheet && !sheet->commit(&err)) || !page.commit(&err))
            status = fail(o.doc, 0, err);
    }
    // The converter may have replaced the terms in place.
    for (int32_t i = 0; i < terms.nTerms; ++i) g->fpFree(&g->pHeapCtx, terms.ppTerms[i]);
    // The table belongs to the host and outlives this call, while both records are locals; leaving
    // the pointers set would make them dangle.
    g->pSearchTerms = nullptr;
    g->pRevisionMarks = nullptr;
    g->bRevisionMarks = 0;
    return status;
}

}  // namespace filterhost
