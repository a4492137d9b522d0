/*
 * Evaluates a pattern in three layers. The logical layer reads operators and parentheses from left
 * to right and hands each plain term to the term layer, which cuts it into elements and searches
 * for a way to make them cover the whole name. Single elements are tested by the small functions
 * at the top. A result of -1 passes up through the layers, so callers must tell it apart from a
 * match instead of testing for nonzero.
 */
#include "match.h"

#include <cstring>
#include <vector>

int Stop(char x) { return x == '\0' || std::strchr("#&(),~", x) != nullptr; }

// The null check is needed because strchr also finds the string's terminator, which would make
// '\0' count as a pattern character.
int matchch(char testchar) { return testchar != '\0' && std::strchr("#&'()*+,?[]{}~", testchar) != nullptr; }

int cmatch(char Char1, char Char2) { return Char1 == Char2; }

int nxpat(const char* Pat, int* PatOff)
{
    int len = 0;
    switch (Pat[0]) {
    case '\'':
        // A quote at the very end has nothing to quote, so it cannot be parsed.
        len = Pat[1] != '\0' ? 2 : 0;
        break;
    case '{':
    case '[': {
        const char* close = std::strchr(Pat + 1, Pat[0] == '{' ? '}' : ']');
        // The length includes both brackets: in "{abc}" the close is at offset 4, giving 5.
        len = close != nullptr ? static_cast<int>(close - Pat) + 1 : 0;
        break;
    }
    default:
        len = Stop(Pat[0]) ? 0 : 1;
        break;
    }
    if (len > 0 && PatOff != nullptr)
        *PatOff += len;
    return len;
}

const char* nxlogpat(const char* Pat)
{
    while (!Stop(*Pat)) {
        int len = nxpat(Pat, nullptr);
        if (len == 0)
            return nullptr;
        Pat += len;
    }
    return Pat;
}

// Expects Pat just after the '{'. Members are tested in order and the first hit decides, so a
// malformed range is reported only if the scan gets that far.
int inclass(char TestChar, const char* Pat)
{
    auto test = static_cast<unsigned char>(TestChar);
    bool negate = false;
    if (*Pat == '~') {
        negate = true;
        ++Pat;
    }
    for (;;) {
        auto lo = static_cast<unsigned char>(*Pat);
        if (lo == '\0')
            return -1;
        // Reaching the end means no member matched: "{}" matches nothing and "{~}" matches any
        // character.
        if (lo == '}')
            return negate ? 1 : 0;
        ++Pat;
        bool found;
        if (*Pat == '-') {
            char hiChar = Pat[1];
            if (Stop(hiChar))
                return -1;
            auto hi = static_cast<unsigned char>(hiChar);
            Pat += 2;
            found = lo <= test && test <= hi;
        } else {
            found = lo == test;
        }
        if (found)
            return negate ? 0 : 1;
    }
}

int smatch(const char* Str, const char* Pat)
{
    const char* text = Pat + 1;
    const char* close = std::strchr(text, ']');
    if (close == nullptr || close == text)
        return 0;
    auto len = static_cast<std::size_t>(close - text);
    // strncmp stops at the end of Str, so a name shorter than the literal is a mismatch. "[a*b]"
    // against "a*bc" returns 3.
    return std::strncmp(Str, text, len) == 0 ? static_cast<int>(len) : 0;
}

int omatch(const char* Str, const char* Pat, int WildCard)
{
    // No element matches the end of the name; this also ends the "+" loop in compute.
    if (*Str == '\0')
        return 0;
    if (WildCard)
        return 1;
    switch (*Pat) {
    case '?':
    case '*':
        return 1;
    case '{':
        return inclass(*Str, Pat + 1);
    case '\'':
        return cmatch(*Str, Pat[1]);
    case '[':
        // This function accounts for exactly one character, so a longer literal cannot match here;
        // compute handles those itself.
        return smatch(Str, Pat) == 1 ? 1 : 0;
    default:
        return cmatch(*Str, *Pat);
    }
}

namespace {

// One term split into its elements, matched by memoised recursion so that
// runs of "*" and "+" cost polynomial time rather than exponential.
class TermMatcher {
public:
    TermMatcher(const char* str, std::vector<const char*> elems)
        : str_(str), n_(static_cast<int>(std::strlen(str))), elems_(std::move(elems)),
          memo_(static_cast<std::size_t>(n_ + 1) * (elems_.size() + 1), kUnknown)
    {
    }

    int run() { return at(0, 0); }

private:
    // Must differ from the storable results -1, 0 and 1.
    static constexpr signed char kUnknown = -2;

    int at(int i, std::size_t j)
    {
        // One row per name position, with an extra column for the end of the term: with 2
        // elements, i = 3 and j = 1 give slot 10. The reference survives the recursion because
        // memo_ is never resized.
        signed char& slot = memo_[static_cast<std::size_t>(i) * (elems_.size() + 1) + j];
        if (slot == kUnknown)
            slot = static_cast<signed char>(compute(i, j));
        return slot;
    }

    // Tries the rest of the term from element next for every end of a run
    // from hi down to lo.
    int rest_from(int hi, int lo, std::size_t next)
    {
        for (int k = hi; k >= lo; --k) {
            int r = at(k, next);
            // An invalid result stops the scan too, even if a shorter run would have matched.
            if (r != 0)
                return r;
        }
        return 0;
    }

    int compute(int i, std::size_t j)
    {
        // The elements are used up, so it is a match only if the name is as well.
        if (j == elems_.size())
            return i == n_ ? 1 : 0;
        const char* e = elems_[j];
        switch (*e) {
        case '[': {
            int len = smatch(str_ + i, e);
            return len == 0 ? 0 : at(i + len, j + 1);
        }
        case '*':
            return rest_from(n_, i, j + 1);
        case '+': {
            if (j + 1 == elems_.size())
                return -1;  // "+" with no element to repeat
            const char* rep = elems_[j + 1];
            // Counts how far the repeated element can run. The run may be empty: for "a+bc"
            // against "ac", m stays at i and matching goes on with "c".
            int m = i;
            for (;;) {
                int r = omatch(str_ + m, rep, 0);
                if (r < 0)
                    return -1;
                if (r == 0)
                    break;
                ++m;
            }
            return rest_from(m, i, j + 2);
        }
        default: {
            int r = omatch(str_ + i, e, 0);
            if (r <= 0)
                return r;
            return at(i + 1, j + 1);
        }
        }
    }

    const char* str_;
    int n_;
    // Must stay declared before memo_, whose initialiser uses its size; the same goes for n_.
    std::vector<const char*> elems_;
    std::vector<signed char> memo_;
};

}  // namespace

int match_pattern(const char* Str, const char* Pat, const char** NextPat)
{
    if (Stop(*Pat)) {
        *NextPat = Pat;
        return 1;
    }
    std::vector<const char*> elems;
    const char* p = Pat;
    while (!Stop(*p)) {
        // The whole term is split before matching starts, so an unclosed bracket gives -1 whatever
        // the name is.
        int len = nxpat(p, nullptr);
        if (len == 0) {
            *NextPat = p;
            return -1;
        }
        elems.push_back(p);
        p += len;
    }
    *NextPat = p;
    TermMatcher matcher(Str, std::move(elems));
    int r = matcher.run();
    *NextPat = p;
    return r;
}

// The operators have equal precedence: "x*,y*&*z" means (x* or y*) and *z, so "xa" fails. Level is
// -1 outside parentheses and grows by one per group.
int match_logical(const char* Str, const char* Pat, int Level, const char** NextPat)
{
    enum class Op { Or, And };
    bool result = false;
    bool negate = false;
    Op op = Op::Or;
    // This lets a pattern start with "," but makes a leading "&" invalid.
    bool opGiven = true;  // at the start, "or" counts as given
    const char* p = Pat;
    for (;;) {
        char c = *p;
        if (c == ',') {
            if (opGiven && op == Op::And)
                return -1;
            op = Op::Or;
            opGiven = true;
            ++p;
            continue;
        }
        if (c == '&' || c == '#') {
            if (opGiven && op == Op::Or)
                return -1;
            op = Op::And;
            opGiven = true;
            ++p;
            continue;
        }
        if (c == '~') {
            negate = !negate;
            ++p;
            continue;
        }
        if (c == ')') {
            if (Level == -1)
                return -1;
            *NextPat = p + 1;
            return result ? 1 : 0;
        }
        if (c == '\0') {
            if (Level != -1)
                return -1;
            *NextPat = p;
            return result ? 1 : 0;
        }
        // Two terms need an operator between them; in "a~b" the "~" ends the first term without
        // supplying one.
        if (!opGiven)
            return -1;
        int value;
        const char* next = p;
        if (c == '(') {
            value = match_logical(Str, p + 1, Level + 1, &next);
            if (value < 0)
                return -1;
            p = next;
        } else if (op == Op::And && !result) {
            // The result is already false and "and" cannot change it, so the term is only stepped
            // over. A bad range inside it therefore goes unreported.
            const char* end = nxlogpat(p);
            if (end == nullptr)
                return -1;
            p = end;
            negate = false;
            opGiven = false;
            continue;
        } else {
            value = match_pattern(Str, p, &next);
            if (value < 0)
                return -1;
            p = next;
        }
        // Negation covers just the next term or group: for "x.o", "~(*.o,*.a)" turns the group's 1
        // into 0.
        bool v = negate ? value == 0 : value != 0;
        result = op == Op::Or ? (result || v) : (result && v);
        negate = false;
        opGiven = false;
    }
}

int match(const char* Str, const char* Pat)
{
    if (std::strcmp(Pat, "*") == 0)
        return 1;
    const char* next = Pat;
    return match_logical(Str, Pat, -1, &next);
}

int ismatchstring(const char* string)
{
    int count = 0;
    // Quoted characters and closed "[...]" literals are skipped. Braces count singly, so "{a-z}"
    // adds 2.
    for (const char* p = string; *p; ++p) {
        if (*p == '\'' && p[1] != '\0') {
            ++p;
            continue;
        }
        if (*p == '[') {
            const char* close = std::strchr(p + 1, ']');
            if (close != nullptr) {
                p = close;
                continue;
            }
        }
        if (matchch(*p))
            ++count;
    }
    return count;
}
