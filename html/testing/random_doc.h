// Random DOC documents of valid structure for the markup converters' tests:
// paragraphs of every alignment and indent, headings, lists, tables (with
// merged cells and tables nested in cells), block and run zones, links, line
// and page breaks, nested in random orders (paragraphs running straight into
// a table, pages between list items, breaks at the start of a cell or after a
// merge), with character modes, colours and fonts switched on and left on
// across paragraphs, cells, items and tables. Every text run is a word of its
// own ("t<number>" and a suffix that needs escaping or conversion now and
// then, and a final '.'), so that a checker can count it in the parsed
// output.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace markuptest {

// A small, fully seeded generator (splitmix64): the same seed gives the same
// documents on every machine and library.
class Rng {
public:
    explicit Rng(uint64_t seed) : s_(seed) {}
    uint64_t next() {
        uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 .. n-1 (n > 0).
    int below(int n) { return int(next() % uint64_t(n)); }
    bool chance(int percent) { return below(100) < percent; }

private:
    uint64_t s_;
};

struct RandomDoc {
    std::string text;               // the DOC text
    std::vector<std::string> runs;  // every text run, as it must appear once
};

class RandomDocWriter {
public:
    explicit RandomDocWriter(uint64_t seed) : rng_(seed) {}

    RandomDoc make() {
        doc_ = RandomDoc{};
        out_.clear();
        modes_.clear();
        out_ += "title Random\nfontname 0 Times New Roman\nfontname 1 Arial\nfontname 2 Courier New\n";
        blocks(0, 2 + rng_.below(5), false);
        doc_.text = out_;
        return doc_;
    }

private:
    Rng rng_;
    RandomDoc doc_;
    std::string out_;
    std::vector<std::string> modes_;  // modes switched on and not yet off
    int serial_ = 0;
    int zones_ = 0;

    void line(const std::string& l) { out_ += l + "\n"; }

    std::string word() {
        static const char* const suffix[] = {"", "", "", "", "", "\xC3\xA9", "&amp", "<x>", "\"q\"", "\xC3\xA9t\xC3\xA9"};
        std::string w = "t" + std::to_string(serial_++) + suffix[rng_.below(10)] + ".";
        doc_.runs.push_back(w);
        return w;
    }

    // A mode, colour or font change; modes are switched off again only now
    // and then, so that they stay on across structure.
    void format() {
        static const char* const modes[] = {"bold", "italic", "underline", "strike", "super", "sub"};
        switch (rng_.below(4)) {
        case 0:
        case 1: {
            std::string m = modes[rng_.below(6)];
            bool on = true;
            for (size_t i = 0; i < modes_.size(); ++i)
                if (modes_[i] == m) {
                    modes_.erase(modes_.begin() + long(i));
                    on = false;
                    break;
                }
            if (on) modes_.push_back(m);
            line((on ? "on " : "off ") + m);
            break;
        }
        case 2: {
            static const char* const colours[] = {"FF0000", "0000FF", "008000", "000000"};
            line((rng_.chance(70) ? "color " : "background ") + std::string(colours[rng_.below(4)]));
            break;
        }
        default:
            line("font " + std::to_string(rng_.below(3)) + " " + std::to_string(8 + 2 * rng_.below(8)));
        }
    }

    std::string zoneName() { return "Z" + std::to_string(zones_++); }

    // Paragraph format: an alignment, with indents (left, right, first line)
    // now and then.
    void para() {
        static const char* const aligns[] = {"left", "right", "center", "justify"};
        static const int margins[] = {0, 0, 360, 720, 1440};
        static const int firsts[] = {0, 0, 360, -360, 720};
        std::string l = std::string("para ") + aligns[rng_.below(4)];
        if (rng_.chance(60))
            l += " " + std::to_string(margins[rng_.below(5)]) + " " + std::to_string(margins[rng_.below(5)]) + " " +
                 std::to_string(firsts[rng_.below(5)]);
        line(l);
    }

    // Runs of one paragraph: text, formatting, line breaks, links and run
    // zones (two zones in one paragraph now and then).
    void inlines(int n) {
        for (int i = 0; i < n; ++i) {
            switch (rng_.below(10)) {
            case 0:
            case 1:
                format();
                break;
            case 2:
                line("line");
                break;
            case 3:
                line("link http://example.org/" + std::to_string(serial_));
                inlines(1 + rng_.below(2));
                line("/link");
                break;
            case 4:
                line("zone " + zoneName());
                line("text " + word());
                line("/zone");
                break;
            default:
                line("text " + word());
            }
        }
        line("text " + word());
    }

    void paragraph(bool last) {
        if (rng_.chance(30)) para();
        inlines(rng_.below(4));
        if (!last || rng_.chance(60)) line("break");
    }

    void list(int depth) {
        line(rng_.chance(50) ? "list bullet" : "list number");
        const int items = 1 + rng_.below(4);
        for (int i = 0; i < items; ++i) {
            if (i == 0 && rng_.chance(25)) {
                line("break");  // an empty first item
                continue;
            }
            if (depth < 2 && rng_.chance(10)) {
                table(depth + 1);
                continue;
            }
            const bool zoned = rng_.chance(20);
            if (zoned) line("zone " + zoneName());
            if (rng_.chance(25)) para();
            inlines(rng_.below(3));
            if (zoned) line("/zone");
            if (i + 1 < items || rng_.chance(60)) line("break");
            if (i + 1 < items && rng_.chance(10)) line("page");
        }
        line("/list");
    }

    // A table of 1 to 3 rows of 1 to 4 cells; cells merge with their
    // neighbours now and then, and hold runs, paragraphs, lists, zones or a
    // table of their own.
    void table(int depth) {
        const int cols = 1 + rng_.below(4);
        const int rows = 1 + rng_.below(3);
        std::string def = "table";
        for (int c = 0; c < cols; ++c) def += " " + std::to_string(720 + 360 * rng_.below(6));
        line(def);
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < cols;) {
                if (r + c > 0) line("cell");
                int span = 0;
                if (c + 1 < cols && rng_.chance(25)) span = 1 + rng_.below(cols - c - 1);
                if (span) line("merge " + std::to_string(span));
                if (rng_.chance(10)) line("break");  // a cell that starts with an empty paragraph
                if (rng_.chance(15)) para();
                if (rng_.chance(15)) {
                    // An empty cell.
                } else if (depth < 2 && rng_.chance(25)) {
                    blocks(depth + 1, 1 + rng_.below(3), true);
                } else {
                    inlines(rng_.below(3));
                }
                c += 1 + span;
                for (int k = 0; k < span; ++k) line("cell");
            }
        }
        line("/table");
    }

    void blocks(int depth, int n, bool inCell) {
        for (int i = 0; i < n; ++i) {
            const bool last = i + 1 == n;
            switch (rng_.below(inCell ? 9 : 11)) {
            case 0:
            case 1:
                if (depth < 3 && rng_.chance(20)) para();
                if (depth < 3) list(depth);
                else paragraph(last && inCell);
                break;
            case 2:
            case 3:
                if (depth < 2) {
                    // A paragraph now and then runs straight into the table.
                    if (rng_.chance(25)) {
                        if (rng_.chance(70)) para();
                        inlines(rng_.below(2));
                    }
                    table(depth + 1);
                } else {
                    paragraph(last && inCell);
                }
                break;
            case 4:
                line("zone " + zoneName());
                if (depth < 3) blocks(depth + 1, 1 + rng_.below(2), inCell);
                else paragraph(false);
                line("/zone");
                break;
            case 5:
                line("heading " + std::to_string(1 + rng_.below(6)) + " " + word());
                break;
            case 6:
                format();
                break;
            case 9:
                line("page");
                break;
            case 10:
                if (i > 0) line("break");
                break;
            default:
                paragraph(last && inCell);
            }
        }
    }
};

}  // namespace markuptest
