#include "common/markup/nesting.h"

namespace {

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

bool oneOf(const std::string& k, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (k == n) return true;
    return false;
}

// Whitespace only: no cell needed around it in a table.
bool blank(const char* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (p[i] != ' ' && p[i] != '\n' && p[i] != '\r' && p[i] != '\t') return false;
    return true;
}

}  // namespace

bool MkNesting::isInline(const std::string& k) const {
    return oneOf(k, {"a", "b", "i", "u", "s", "strike", "sup", "sub", "span", "font", "em", "strong", "big", "small",
                     "tt", "code", "ins", "del"});
}

bool MkNesting::isVoid(const std::string& k) const {
    return html_ && oneOf(k, {"br", "hr", "img", "meta", "link", "input", "col", "area", "base", "wbr", "param"});
}

void MkNesting::push(Open e) {
    ++openCount_[e.key];
    open_.push_back(std::move(e));
}

void MkNesting::pop() {
    auto c = openCount_.find(open_.back().key);
    if (--c->second == 0) openCount_.erase(c);
    open_.pop_back();
}

// Deeply nested output (a list or zone in each of thousands of levels) would
// make every search of the stack walk all of it; a count per name answers
// "not open" at once.
bool MkNesting::isOpen(const std::string& key) const { return openCount_.count(key) != 0; }

// The depth of the innermost open element named key, not looking past the
// stop elements; -1 when there is none.
int MkNesting::find(const std::string& key, const std::vector<const char*>& stops) const {
    if (!isOpen(key)) return -1;
    for (size_t i = open_.size(); i-- > 0;) {
        if (open_[i].key == key) return int(i);
        for (const char* s : stops)
            if (open_[i].key == s) return -1;
    }
    return -1;
}

// Closes the elements from depth on; with keepInline the inline ones among
// them are opened again before the next text.
void MkNesting::closeTo(size_t depth, std::string* out, bool keepInline) {
    std::vector<Open> again;
    while (open_.size() > depth) {
        Open& e = open_.back();
        *out += "</" + e.name + ">";
        if (keepInline && isInline(e.key)) again.push_back(e);
        pop();
    }
    // Innermost last: opened again outermost first.
    reopen_.insert(reopen_.begin(), again.rbegin(), again.rend());
}

// Closes the inline elements at the top of the stack, to be opened again
// inside the block that starts now.
void MkNesting::closeInline(std::string* out) {
    size_t d = open_.size();
    while (d > 0 && isInline(open_[d - 1].key)) --d;
    closeTo(d, out, true);
}

// Content in a table or row outside any cell gets a cell (and a row).
void MkNesting::openCellForContent(std::string* out) {
    if (!html_ || open_.empty()) return;
    const std::string& top = open_.back().key;
    if (top == "table" || top == "tbody") {
        *out += "<tr>";
        push({"tr", "tr", "<tr>"});
    }
    if (open_.back().key == "tr") {
        *out += "<td>";
        push({"td", "td", "<td>"});
    }
}

// A table, row, cell, list or item open inside the element at depth, when
// that element is none of these itself (a list's end closes its items, a
// table's its rows).
bool MkNesting::structureAbove(size_t depth) const {
    static const std::initializer_list<const char*> structure = {"table", "tbody", "tr", "td", "th", "ul",
                                                                 "ol",    "dl",    "li", "dd", "dt"};
    if (oneOf(open_[depth].key, structure)) return false;
    for (size_t i = depth + 1; i < open_.size(); ++i)
        if (oneOf(open_[i].key, structure)) return true;
    return false;
}

// End tags that waited for the structure inside their element: each ends
// once nothing of that structure is open any more.
void MkNesting::endDeferred(std::string* out) {
    for (size_t k = deferred_.size(); k-- > 0;) {
        const std::string key = deferred_[k];
        int d = -1;
        for (size_t i = open_.size(); i-- > 0;)
            if (open_[i].key == key) {
                d = int(i);
                break;
            }
        if (d < 0) {
            deferred_.erase(deferred_.begin() + long(k));
            continue;
        }
        if (structureAbove(size_t(d))) continue;
        const std::string name = open_[size_t(d)].name;
        deferred_.erase(deferred_.begin() + long(k));
        closeTo(size_t(d) + 1, out, true);
        *out += "</" + name + ">";
        pop();
        k = deferred_.size();  // an element ended: look at all of them again
    }
}

// What a start tag of key closes first.
void MkNesting::startTag(const std::string& key, std::string* out) {
    // Embedded objects and other phrasing elements sit among the runs.
    if (html_ && key == "a") {
        // Links do not nest: a link inside a link ends the outer one.
        if (int d = find("a", {"td", "th", "table", "body"}); d >= 0) {
            closeTo(size_t(d), out, true);
            for (size_t i = reopen_.size(); i-- > 0;)
                if (reopen_[i].key == "a") reopen_.erase(reopen_.begin() + long(i));
        }
    }
    if (isInline(key) || oneOf(key, {"applet", "object", "embed", "map", "label", "q", "cite", "abbr", "dfn", "kbd",
                                     "samp", "var", "bdo", "nobr", "img"})) {
        openCellForContent(out);
        return;
    }
    closeInline(out);
    if (!html_) return;
    static const std::vector<const char*> scope = {"td", "th", "table", "html", "body", "button", "caption"};
    if (oneOf(key, {"p", "div", "ul", "ol", "dl", "table", "blockquote", "h1", "h2", "h3", "h4", "h5", "h6", "hr",
                    "pre", "center", "address", "li", "dd", "dt"})) {
        if (key != "table") openCellForContent(out);
        if (int d = find("p", scope); d >= 0) closeTo(size_t(d), out, true);
    }
    if (key == "li") {
        if (int d = find("li", {"ul", "ol", "td", "th", "table", "body"}); d >= 0) closeTo(size_t(d), out, true);
    } else if (key == "td" || key == "th") {
        int tr = find("tr", {"table"});
        if (tr < 0) {
            int t = find("table", {});
            if (t >= 0) {
                closeTo(size_t(t) + 1, out, true);
                *out += "<tr>";
                push({"tr", "tr", "<tr>"});
                tr = int(open_.size()) - 1;
            }
        }
        if (tr >= 0) closeTo(size_t(tr) + 1, out, true);
    } else if (key == "tr") {
        if (int t = find("table", {}); t >= 0) closeTo(size_t(t) + 1, out, true);
    }
}

void MkNesting::tag(const std::string& t, std::string* out) {
    // Comments, declarations and processing instructions pass.
    if (t.size() < 3 || t[1] == '!' || t[1] == '?') {
        *out += t;
        return;
    }
    const bool end = t[1] == '/';
    size_t b = end ? 2 : 1, e = b;
    while (e < t.size() && t[e] != ' ' && t[e] != '>' && t[e] != '/' && t[e] != '\n' && t[e] != '\t' && t[e] != '\r') ++e;
    const std::string name = t.substr(b, e - b);
    if (name.empty()) {
        *out += t;
        return;
    }
    const std::string key = html_ ? lower(name) : name;
    if (end) {
        // A list, item, row or cell ends only inside the table (or list)
        // that holds it: one open further out is not this end tag's.
        static const std::vector<const char*> noStop, tableStop = {"table"},
                                                  listStops = {"table", "tr", "td", "th"},
                                                  itemStops = {"ul", "ol", "dl", "table", "tr", "td", "th"};
        const std::vector<const char*>& stops = oneOf(key, {"ul", "ol", "dl"})         ? listStops
                                                : oneOf(key, {"li", "dd", "dt"})       ? itemStops
                                                : oneOf(key, {"tr", "td", "th", "tbody"}) ? tableStop
                                                                                          : noStop;
        int d = find(key, stops);
        if (d >= 0 && html_ && oneOf(key, {"body", "html"})) {
            // The document's end: what is still open inside ends with it
            // (a table or list the document never closed included).
            closeTo(size_t(d) + 1, out, false);
            *out += t;
            pop();
            reopen_.clear();
            return;
        }
        if (d < 0 && !html_ && key == "Page") {
            // The enclosing frame opens the first page element; the
            // converter ends it and opens the next.
            closeTo(0, out, true);
            *out += t;
            return;
        }
        if (d < 0) {
            // Not open (or closed already by the mending): a pending
            // re-opening of it is what it ends.
            for (size_t i = reopen_.size(); i-- > 0;)
                if (reopen_[i].key == key) {
                    reopen_.erase(reopen_.begin() + long(i));
                    break;
                }
            return;
        }
        if (structureAbove(size_t(d))) {
            deferred_.push_back(key);
            return;
        }
        closeTo(size_t(d) + 1, out, true);
        *out += t;
        pop();
        if (!deferred_.empty()) endDeferred(out);
        return;
    }
    const bool selfClosed = t.size() >= 2 && t[t.size() - 2] == '/';
    if (isVoid(key) || selfClosed) {
        if (!oneOf(key, {"meta", "link", "base"})) openCellForContent(out);
        *out += t;
        return;
    }
    if (html_ && oneOf(key, {"html", "head", "body", "title", "style", "script"})) {
        *out += t;
        push({name, key, t});
        return;
    }
    startTag(key, out);
    if (isInline(key)) {
        // An element started again explicitly needs no re-opening.
        for (size_t i = reopen_.size(); i-- > 0;)
            if (reopen_[i].key == key) {
                reopen_.erase(reopen_.begin() + long(i));
                break;
            }
        for (const Open& r : reopen_) {
            *out += r.tag;
            push(r);
        }
        reopen_.clear();
    }
    *out += t;
    push({name, key, t});
}

void MkNesting::text(const char* p, size_t n, std::string* out) {
    if (n == 0) return;
    const bool raw = !open_.empty() && oneOf(open_.back().key, {"style", "script", "title"});
    if (!raw && !blank(p, n)) {
        openCellForContent(out);
        for (const Open& r : reopen_) {
            *out += r.tag;
            push(r);
        }
        reopen_.clear();
    }
    out->append(p, n);
}

void MkNesting::cut(std::string* out) {
    std::vector<Open> all = open_;
    const std::vector<std::string> deferred = deferred_;
    closeTo(0, out, false);
    resume_.insert(resume_.end(), all.begin(), all.end());
    deferred_ = deferred;
}

void MkNesting::resume(std::string* out) {
    for (Open& e : resume_) {
        *out += e.tag;
        push(std::move(e));
    }
    resume_.clear();
}

void MkNesting::feed(const char* bytes, size_t n, std::string* out) {
    if (n && !resume_.empty()) resume(out);
    size_t start = 0;
    for (size_t i = 0; i < n; ++i) {
        const char c = bytes[i];
        if (!inTag_) {
            if (c == '<') {
                text(bytes + start, i - start, out);
                inTag_ = true;
                quote_ = 0;
                held_.assign(1, c);
            }
            continue;
        }
        held_ += c;
        if (quote_) {
            if (c == quote_) quote_ = 0;
        } else if ((c == '"' || c == '\'') && held_.rfind("<!--", 0) != 0) {
            quote_ = c;
        } else if (c == '>' && (held_.rfind("<!--", 0) != 0 || (held_.size() >= 7 && held_.compare(held_.size() - 3, 3, "-->") == 0))) {
            inTag_ = false;
            tag(held_, out);
            held_.clear();
            start = i + 1;
        }
    }
    if (!inTag_) text(bytes + start, n - start, out);
}

void MkNesting::finish(std::string* out) {
    if (inTag_) *out += held_;
    held_.clear();
    deferred_.clear();
    resume_.clear();
    inTag_ = false;
    reopen_.clear();
    // HTML: the trailer ends the body; XML: the frame ends the last page.
    size_t d = 0;
    for (size_t i = 0; i < open_.size(); ++i)
        if (open_[i].key == (html_ ? "body" : "Page")) d = i + 1;
    closeTo(d, out, false);
    reopen_.clear();
}
