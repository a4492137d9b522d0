/*
 * Builds the text around the XML output: the declaration, an optional style sheet instruction and
 * DOCTYPE, the root element and an element for the document kind. The opening text is stored in
 * the context, while the closing text goes straight to the current output. Both derive their tags
 * from nDocKind and nPageElementMode, so these must stay the same in between or the tags will not
 * match.
 */
#include "export/templates/frame.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "common/i18n.h"
#include "export/templates/output.h"

namespace outfitter {

namespace {

const char* kindText(uint32_t kind) { return kind == 2 ? "SS" : kind == 3 ? "PG" : "WP"; }

// Only kind 1 gets Page elements, so the closing text with a Page tag always names WP.
bool pageMode(ExportContext* c) { return c->nDocKind == 1 && c->StreamOptions.nPageElementMode == 3; }

}  // namespace

uint32_t xmlGenerateProlog(ExportContext* c) {
    const ExportOptions* o = c->pExportOptions;
    // Options count as the client's only when they are not the context's own record; otherwise no
    // style sheet or DOCTYPE is written.
    const bool client = o && o != c->pOwnOptions;
    const char* enc = nullptr;
    if (client && o->bOutputEncoding && o->nOutputEncoding >= 1 && o->nOutputEncoding <= 93)
        enc = rqCharSetName(o->nOutputEncoding);
    else if (c->pServices->nOutCharSet >= 1 && c->pServices->nOutCharSet <= 94)
        enc = rqCharSetName(c->pServices->nOutCharSet);
    std::string s = enc && *enc ? "<?xml version=\"1.0\" encoding=\"" + std::string(enc) + "\"?>\n"
                                : std::string("<?xml version=\"1.0\"?>\n");
    const char* kind = kindText(c->nDocKind);
    if (client && o->bNoStyleSheetPI == 0) {
        std::string ref;
        const char* type = nullptr;
        // The client's reference comes before the context's path. With output directory "/out",
        // "/out/css/a.css" becomes "css/a.css".
        const char* given = o->pszStyleSheetHref ? o->pszStyleSheetHref : c->pszStyleSheetPath;
        if (given) {
            ref = given;
            // A reference inside the output directory is written relative to it:
            // only a leading directory is cut, never one found further in.
            const char* dir = o->pszOutputDir;
            size_t n = dir ? strlen(dir) : 0;
            if (n && ref.compare(0, n, dir) == 0) {
                ref.erase(0, n);
                while (!ref.empty() && ref[0] == '/') ref.erase(0, 1);
            }
            type = o->nStyleSheetKind == 4 ? "xsl" : o->nStyleSheetKind == 3 ? "css" : nullptr;
        } else if (o->bKindStyleSheet && !c->StreamOptions.pszStyleSheetPath && o->nStyleSheetKind == 4) {
            ref = std::string(kind) + ".xsl";
            type = "xsl";
        } else if (c->StreamOptions.pszStyleSheetPath && o->nStyleSheetKind == 3) {
            // Only the file name is kept, so "/tmp/x/a.css" is referenced as "a.css".
            const char* p = c->StreamOptions.pszStyleSheetPath;
            const char* slash = strrchr(p, '/');
            ref = slash ? slash + 1 : p;
            type = "css";
        }
        // A style sheet kind other than 3 or 4 leaves type null, and no instruction is written.
        if (type) s += "<?xml-stylesheet href=\"" + ref + "\" type=\"text/" + type + "\"?>";
    }
    if (client && o->bDocType) {
        c->StreamOptions.bDocTypeDecl = 1;
        if (o->pszDtdPrefix)
            s += "<!DOCTYPE PelvanXMLExport SYSTEM \"" + std::string(o->pszDtdPrefix) + "Pelvan.dtd\">";
        else
            s += "\n<!DOCTYPE PelvanXMLExport SYSTEM \"Pelvan.dtd\">";
    }
    s += "\n<PelvanXMLExport><" + std::string(kind) + ">\n";
    if (pageMode(c)) s += "<Page id=\"page1\">\n";
    xFreeText(c, &c->pszXmlProlog);
    c->pszXmlProlog = xStrNDup(c, s.data(), s.size());
    if (!c->pszXmlProlog) return 0;
    c->nXmlProlog = uint32_t(s.size());
    return 1;
}

size_t xmlClosingText(ExportContext* c, char* buf, size_t cap) {
    int n = pageMode(c) ? snprintf(buf, cap, "\n</Page>\n</%s></PelvanXMLExport>", kindText(c->nDocKind))
                        : snprintf(buf, cap, "\n</%s></PelvanXMLExport>", kindText(c->nDocKind));
    // snprintf returns the length it wanted, so a cut text is reported as the cap - 1 bytes really
    // in buf; cap must be at least 1.
    return n < 0 ? 0 : std::min(size_t(n), cap - 1);
}

bool writeXmlClosing(ExportContext* c) {
    // The longest closing text, with the Page tag, is 32 characters plus the terminator.
    char buf[40];
    size_t n = xmlClosingText(c, buf, sizeof buf);
    return writeOut(c, buf, n);
}

}  // namespace outfitter
