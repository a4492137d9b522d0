/*
 * Cuts a source text into the pages, blocks and bookmarks of a Document. RTF and HTML are first
 * reduced to their text, and what does not start with "#!doc" becomes one page of paragraphs. A
 * DOC source is read line by line into two results at once: the text of the current block, and a
 * body with one line per source line, so that the cuts hold for the source's line numbers. The
 * body is then parsed as a whole, the notes on their own, and last the facts gathered on the way
 * are put in front of the blocks.
 */
#include "platform/exporters/document.h"

#include <sstream>

#include "platform/exporters/html_text.h"
#include "platform/exporters/rtf_text.h"
#include "platform/filterhost/doc_format.h"

namespace solo {

namespace {

// The blank in each key is part of the match: "title" alone or "titles x" is no fact.
bool isFact(const std::string& line) {
    static const char* const keys[] = {"title ", "author ", "description ", "keywords ", "file ", "created ",
                                       "fontname "};
    for (const char* k : keys)
        if (line.compare(0, std::char_traits<char>::length(k), k) == 0) return true;
    return false;
}

// Parses just to find errors; the model is thrown away. It is for note text, which the body holds
// as blank lines.
bool checkBlock(const std::string& facts, const Block& b, std::string* error) {
    filterhost::DocModel m;
    int line = 0;
    std::string why;
    if (!filterhost::parseDoc(facts + b.doc, &m, &line, &why)) {
        *error = "line " + std::to_string(line) + ": " + why;
        return false;
    }
    return true;
}

}  // namespace

std::string docEscape(const std::string& line) {
    std::string out;
    // Read as unsigned, bytes from 128 up are not taken for control bytes and pass unchanged; a
    // tab becomes \x09.
    for (unsigned char ch : line) {
        if (ch == '\\') {
            out += "\\\\";
        } else if (ch < 32) {
            char b[8];
            snprintf(b, sizeof b, "\\x%02X", ch);
            out += b;
        } else {
            out.push_back(char(ch));
        }
    }
    return out;
}

std::string escapeMarkup(const std::string& s) {
    std::string out;
    for (char ch : s) {
        switch (ch) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out.push_back(ch);
        }
    }
    return out;
}

uint32_t Document::bookmarkId(const std::string& name) const {
    for (size_t i = 0; i < bookmarks.size(); ++i)
        if (bookmarks[i] == name) return uint32_t(i + 1);
    return 0;
}

namespace {

// The rest of a DOC line after its keyword and one blank, unescaped.
std::string argumentOf(const std::string& line, size_t keyword) {
    // keyword is the keyword's length: 6 for "anchor a1" gives "a1", and a line with nothing after
    // the blank gives an empty text.
    return line.size() > keyword + 1 ? filterhost::unescapeDocText(line.substr(keyword + 1)) : std::string();
}

// The first mention of a name takes the next id, be it an anchor or a link: "linkto b" before
// "anchor a" makes b 1 and a 2.
uint32_t bookmarkFor(Document* doc, const std::string& name) {
    uint32_t id = doc->bookmarkId(name);
    if (id) return id;
    doc->bookmarks.push_back(name);
    return uint32_t(doc->bookmarks.size());
}

const char* const kNoteKinds[4] = {"header", "footer", "endnote", "footnote"};

}  // namespace

bool buildDocument(const std::string& source, Document* doc, std::string* error) {
    *doc = Document{};
    std::vector<Page>* pages = &doc->pages;
    // An RTF or HTML document is read as the paragraphs of its text.
    const std::string data = isRtf(source) ? rtfText(source) : isHtml(source) ? htmlText(source) : source;
    std::istringstream in(data);
    std::string line;
    if (data.compare(0, 5, "#!doc") != 0) {
        Page p;
        p.ownBlock = true;
        // Plain text is in the document's own character set, which the host
        // knows: its text declares the host's default set.
        p.block.doc = "charset 0\n";
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty()) p.block.doc += "text " + docEscape(line) + "\n";
            p.block.doc += "break\n";
        }
        doc->body = p.block.doc;
        pages->push_back(std::move(p));
        return true;
    }
    std::string facts;
    pages->emplace_back();
    // cur points into vectors that grow, so it is taken anew after each page or heading is added.
    Block* cur = &pages->back().block;
    size_t seq = 0;
    int lineNo = 1;  // "#!doc"
    int tables = 0;  // tables open: a page or heading inside one is no cut
    std::string& body = doc->body;
    // This blank line stands for "#!doc" and keeps line n of the body at line n of the source.
    body = "\n";
    std::getline(in, line);  // "#!doc"
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string keyword = line.substr(0, line.find(' '));
        if (isFact(line)) {
            facts += line + "\n";
            body += line + "\n";
            continue;
        }
        if (line == "page" && tables == 0) {
            pages->emplace_back();
            cur = &pages->back().block;
            cur->seq = ++seq;
            doc->cuts.push_back(lineNo + 1);
            body += "\n";
            continue;
        }
        if (line.compare(0, 5, "note ") == 0) {
            std::string rest = line.substr(5);
            size_t blank = rest.find(' ');
            std::string kind = rest.substr(0, blank);
            int k = -1;
            for (int i = 0; i < 4; ++i)
                if (kind == kNoteKinds[i]) k = i;
            if (k < 0) {
                *error = "line " + std::to_string(lineNo) + ": note area of unknown kind: " + kind;
                return false;
            }
            pages->back().notes[k] += "text " + (blank == std::string::npos ? std::string() : rest.substr(blank + 1)) +
                                       "\nbreak\n";
            body += "\n";
            continue;
        }
        if (keyword == "table") ++tables;
        // A stray "/table" does not take the count below zero.
        if (keyword == "/table" && tables > 0) --tables;
        body += line + "\n";
        if (line.compare(0, 7, "anchor ") == 0) cur->bookmarks.push_back(bookmarkFor(doc, argumentOf(line, 6)));
        // A link only reserves the id; unlike an anchor it is not listed in the block.
        if (line.compare(0, 7, "linkto ") == 0) bookmarkFor(doc, argumentOf(line, 6));
        if (line.compare(0, 8, "picture ") == 0) {
            std::istringstream w(line.substr(8));
            Picture pic{};
            w >> pic.width >> pic.height;
            std::string path;
            std::getline(w, path);
            if (!path.empty() && path[0] == ' ') path.erase(0, 1);
            path = filterhost::unescapeDocText(path);
            size_t slash = path.find_last_of("/\\");
            pic.name = slash == std::string::npos ? path : path.substr(slash + 1);
            pic.page = uint32_t(pages->size() - 1);
            doc->pictures.push_back(pic);
        }
        if (line.compare(0, 8, "heading ") == 0 && tables == 0) {
            std::istringstream w(line.substr(8));
            int level = 0;
            w >> level;
            std::string text;
            std::getline(w, text);
            if (!text.empty() && text[0] == ' ') text.erase(0, 1);
            Page& p = pages->back();
            Heading h;
            h.level = level;
            h.title = escapeMarkup(filterhost::unescapeDocText(text));
            if (!p.hasTitle) {
                p.title = h.title;
                p.hasTitle = true;
            }
            p.headings.push_back(std::move(h));
            cur = &p.headings.back().block;
            cur->seq = ++seq;
            // A heading belongs to its own block, so the cut is its line, not the next.
            doc->cuts.push_back(lineNo);
            // The record keeps any level; the converter knows levels 1 to 6.
            const std::string converted = "heading " + std::to_string(level < 1 ? 1 : level > 6 ? 6 : level) + " " + text;
            cur->doc += converted + "\n";
            // The source line went into the body above; it is taken out with its newline and the
            // converted one put in, so "heading 9 Deep" becomes "heading 6 Deep" while h.level
            // stays 9.
            body.erase(body.size() - line.size() - 1);
            body += converted + "\n";
            continue;
        }
        cur->doc += line + "\n";
    }
    // The document is read as one token stream: each line is checked once,
    // where it stands.
    filterhost::DocModel m;
    int bad = 0;
    std::string why;
    if (!filterhost::parseDoc(body, &m, &bad, &why, &doc->cuts)) {
        *error = "line " + std::to_string(bad) + ": " + why;
        return false;
    }
    for (Page& p : *pages) {
        // This has to be settled before the facts are added below, since they could make an empty
        // block look filled.
        p.ownBlock = !p.block.bookmarks.empty();
        for (const Heading& h : p.headings) p.ownBlock = p.ownBlock || !h.block.bookmarks.empty();
        for (char ch : p.block.doc)
            if (ch != '\n' && ch != ' ') p.ownBlock = true;
        for (const std::string& n : p.notes)
            if (!n.empty() && !checkBlock(facts, Block{n, {}}, error)) return false;
    }
    for (Page& p : *pages) {
        p.block.doc = facts + p.block.doc;
        for (Heading& h : p.headings) h.block.doc = facts + h.block.doc;
        // An empty note area stays empty, so it can still be told from one with text.
        for (std::string& n : p.notes)
            if (!n.empty()) n = facts + n;
    }
    return true;
}

}  // namespace solo
