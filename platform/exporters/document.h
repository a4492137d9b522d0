// The stand-in exporter's document model: DOC text cut into pages at "page"
// lines and into blocks at "heading" lines, or plain text (or the text of an
// RTF document) as one page of paragraphs.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace solo {

struct Block {
    std::string doc;      // DOC text of the block: the host facts, then its lines
};

struct Heading {
    int32_t level;
    std::string title;    // markup: the heading's text escaped
    Block block;
};

struct Page {
    std::string title;    // markup: the page's first heading, escaped
    bool hasTitle = false;
    bool ownBlock = false;  // content before the first heading
    Block block;
    std::vector<Heading> headings;
};

// Cuts a document into pages; false with a reason when it is not readable.
bool buildPages(const std::string& data, std::vector<Page>* pages, std::string* error);

// Markup escaping of a title.
std::string escapeMarkup(const std::string& s);

}  // namespace solo
