// The visible text of an RTF document, as UTF-8 lines: the stand-in
// exporters read RTF message bodies (what a mail container's message renders
// to when it holds only a compressed RTF body) as paragraphs of text.
#pragma once
#include <string>

namespace solo {

// True when the data starts as an RTF document ("{\rtf").
inline bool isRtf(const std::string& data) { return data.compare(0, 5, "{\\rtf") == 0; }

// The text of the document's outermost group: one line per paragraph
// (\par, \line, \sect, \page), tabs kept, hidden destinations (font and colour
// tables, style sheets, pictures, objects, \* groups) left out, \'hh bytes in
// the document's code page (\ansicpg, else 1252) and \uN characters as UTF-8.
// Input past the outermost group's end (such as a trailing NUL) is ignored.
std::string rtfText(const std::string& data);

}  // namespace solo
