// The stand-in exporter's document model: DOC text cut into pages at "page"
// lines and into blocks at "heading" lines (outside tables: a page break or
// heading in a table stays in its block, which keeps the table whole), or
// plain text (or the text of an RTF document) as one page of paragraphs.
// The converter reads the document as one token stream, cut into the
// blocks' chunks.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace solo {

struct Block {
    std::string doc;      // DOC text of the block: the host facts, then its lines
    std::vector<uint32_t> bookmarks;  // ids of the bookmarks it defines ("anchor NAME")
    size_t seq = 0;       // its place among the document's blocks, from 0
};

struct Heading {
    int32_t level;
    std::string title;    // markup: the heading's text escaped
    Block block;
};

struct Page {
    std::string title;    // markup: the page's first heading, escaped
    bool hasTitle = false;
    bool ownBlock = false;  // content before the first heading, or bookmarks on the page
    Block block;
    std::vector<Heading> headings;
    std::string notes[4];  // DOC lines of its header, footer, endnotes and footnotes
};

// A picture of the document ("picture W H PATH").
struct Picture {
    std::string name;  // the file name of PATH
    uint32_t page;
    int32_t width, height;  // twips
};

struct Document {
    std::vector<Page> pages;
    // The converter's DOC text of the whole document (a line for each line
    // of the source: the exporter's own lines and the cuts at pages are
    // blank), and the lines where blocks 1, 2, ... start.
    std::string body;
    std::vector<int> cuts;
    std::vector<std::string> bookmarks;  // bookmark id - 1 -> the name the document gives it
    std::vector<Picture> pictures;

    // The id of a bookmark name, 0 when the document has none of that name.
    uint32_t bookmarkId(const std::string& name) const;
};

// Cuts a document into pages; false with a reason when it is not readable.
// Besides the converter's DOC lines a DOC file may hold lines for the
// exporter alone: "note header|footer|endnote|footnote TEXT" adds a paragraph
// to a note area of the page. "anchor NAME" lines define the bookmarks that
// "linkto NAME" lines refer to, and "picture" lines list the pictures.
bool buildDocument(const std::string& data, Document* doc, std::string* error);

// A text as a DOC text: backslashes and control bytes escaped.
std::string docEscape(const std::string& line);

// Markup escaping of a title.
std::string escapeMarkup(const std::string& s);

}  // namespace solo
