#include "platform/exporters/document.h"

#include <sstream>

#include "platform/exporters/rtf_text.h"
#include "platform/filterhost/doc_format.h"

namespace solo {

namespace {

bool isFact(const std::string& line) {
    static const char* const keys[] = {"title ", "author ", "description ", "keywords ", "file ", "created ",
                                       "fontname "};
    for (const char* k : keys)
        if (line.compare(0, std::char_traits<char>::length(k), k) == 0) return true;
    return false;
}

std::string docEscape(const std::string& line) {
    std::string out;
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

bool buildPages(const std::string& source, std::vector<Page>* pages, std::string* error) {
    pages->clear();
    // An RTF document is read as the paragraphs of its text.
    const std::string data = isRtf(source) ? rtfText(source) : source;
    std::istringstream in(data);
    std::string line;
    if (data.compare(0, 5, "#!doc") != 0) {
        Page p;
        p.ownBlock = true;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty()) p.block.doc += "text " + docEscape(line) + "\n";
            p.block.doc += "break\n";
        }
        pages->push_back(std::move(p));
        return true;
    }
    std::string facts;
    pages->emplace_back();
    Block* cur = &pages->back().block;
    std::getline(in, line);  // "#!doc"
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (isFact(line)) {
            facts += line + "\n";
            continue;
        }
        if (line == "page") {
            pages->emplace_back();
            cur = &pages->back().block;
            continue;
        }
        if (line.compare(0, 8, "heading ") == 0) {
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
            // The record keeps any level; the converter knows levels 1 to 6.
            cur->doc += "heading " + std::to_string(level < 1 ? 1 : level > 6 ? 6 : level) + " " + text + "\n";
            continue;
        }
        cur->doc += line + "\n";
    }
    for (Page& p : *pages) {
        p.ownBlock = false;
        for (char ch : p.block.doc)
            if (ch != '\n' && ch != ' ') p.ownBlock = true;
        if (p.ownBlock && !checkBlock(facts, p.block, error)) return false;
        for (Heading& h : p.headings)
            if (!checkBlock(facts, h.block, error)) return false;
    }
    for (Page& p : *pages) {
        p.block.doc = facts + p.block.doc;
        for (Heading& h : p.headings) h.block.doc = facts + h.block.doc;
    }
    return true;
}

}  // namespace solo
