// Random notebook sections of valid structure for the reader's tests, laid
// out as OneNote writes them: object spaces in random order, one per page,
// listed by the section's page series (split over one or two series, now and
// then a dependent revision that lists the later pages); each page's objects
// in a revision's object group (or, in the older layout, straight in the
// revision with 16-bit class words and compact-ID roots), declared in random
// order under random GUIDs and numbers, their references in one of the scaled
// or plain widths that fit, in fragments of random length; pages with a
// title (in the page's structure children or among its element children) or
// none, outlines at random offsets (in outline groups now and then),
// paragraphs of random text (UTF-16 in many scripts, 8-bit under a language,
// empty, long, with or without a terminating NUL, without a text property)
// indented below each other, tables of random shape, embedded files in the
// outlines or on the page (one file data object for a file embedded twice),
// pictures with text of their own; properties in random order with unrelated
// references, values and nested sets among them. A page may have an older
// independent revision with the same revision GUID (put aside), a revision of
// another context, dependent revisions (one, or a chain of two) that replace
// paragraphs, add an outline and delete one with its file, and a page object
// space that no series lists; in the older layout a dependent revision's
// global IDs are taken over from its parent one by one or as one range.
// Tables of contents: trees of named entries, one page per root, a dependent
// revision renaming some entries and bringing new ones now and then.
// The model holds what the reader must give: every page in order with its
// frames, paragraphs, table cells and files.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "html/testing/random_doc.h"
#include "one/testing/store_writer.h"

namespace jotbinder::testing {

struct RandomParagraph {
    std::u16string text;    // without a terminator
    bool eightBit = false;  // stored as 8-bit text: every character is below 0x100
    uint16_t language = 0;  // the paragraph's language identifier; 0: none written
};

struct RandomItem;

struct RandomTable {
    // Rows of cells, each cell the elements it holds: paragraphs, and now
    // and then an embedded file or a picture.
    std::vector<std::vector<std::vector<RandomItem>>> rows;
};

struct RandomFile {
    std::u16string name;
    Bytes data;
};

// One outline element: a paragraph, a table, an embedded file or a picture
// (with a text of its own, which the reader does not give), with the
// elements indented below it.
struct RandomItem {
    enum Kind { kParagraph, kTable, kFile, kPicture } kind = kParagraph;
    RandomParagraph paragraph;
    RandomTable table;
    RandomFile file;
    std::vector<RandomItem> children;
};

// A text frame of the page: its title or one outline.
struct RandomFrame {
    bool title = false;
    float x = 0, y = 0, width = 0, height = 0;  // half-inches; 0 for a title
    std::vector<RandomItem> items;
};

struct RandomPage {
    float width = 0, height = 0;         // the page node's size, half-inches
    bool hasWidth = true, hasHeight = true;  // the page node's size is written
    bool titleFirst = false;             // the title among the structure children, walked before the rest
    std::vector<RandomFrame> frames;     // in the order the reader walks them
    std::vector<RandomFile> pageFiles;   // embedded files on the page itself, outside every outline
};

struct RandomNotebook {
    Bytes bytes;
    std::vector<RandomPage> pages;  // in page order
    // A table of contents instead: per page (one per root), the entry names
    // in the order the reader lists them, depth first (empty ones included).
    bool toc = false;
    std::vector<std::vector<std::u16string>> entries;
    std::string layout;             // how the file was laid out, for failure messages
};

class RandomNotebookWriter {
public:
    explicit RandomNotebookWriter(uint64_t seed) : rng_(seed) {}
    // A section, or now and then a table of contents.
    RandomNotebook make();

private:
    markuptest::Rng rng_;
};

}  // namespace jotbinder::testing
