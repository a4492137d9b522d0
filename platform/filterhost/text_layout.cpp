#include "platform/filterhost/text_layout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/filterhost/accents.h"
#include "platform/filterhost/text_layout_turn.h"

namespace filterhost {

namespace {

// A run that starts further than this share of the character height after
// the end of the run before it is a new word.
constexpr double kWordGap = 0.15;
// Letters set one by one stay one word across gaps up to this share of the
// character height (0.4, and a little over for positions rounded in the
// file), however wide their spacing; a wider gap parts them, as it does
// between evenly spaced single letters (initials, a spaced-out list).
constexpr double kLetterSpacedGap = 0.402;
// A gap of this many ems parts the stretches of a line (columns side by side).
constexpr double kColumnGap = 2.0;
// A gap of this many ems parts them where the text after it starts within
// kColumnAlign ems of where a column starts on another line (columns set
// close together).
constexpr double kNarrowColumnGap = 0.8;
constexpr double kColumnAlign = 0.3;
// Runs whose baselines are nearer than this share of their height share a line.
constexpr double kLineTolerance = 0.5;
// A run of other attributes that starts before this share of the run drawn
// before it on its line and covers as much of it (or of itself, the shorter
// of the two) is laid over it: text set twice at one place, in two faces.
constexpr double kOverprint = 0.25;
// Text drawn again within this share of its height of where it was drawn
// repeats it.
constexpr double kRepeatOffset = 0.1;

const uint16_t* tableOf(FaceKind face, bool bold) { return gfhost::asciiWidths(face, bold); }
bool wide(uint32_t c) { return gfhost::isWideChar(c); }

// The width of one character in thousandths of an em.
double widthOf(uint32_t c, FaceKind face, bool bold) { return gfhost::charWidth(c, face, bold); }

bool isLower(uint32_t c) { return (c >= 'a' && c <= 'z') || (c >= 0xDF && c <= 0xFF && c != 0xF7); }

// A stretch of a line: lines of columns side by side share baselines, and
// a gap of several ems parts them.
struct Segment {
    double start;  // where it starts along the baseline
    double em;
    std::string text;
    double end = 0;  // where its last run ends
};
using LineText = std::vector<Segment>;

// The hyphen that ends text after a letter: its offset, or npos.
size_t endingHyphen(const std::string& text) {
    size_t hyphen = std::string::npos;
    if (text.size() >= 2 && text.back() == '-') hyphen = text.size() - 1;
    else if (text.size() >= 3 && text.compare(text.size() - 2, 2, "\xC2\xAD") == 0) hyphen = text.size() - 2;
    else if (text.size() >= 4 && text.compare(text.size() - 3, 3, "\xE2\x80\x90") == 0) hyphen = text.size() - 3;
    if (hyphen == std::string::npos) return hyphen;
    const std::vector<uint32_t> before = decodeUtf8(text.substr(0, hyphen));
    return !before.empty() && isLatinLetter(before.back()) ? hyphen : std::string::npos;
}

// A stretch that ends in a hyphen after a letter, continued on a following
// line by a stretch that starts at about the same place with a small letter,
// holds a word broken at the line end: the word is joined again on the
// first line, without the hyphen. The lines of other columns in between
// are passed over.
void joinHyphenated(std::vector<LineText>& lines) {
    constexpr size_t kLookAhead = 3;
    for (size_t i = 0; i < lines.size(); ++i) {
        for (Segment& seg : lines[i]) {
            const size_t hyphen = endingHyphen(seg.text);
            if (hyphen == std::string::npos) continue;
            Segment* next = nullptr;
            for (size_t k = i + 1; k < lines.size() && k <= i + kLookAhead && next == nullptr; ++k)
                for (Segment& cand : lines[k])
                    if (std::fabs(cand.start - seg.start) <= 2 * seg.em) {
                        next = &cand;
                        break;
                    }
            if (next == nullptr) continue;
            std::string& text = next->text;
            const size_t lead = text.find_first_not_of(' ');
            if (lead == std::string::npos) continue;
            const std::vector<uint32_t> after = decodeUtf8(text.substr(lead, 4));
            if (after.empty() || !isLower(after.front())) continue;
            size_t wordEnd = text.find(' ', lead);
            if (wordEnd == std::string::npos) wordEnd = text.size();
            seg.text.resize(hyphen);
            seg.text.append(text, lead, wordEnd - lead);
            const size_t rest = text.find_first_not_of(' ', wordEnd);
            text = rest == std::string::npos ? std::string() : text.substr(rest);
        }
    }
}

// Columns side by side are read one after the other, as a reader reads
// them. A band of columns is a stretch of lines, one after the other, the
// first with two stretches or more, and kBandLines such lines in all; each stretch of the band's lines starts
// within kColumnSnap ems of where one of the band's columns starts, and none
// runs over the start of the column after its own (a line across the page,
// a heading over the columns, ends the band). The band's lines are read
// column by column: the first column's stretches of every line, then the
// second's. Any other line is read as it stands, its stretches side by side.
constexpr double kColumnSnap = 2.0;
// A band holds this many lines with two stretches or more at least.
constexpr size_t kBandLines = 3;

// The stretches in the order they are read, each line ended by a null.
std::vector<const Segment*> readingOrder(const std::vector<LineText>& lines) {
    std::vector<const Segment*> out;
    size_t count = 0;
    for (const LineText& line : lines) count += line.size() + 1;
    out.reserve(count);
    auto asItStands = [&](const LineText& line) {
        for (const Segment& seg : line) out.push_back(&seg);
        out.push_back(nullptr);
    };
    std::vector<double> columns;             // the band's column starts, in order
    std::vector<size_t> columnOf;            // the column of each stretch of the band's lines
    auto columnFor = [&](const Segment& seg) -> size_t {
        for (size_t c = 0; c < columns.size(); ++c)
            if (std::fabs(seg.start - columns[c]) <= kColumnSnap * seg.em) return c;
        return columns.size();
    };
    // Whether a line fits the band's columns (each stretch in its column,
    // none running over the next column's start).
    auto fits = [&](const LineText& line) {
        for (const Segment& seg : line) {
            const size_t c = columnFor(seg);
            if (c == columns.size() || (c + 1 < columns.size() && seg.end > columns[c + 1])) return false;
        }
        return true;
    };
    for (size_t i = 0; i < lines.size();) {
        if (lines[i].size() < 2) {
            asItStands(lines[i++]);
            continue;
        }
        columns.clear();
        for (const Segment& seg : lines[i]) columns.push_back(seg.start);
        size_t end = i + 1, sideBySide = 1;
        for (; end < lines.size() && fits(lines[end]); ++end) sideBySide += lines[end].size() > 1;
        if (sideBySide < kBandLines) {
            // Too few lines to tell columns from cells of a table or a running head.
            asItStands(lines[i++]);
            continue;
        }
        columnOf.clear();
        for (size_t k = i; k < end; ++k)
            for (const Segment& seg : lines[k]) columnOf.push_back(columnFor(seg));
        for (size_t c = 0; c < columns.size(); ++c) {
            size_t at = 0;
            for (size_t k = i; k < end; ++k) {
                const size_t before = out.size();
                for (const Segment& seg : lines[k])
                    if (columnOf[at++] == c) out.push_back(&seg);
                if (out.size() > before) out.push_back(nullptr);
            }
        }
        i = end;
    }
    return out;
}

}  // namespace

namespace {

struct Placed {
    double along;   // position along the baseline
    double across;  // position of the baseline, upwards
    double end;     // where the run ends along the baseline
    double height;
    const TextRun* run;
    size_t chars;  // code points of its text
    // Characters that take a whole em each: a run of them only (one wide
    // character a run is common where each character comes from a font of
    // its own); 0 for any other text.
    size_t wide;
    // Its text is one letter or digit (wide characters have a pitch of their own).
    bool letter;
    // Its text is blanks only: a producer's word gap drawn by itself.
    bool blank;
    // The advance of its text by the usual widths of each kind of face (in
    // the run's weight), in thousandths of an em.
    double units[3];
    // The advance at the run's height in a kind of face.
    double advance(FaceKind face) const { return units[size_t(face)] * height / 1000; }
};

// Ideographs and syllables set one by one keep one pitch within a word,
// often other than an em (condensed or letter-spaced): the smallest step
// from one such character to the next on the line, when it is near an em,
// is the advance of each, so that only a wider step is a word gap. Only
// steps between single characters tell the pitch: a step from one character
// to a longer run may be the gap between two cells of a table.
void fitWidePitch(Placed* const* runs, size_t n) {
    double pitch = 0;
    for (size_t i = 0; i + 1 < n; ++i) {
        if (runs[i]->wide != 1 || runs[i + 1]->wide != 1) continue;
        const double step = runs[i + 1]->along - runs[i]->along, em = runs[i]->height;
        if (step >= 0.7 * em && step <= 1.5 * em && (pitch == 0 || step < pitch)) pitch = step;
    }
    if (pitch == 0) return;
    for (size_t i = 0; i < n; ++i) {
        Placed& p = *runs[i];
        if (p.wide > 0 && pitch <= 1.5 * p.height && pitch >= 0.7 * p.height) p.end = p.along + p.wide * pitch;
    }
}

// Letter-spaced text reaches the layout one letter a run, each placed the
// spacing after the one before: where three or more such runs of the same
// attributes follow each other, the smallest gap between them is that
// spacing, and the gaps between those letters count from it.
void letterSpacing(const Placed* const* runs, size_t n, std::vector<double>* spacing) {
    spacing->assign(n, 0);
    for (size_t i = 0; i < n;) {
        size_t j = i;
        while (j + 1 < n && runs[j]->letter && runs[j + 1]->letter &&
               runs[j]->run->attributes == runs[j + 1]->run->attributes)
            ++j;
        if (j - i >= 2) {
            double least = -1;
            for (size_t k = i; k < j; ++k) {
                const double gap = runs[k + 1]->along - runs[k]->end;
                if (least < 0 || gap < least) least = gap;
            }
            if (least > 0)
                for (size_t k = i; k <= j; ++k) (*spacing)[k] = least;
        }
        i = j + 1;
    }
}

// The usual widths fit the face only roughly. Where the producer wrote its
// blanks, a word and the blank after it end where the next word starts:
// those steps, for runs of the same attributes on one line in the order
// they came, tell the face's real widths. Of three models, the one whose
// factors between steps and its advances vary least is taken: the usual
// serif widths, the usual sans widths (each scaled by the lower quartile
// of its factors, since word spacing only widens a step), or one pitch for
// every character (a monospaced face). Two steps at least are needed.
// Attributes without steps take the middle factor of the page's others.
struct WidthSample {
    uint32_t attributes;
    double serif, sans, pitch;  // step / advance by each model
};

struct FittedWidth {
    uint32_t attributes;
    FaceKind face;  // Mono: factor is the pitch
    double factor;
};

FittedWidth fitOne(std::vector<WidthSample>::const_iterator first, std::vector<WidthSample>::const_iterator last) {
    constexpr double kLeast = 0.8, kMost = 1.5, kEvenPitch = 1.02;
    std::vector<double> serif, sans, pitch;
    for (auto it = first; it != last; ++it) {
        serif.push_back(it->serif);
        sans.push_back(it->sans);
        pitch.push_back(it->pitch);
    }
    for (auto* v : {&serif, &sans, &pitch}) std::sort(v->begin(), v->end());
    auto spread = [](const std::vector<double>& v) { return v.back() / v.front(); };
    if (spread(pitch) <= kEvenPitch && spread(pitch) < std::min(spread(serif), spread(sans)))
        return FittedWidth{first->attributes, FaceKind::Mono, pitch[pitch.size() / 2]};
    const bool useSans = spread(sans) < spread(serif);
    const std::vector<double>& f = useSans ? sans : serif;
    return FittedWidth{first->attributes, useSans ? FaceKind::Sans : FaceKind::Serif,
                       std::clamp(f[f.size() / 4], kLeast, kMost)};
}

void fitFaceWidths(std::vector<Placed>& placed) {
    std::vector<WidthSample> samples;
    for (size_t i = 0; i + 1 < placed.size(); ++i) {
        const Placed& a = placed[i];
        const TextRun& r = *a.run;
        if (r.hasExtent || r.text == " " || r.face == FaceKind::Mono || !(a.height > 0)) continue;
        size_t j = i + 1;
        const bool blankAfter = r.text.back() != ' ';
        if (blankAfter) {
            // A word, then the producer's blank, then the next word.
            if (placed[j].run->text != " " || j + 1 >= placed.size()) continue;
            ++j;
        }
        const Placed& b = placed[j];
        const double step = b.along - a.along;
        if (b.run->attributes != r.attributes || std::fabs(b.across - a.across) > 0.1 * a.height ||
            step < 1.5 * a.height)
            continue;
        // The word and the blank after it, by the usual widths of a face.
        auto withBlank = [&](FaceKind face) {
            const double blank = blankAfter ? widthOf(' ', face, r.bold) * a.height / 1000 : 0;
            return a.advance(face) + blank;
        };
        samples.push_back(WidthSample{r.attributes, step / withBlank(FaceKind::Serif), step / withBlank(FaceKind::Sans),
                                      step / double(a.chars + (blankAfter ? 1 : 0))});
    }
    std::sort(samples.begin(), samples.end(),
              [](const WidthSample& x, const WidthSample& y) { return x.attributes < y.attributes; });
    std::vector<FittedWidth> fitted;
    for (auto i = samples.cbegin(); i != samples.cend();) {
        auto j = i;
        while (j != samples.cend() && j->attributes == i->attributes) ++j;
        if (j - i >= 2) fitted.push_back(fitOne(i, j));
        i = j;
    }
    if (fitted.empty()) return;
    std::vector<double> factors;
    for (const FittedWidth& f : fitted)
        if (f.face != FaceKind::Mono) factors.push_back(f.factor);
    std::sort(factors.begin(), factors.end());
    const double fallback = factors.empty() ? 0 : factors[factors.size() / 2];
    for (Placed& p : placed) {
        const TextRun& r = *p.run;
        if (r.hasExtent || r.face == FaceKind::Mono) continue;
        auto it = std::lower_bound(fitted.begin(), fitted.end(), r.attributes,
                                   [](const FittedWidth& f, uint32_t a) { return f.attributes < a; });
        if (it == fitted.end() || it->attributes != r.attributes) {
            if (fallback > 0) p.end = p.along + fallback * (p.end - p.along);
        } else if (it->face == FaceKind::Mono) {
            p.end = p.along + it->factor * double(p.chars);
        } else {
            p.end = p.along + it->factor * p.advance(it->face);
        }
    }
}

// The cosine and sine of a baseline angle in tenths of a degree (exact for none).
std::pair<double, double> turnCosSin(double tenths) {
    if (tenths == 0) return {1, 0};
    const double angle = tenths / 10.0 * M_PI / 180.0;
    return {std::cos(angle), std::sin(angle)};
}

// A run in the frame of the baseline whose angle has cosine c and sine s.
Placed place(const TextRun& r, double c, double s) {
    Placed p;
    p.along = r.x * c + r.y * s;
    p.across = -r.x * s + r.y * c;
    p.height = std::fabs(r.height);
    p.run = &r;
    // One pass over the text gives its length, what its characters are and
    // its advance in each kind of face.
    const uint16_t* serif = tableOf(FaceKind::Serif, r.bold);
    const uint16_t* sans = tableOf(FaceKind::Sans, r.bold);
    // Every width is a whole number of thousandths: the sums are kept as
    // integers (exact, and no chain of floating-point additions).
    int64_t units[3] = {0, 0, 0};
    p.chars = 0;
    bool allWide = true;
    uint32_t first = 0;
    for (size_t i = 0; i < r.text.size(); ++p.chars) {
        const uint32_t ch = nextUtf8(r.text, &i);
        if (p.chars == 0) first = ch;
        if (ch >= 0x20 && ch < 0x7F) {
            allWide = false;
            units[size_t(FaceKind::Serif)] += serif[ch - 0x20];
            units[size_t(FaceKind::Sans)] += sans[ch - 0x20];
            units[size_t(FaceKind::Mono)] += 600;
            continue;
        }
        allWide = allWide && wide(ch);
        units[size_t(FaceKind::Serif)] += int64_t(widthOf(ch, FaceKind::Serif, r.bold));
        units[size_t(FaceKind::Sans)] += int64_t(widthOf(ch, FaceKind::Sans, r.bold));
        units[size_t(FaceKind::Mono)] += int64_t(widthOf(ch, FaceKind::Mono, r.bold));
    }
    for (size_t k = 0; k < 3; ++k) p.units[k] = double(units[k]);
    p.wide = allWide ? p.chars : 0;
    p.letter = p.chars == 1 && ((first >= '0' && first <= '9') || isLatinLetter(first) || (first >= 0x370 && first <= 0x52F));
    p.blank = r.text.find_first_not_of(' ') == std::string::npos;
    if (r.hasExtent) {
        p.end = r.endX * c + r.endY * s;
    } else {
        p.end = p.along + p.advance(r.face);
    }
    return p;
}

// A line of text: the baseline and height of the run that started it, and
// where its runs are among the page's runs ordered line by line.
struct Line {
    double across;
    double height;
    size_t first = 0, count = 0;
    // The runs it took last (a ring, count of them filled), and how far
    // along the line a run must start to be clear of all of them: neither
    // laid over one nor repeating one.
    std::array<uint32_t, 8> recent{};
    double clear = -HUGE_VAL;
    // The run that began the stretch the latest run is in (the first run,
    // or one that started a column's gap after the run before it).
    uint32_t stretchRun = 0;
    // From where its runs start to where they end along the baseline.
    double from = HUGE_VAL, to = -HUGE_VAL;
};

// A run apart from a line (further than a column gap from all its text)
// shares it only as closely as the smaller of their sizes allows: a line in
// large type beside a column of small lines must not take in the small
// lines above and below its baseline.
bool onLine(const Line& l, const Placed& p) {
    const double em = std::max(l.height, p.height);
    const bool apart = p.along - l.to > kColumnGap * em || l.from - p.end > kColumnGap * em;
    const double height = apart ? std::min(l.height, p.height) : em;
    return std::fabs(l.across - p.across) <= kLineTolerance * height;
}

// b, drawn after a on a line, is laid over it: other attributes (or the
// same, for words that start where a does), b starts before a's first
// stretch ends, and they share a stretch of the shorter.
// (A word that follows another starts near its end, even where the
// estimated end runs over it.)
bool laidOver(const Placed& a, const Placed& b) {
    // Blanks are no text to lay over or be laid over: a producer that draws
    // the blanks of a line in a face of their own, before or after its
    // words, means them as the gaps between those words.
    if (a.blank || b.blank) return false;
    // In the same attributes only words laid over from near the same start
    // (an accent drawn over its letter stays with it).
    const bool same = a.run->attributes == b.run->attributes;
    if (same && (a.chars < 2 || b.chars < 2 || std::fabs(a.along - b.along) > 0.01 * a.height)) return false;
    const double shared = std::min(a.end, b.end) - std::max(a.along, b.along);
    const double shorter = std::min(a.end - a.along, b.end - b.along);
    return shorter > 0 && shared > kOverprint * shorter && b.along < a.along + kOverprint * (a.end - a.along);
}

// b repeats a: the same text drawn again at nearly the same place (a bolder
// look by drawing twice); it is read once.
bool repeats(const Placed& a, const Placed& b) {
    const double near = kRepeatOffset * std::max(a.height, b.height);
    return std::fabs(a.along - b.along) <= near && std::fabs(a.across - b.across) <= near && a.run->text == b.run->text;
}

// A blank drawn at `at`, inside a run of wide characters only (set at one
// pitch, the run's extent over its characters), goes between the two
// characters nearest to it: inserted into `text`, where the run's text starts
// at `offset` (blanks put in before are passed over). False when it does not
// fall inside such a run.
bool splitAt(const Placed& word, double at, std::string* text, size_t offset) {
    if (word.wide < 2 || word.wide != word.chars || !(word.end > word.along)) return false;
    const double pitch = (word.end - word.along) / double(word.chars);
    const double k = std::round((at - word.along) / pitch);
    if (!(k >= 1 && k < double(word.chars))) return false;
    size_t i = offset;
    for (size_t seen = 0; i < text->size() && seen < size_t(k);) {
        if ((*text)[i] == ' ') {
            ++i;
            continue;
        }
        nextUtf8(*text, &i);
        ++seen;
    }
    if ((*text)[i - 1] != ' ' && (i >= text->size() || (*text)[i] != ' ')) text->insert(i, 1, ' ');
    return true;
}

}  // namespace

std::string layoutTurn(const std::vector<const TextRun*>& runs, const double* frame) {
    std::vector<Placed> placed;
    placed.reserve(runs.size());
    const std::pair<double, double> cs = turnCosSin(frame ? *frame : 0);
    for (const TextRun* r : runs) {
        const std::pair<double, double> own = frame ? cs : turnCosSin(r->escapement);
        placed.push_back(place(*r, own.first, own.second));
    }
    fitFaceWidths(placed);
    std::vector<Line> lines;
    constexpr size_t kDropped = SIZE_MAX;  // a run read once already
    std::vector<size_t> lineOf(placed.size());
    for (size_t i = 0; i < placed.size(); ++i) {
        const Placed& p = placed[i];
        // The most recent lines first: text mostly comes line by line.
        size_t found = lines.size();
        for (size_t k = lines.size(); k-- > 0;) {
            if (onLine(lines[k], p)) {
                found = k;
                break;
            }
        }
        // A run laid over one its line took lately starts a line of its own
        // at the same height: each text stays whole, read after the other.
        // A run that repeats one is dropped.
        bool dropped = false, over = false;
        if (found < lines.size() && p.along < lines[found].clear) {
            const Line& l = lines[found];
            // Its latest runs, and the one that began their stretch.
            const size_t n = std::min(l.count, l.recent.size());
            for (size_t k = 0; k <= n; ++k) {
                const uint32_t run = k < n ? l.recent[k] : l.stretchRun;
                const Placed& a = placed[run];
                dropped = dropped || repeats(a, p);
                over = over || laidOver(a, p);
            }
        }
        if (dropped) {
            lineOf[i] = kDropped;
            continue;
        }
        if (over) found = lines.size();
        if (found == lines.size()) lines.push_back(Line{p.across, p.height, 0, 0, {}, -HUGE_VAL, uint32_t(i)});
        lineOf[i] = found;
        Line& l = lines[found];
        if (l.count > 0) {
            const Placed& last = placed[l.recent[(l.count - 1) % l.recent.size()]];
            if (p.along < last.along || p.along - last.end > kColumnGap * std::max(p.height, last.height))
                l.stretchRun = uint32_t(i);
        }
        l.recent[l.count % l.recent.size()] = uint32_t(i);
        l.from = std::min(l.from, p.along);
        l.to = std::max(l.to, p.end);
        l.clear = std::max(l.clear, std::max(p.along + kOverprint * (p.end - p.along), p.along) +
                                        kRepeatOffset * p.height + 1e-9);
        ++l.count;
    }
    // Lines from the top down; the runs of each line together, in the order
    // they came, then from the start of the baseline on.
    std::vector<size_t> order(lines.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = k;
    auto above = [&](size_t a, size_t b) { return lines[a].across > lines[b].across; };
    if (!std::is_sorted(order.begin(), order.end(), above)) std::stable_sort(order.begin(), order.end(), above);
    std::vector<size_t> next(lines.size());
    size_t at = 0;
    for (size_t k : order) {
        lines[k].first = next[k] = at;
        at += lines[k].count;
    }
    std::vector<Placed*> ordered(at);
    for (size_t i = 0; i < placed.size(); ++i)
        if (lineOf[i] != kDropped) ordered[next[lineOf[i]]++] = &placed[i];
    auto before = [](const Placed* a, const Placed* b) { return a->along < b->along; };
    std::vector<LineText> texts;
    texts.reserve(lines.size());
    std::vector<double> spacing;
    // Where columns start: after a gap of kColumnGap ems on some line.
    std::vector<double> columnStarts;
    for (size_t k : order) {
        Placed** run = ordered.data() + lines[k].first;
        const size_t n = lines[k].count;
        if (!std::is_sorted(run, run + n, before)) std::stable_sort(run, run + n, before);
        fitWidePitch(run, n);
        for (size_t i = 1; i < n; ++i)
            if (run[i]->along - run[i - 1]->end > kColumnGap * std::max(run[i]->height, run[i - 1]->height))
                columnStarts.push_back(run[i]->along);
    }
    std::sort(columnStarts.begin(), columnStarts.end());
    // A narrower gap parts a line where a column starts.
    auto columnAt = [&](double x, double em) {
        auto it = std::lower_bound(columnStarts.begin(), columnStarts.end(), x - kColumnAlign * em);
        return it != columnStarts.end() && *it <= x + kColumnAlign * em;
    };
    for (size_t k : order) {
        Placed** run = ordered.data() + lines[k].first;
        const size_t n = lines[k].count;
        letterSpacing(run, n, &spacing);
        LineText segments;
        // A stretch holds the rest of the line's text at most, and a blank
        // before each run.
        size_t rest = n;
        for (size_t i = 0; i < n; ++i) rest += run[i]->run->text.size();
        // The latest run of text in the stretch, and where its text starts.
        const Placed* wordStart = nullptr;
        size_t wordOffset = 0;
        for (size_t i = 0; i < n; ++i) {
            const Placed& p = *run[i];
            const double em = std::max(p.height, i > 0 ? run[i - 1]->height : 0.0);
            const double gap = i > 0 ? p.along - run[i - 1]->end : 0;
            if (i == 0 || gap > kColumnGap * em || (gap > kNarrowColumnGap * em && columnAt(p.along, em))) {
                wordStart = p.blank ? nullptr : &p;
                wordOffset = 0;
                segments.push_back(Segment{p.along, p.height, {}, p.end});
                segments.back().text.reserve(rest);
                segments.back().text = p.run->text;
                rest -= p.run->text.size() + 1;
                continue;
            }
            rest -= p.run->text.size() + 1;
            segments.back().end = std::max(segments.back().end, p.end);
            std::string& text = segments.back().text;
            if (p.blank) {
                // One blank at most, and where it falls inside a run of
                // wide characters drawn without their blanks, between the
                // two characters it falls between.
                if (wordStart != nullptr && splitAt(*wordStart, p.along, &text, wordOffset)) continue;
                if (text.back() != ' ') text += ' ';
                continue;
            }
            wordStart = &p;
            wordOffset = text.size();
            const bool blankThere = text.back() == ' ' || p.run->text.front() == ' ';
            const double spaced = std::min(spacing[i - 1], spacing[i]);
            // A word gap counts in the size of the text before it, as a
            // reader of the page measures it (a small footnote mark and the
            // word after it are apart by a small blank).
            const double h = run[i - 1]->height;
            const double wordGap = std::max(kWordGap * h, std::min(spaced + kWordGap * h, kLetterSpacedGap * h));
            if (!blankThere && gap > wordGap) text += ' ';
            text += p.run->text;
        }
        for (Segment& seg : segments) attachAccents(seg.text);
        texts.push_back(std::move(segments));
    }
    joinHyphenated(texts);
    size_t bytes = 0;
    for (const LineText& line : texts)
        for (const Segment& seg : line) bytes += seg.text.size() + 1;
    std::string out;
    out.reserve(bytes);
    bool lineStart = true;
    for (const Segment* seg : readingOrder(texts)) {
        if (seg == nullptr) {
            out += '\n';
            lineStart = true;
            continue;
        }
        if (!lineStart && !out.empty() && out.back() != ' ' && (seg->text.empty() || seg->text.front() != ' ')) out += ' ';
        out += seg->text;
        lineStart = false;
    }
    return out;
}

}  // namespace filterhost
