// The last stage of the markup writers: keeps the elements of the output
// properly nested whatever order the token handlers write them in.
//
// The writers pass every byte through; the stage reads the tags, keeps the
// stack of open elements and mends what would not nest:
// - an end tag closes the elements opened after its element first; inline
//   elements closed that way (and inline elements open when a block, a cell
//   or a table starts) are opened again before the next text;
// - an end tag of an element that is not open is dropped (XML: but for the
//   page element, which the enclosing frame opens first); so is the end tag
//   of a list, item, row or cell that is open only outside the innermost
//   table (a list's or item's: outside the innermost list or cell);
// - an end tag of an element (not itself a table, row, cell, list or item)
//   open outside a table, row, cell, list or item that is still open does
//   not close those: the element ends right after the last of them ends;
// - HTML only: what a browser closes by itself is closed in the output
//   (a paragraph before a block, an item before the next item, a cell or row
//   before the next one, a link before a link), and text or markup directly in a table or row gets
//   a cell around it.
// Output that nests already passes unchanged.
#pragma once
#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

class MkNesting {
public:
    explicit MkNesting(bool html) : html_(html) {}

    // Mends the next written bytes; *out receives what to write now (a tag
    // cut between two writes is held back until its end comes).
    void feed(const char* bytes, size_t n, std::string* out);
    // A cut in the output (the end of one block of a document written in
    // blocks): *out receives the end tags of every element open; they are
    // all opened again before what comes next, so that each block nests and
    // the blocks together still do.
    void cut(std::string* out);
    // End of the output: what is still held, and the end tags of the
    // elements still open (HTML: up to the body, which the trailer closes;
    // XML: up to the last page element, which the frame closes).
    void finish(std::string* out);

private:
    struct Open {
        std::string name;  // as written
        std::string key;   // lower-cased for HTML
        std::string tag;   // the whole start tag, to open it again
    };
    bool html_;
    std::vector<Open> open_;
    std::unordered_map<std::string, int> openCount_;  // open elements by key
    std::vector<Open> reopen_;  // inline elements to open before the next text
    std::vector<std::string> deferred_;
    std::vector<Open> resume_;  // what a cut closed, to open again  // end tags waiting for the structure inside their element to end
    std::string held_;          // a tag not yet complete
    bool inTag_ = false;
    char quote_ = 0;

    void tag(const std::string& t, std::string* out);
    void text(const char* p, size_t n, std::string* out);
    bool isInline(const std::string& key) const;
    bool isVoid(const std::string& key) const;
    void push(Open e);
    void pop();
    bool isOpen(const std::string& key) const;
    int find(const std::string& key, const std::vector<const char*>& stops) const;
    void closeTo(size_t depth, std::string* out, bool keepInline);
    void closeInline(std::string* out);
    void startTag(const std::string& key, std::string* out);
    void openCellForContent(std::string* out);
    bool structureAbove(size_t depth) const;
    void endDeferred(std::string* out);
    void resume(std::string* out);
};
