// The visible text of an HTML document, as lines: the stand-in exporters read
// HTML message bodies (what a message holding only an HTML body renders to)
// as paragraphs of text.
#pragma once
#include <strings.h>

#include <cctype>
#include <string>

namespace solo {

// True when the data starts (after blanks and a byte order mark) as an HTML
// document: "<!DOCTYPE html" or "<html", in any case.
inline bool isHtml(const std::string& data) {
    size_t at = data.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (at < data.size() && isspace(static_cast<unsigned char>(data[at]))) ++at;
    auto starts = [&](const char* s, size_t n) { return data.size() - at >= n && strncasecmp(data.c_str() + at, s, n) == 0; };
    return starts("<!doctype html", 14) || starts("<html", 5);
}

// The text of the document: the head, scripts, style sheets and comments left
// out, a line per block element (paragraphs, divisions, breaks, list items,
// table rows, headings), runs of white space made one blank outside <pre>,
// character references decoded (numeric ones and the common names, as UTF-8).
std::string htmlText(const std::string& data);

}  // namespace solo
