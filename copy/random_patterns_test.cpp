// Random patterns of the copy utility's own language (wildcards, classes,
// repeats, bracketed literals, quoted characters, "and", "or", "not" and
// groups) over random trees: the files copied are those a model of the
// language's rules selects (names are bytes; case matters; a dot is a
// character like any other, so "*.*" wants one).
#include "copy/testing/tree_case.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace ferrytest;
namespace fs = std::filesystem;

// --- Patterns --------------------------------------------------------------------

// A pattern as a structure; the model below evaluates the structure, the
// program is given its text.
struct Element {
    enum Kind { One, Run, Literal, Class, Repeat, Text } kind = Literal;
    char ch = 0;               // Literal
    std::string set;           // Class: pairs of bounds, "aazz" for a and z
    bool negated = false;      // Class
    std::vector<Element> sub;  // Repeat: the one element repeated
    std::string text;          // Text: a bracketed literal
};

struct Term {
    char op = ',';  // ',' or '&' before the term (none for the first)
    bool negated = false;
    std::vector<Element> elements;  // a wildcard term, or
    std::vector<Term> group;        // a group in parentheses when not empty
};
bool element_takes(const Element& e, char c)
{
    switch (e.kind) {
    case Element::One: return true;
    case Element::Literal: return e.ch == c;
    case Element::Class: {
        bool in = false;
        for (std::size_t i = 0; i + 1 < e.set.size(); i += 2)
            in |= c >= e.set[i] && c <= e.set[i + 1];
        return in != e.negated;
    }
    case Element::Repeat: return element_takes(e.sub[0], c);
    default: return false;
    }
}

bool elements_match(const std::vector<Element>& es, std::size_t k, const std::string& s, std::size_t at)
{
    if (k == es.size())
        return at == s.size();
    const Element& e = es[k];
    if (e.kind == Element::Run || e.kind == Element::Repeat) {
        for (std::size_t end = at;; ++end) {
            if (elements_match(es, k + 1, s, end))
                return true;
            if (end == s.size() || (e.kind == Element::Repeat && !element_takes(e, s[end])))
                return false;
        }
    }
    if (e.kind == Element::Text)
        return s.compare(at, e.text.size(), e.text) == 0 && elements_match(es, k + 1, s, at + e.text.size());
    return at < s.size() && element_takes(e, s[at]) && elements_match(es, k + 1, s, at + 1);
}

bool terms_match(const std::vector<Term>& terms, const std::string& name)
{
    bool result = false;
    for (std::size_t i = 0; i < terms.size(); ++i) {
        const Term& t = terms[i];
        bool v = (t.group.empty() ? elements_match(t.elements, 0, name, 0) : terms_match(t.group, name)) != t.negated;
        result = i == 0 ? v : t.op == ',' ? (result || v) : (result && v);
    }
    return result;
}

std::string render(const std::vector<Element>& es)
{
    std::string s;
    for (const Element& e : es) {
        switch (e.kind) {
        case Element::One: s += '?'; break;
        case Element::Run: s += '*'; break;
        case Element::Literal:
            s += literal_pattern(std::string(1, e.ch));
            break;
        case Element::Class:
            s += e.negated ? "{~" : "{";
            for (std::size_t i = 0; i + 1 < e.set.size(); i += 2) {
                s += e.set[i];
                if (e.set[i + 1] != e.set[i])
                    s += std::string("-") + e.set[i + 1];
            }
            s += '}';
            break;
        case Element::Repeat:
            s += '+';
            s += render(e.sub);
            break;
        case Element::Text: s += "[" + e.text + "]"; break;
        }
    }
    return s;
}

std::string render(const std::vector<Term>& terms)
{
    std::string s;
    for (std::size_t i = 0; i < terms.size(); ++i) {
        if (i > 0)
            s += terms[i].op;
        if (terms[i].negated)
            s += '~';
        if (terms[i].group.empty()) {
            s += render(terms[i].elements);
        } else {
            s += '(';
            s += render(terms[i].group);
            s += ')';
        }
    }
    return s;
}

Element random_class(TreeCase& c)
{
    static const char* const kSets[] = {"az", "AZ", "09", "azAZ", "aeiiou", "..", "  __", "09az", "xx"};
    Element e;
    e.kind = Element::Class;
    e.set = kSets[c.gen.below(static_cast<int>(std::size(kSets)))];
    e.negated = c.gen.chance(30);
    return e;
}

// A wildcard term: a common one, or a name of the tree with some of its
// characters made wildcards, classes, repeats and bracketed literals.
std::vector<Element> random_elements(TreeCase& c)
{
    std::vector<Element> es;
    auto lit = [](char ch) {
        Element e;
        e.ch = ch;
        return e;
    };
    auto kind = [](Element::Kind k) {
        Element e;
        e.kind = k;
        return e;
    };
    static const char* const kCommon[] = {"*",  "*.*",   "*.txt", "*.TXT", "?*",       "*.",  ".*",  "??",
                                          "*.c", "*.h",  "r*",    "*e*",   "*.tar.gz", "*a?", "R*",  "*.Txt",
                                          "?????", "*.?", "*.d*", "*.*.*", "*.bak"};
    if (c.tree.files.empty() || c.gen.chance(30)) {
        for (const char* p = kCommon[c.gen.below(static_cast<int>(std::size(kCommon)))]; *p; ++p)
            es.push_back(*p == '*' ? kind(Element::Run) : *p == '?' ? kind(Element::One) : lit(*p));
        return es;
    }
    std::string name = c.tree.files[c.gen.below(static_cast<int>(c.tree.files.size()))].name();
    for (std::size_t i = 0; i < name.size(); ++i) {
        int roll = c.gen.below(100);
        if (roll < 6) {
            es.push_back(kind(Element::One));
        } else if (roll < 10) {
            es.push_back(kind(Element::Run));
            i += static_cast<std::size_t>(c.gen.below(4));
        } else if (roll < 14) {
            es.push_back(random_class(c));
        } else if (roll < 17) {
            Element r = kind(Element::Repeat);
            r.sub.push_back(c.gen.chance(50) ? random_class(c) : lit(name[i]));
            es.push_back(r);
        } else if (roll < 21 && name[i] != ']') {
            Element t = kind(Element::Text);
            std::size_t len = 1 + static_cast<std::size_t>(c.gen.below(5));
            while (i < name.size() && name[i] != ']' && t.text.size() < len)
                t.text += name[i++];
            --i;
            es.push_back(t);
        } else {
            es.push_back(lit(name[i]));
        }
    }
    return es;
}

std::vector<Term> random_terms(TreeCase& c, int depth)
{
    std::vector<Term> terms(1 + static_cast<std::size_t>(c.gen.below(3)));
    for (std::size_t t = 0; t < terms.size(); ++t) {
        terms[t].op = c.gen.chance(60) ? ',' : '&';
        terms[t].negated = c.gen.chance(25);
        if (depth < 2 && c.gen.chance(15))
            terms[t].group = random_terms(c, depth + 1);
        else
            terms[t].elements = random_elements(c);
    }
    return terms;
}

TEST(RandomTrees, PatternsSelectWhatTheirRulesSay)
{
    int count = treeCount(24);
    for (int i = 0; i < count; ++i) {
        TreeCase c(baseSeed() + 2000 + static_cast<uint64_t>(i));
        c.make();
        std::vector<Term> terms = random_terms(c, 0);
        bool recurse = c.gen.chance(70);
        std::vector<std::string> args;
        add_if(&args, recurse, "-r");
        args.push_back(std::string("src/") += render(terms));
        args.push_back("dst");
        RunResult r = c.run(args);

        // Without a wildcard outside quotes and brackets the pattern is a
        // plain name, looked up as it stands: one that is missing is
        // reported and counted.
        bool plain = terms.size() == 1 && !terms[0].negated && terms[0].group.empty();
        for (const Element& e : terms[0].elements)
            plain &= e.kind == Element::Literal || e.kind == Element::Text;
        std::string plainName;
        for (const Element& e : terms[0].elements)
            plainName += e.kind == Element::Text ? e.text : std::string(1, e.ch);
        if (plain && fs::is_directory(c.tmp / "src/" + plainName))
            continue;  // the name of a folder: all its files, another case

        std::set<std::string> expected;
        for (const TreeFile& f : c.tree.files)
            if ((recurse || f.folder().empty()) && terms_match(terms, f.name()))
                expected.insert(f.path);
        EXPECT_EQ(files_below(c.tmp / "dst"), expected) << c.trace();
        for (const std::string& p : expected)
            expect_same_file(c.tmp / "src/" + p, c.tmp / "dst/" + p, c.trace() + " " + p);
        if (expected.empty() && plain && !recurse) {
            EXPECT_EQ(r.status, 1) << c.trace() << "\n" << r.err;
            // named as a pattern that matches only it
            std::string said = "; ### File src/";
            said += literal_pattern(plainName);
            said += " does not exist\n";
            EXPECT_EQ(r.out, said) << c.trace();
        } else {
            EXPECT_EQ(r.status, 0) << c.trace() << "\n" << r.err;
            if (expected.empty())
                EXPECT_NE(r.err.find("### No file matches"), std::string::npos) << c.trace() << "\n" << r.err;
            else
                EXPECT_EQ(r.err, "") << c.trace();
        }
    }
}

// With -z every file below the working folder is tested by its whole path
// ("*" and "?" take "/" too), so the terms that widen the set name src.
TEST(RandomTrees, SkimLaterTestsWholePaths)
{
    int count = treeCount(16);
    for (int i = 0; i < count; ++i) {
        TreeCase c(baseSeed() + 9000 + static_cast<uint64_t>(i));
        c.make();
        auto inSrc = [&c]() {
            std::vector<Element> es;
            for (char ch : std::string("src/")) {
                Element e;
                e.ch = ch;
                es.push_back(e);
            }
            if (c.gen.chance(60)) {
                Element run;
                run.kind = Element::Run;
                es.push_back(run);
            }
            std::vector<Element> rest = random_elements(c);
            es.insert(es.end(), rest.begin(), rest.end());
            return es;
        };
        std::vector<Term> terms(1 + static_cast<std::size_t>(c.gen.below(3)));
        for (std::size_t t = 0; t < terms.size(); ++t) {
            terms[t].op = t > 0 && c.gen.chance(50) ? '&' : ',';
            terms[t].negated = terms[t].op == '&' && c.gen.chance(50);
            terms[t].elements = terms[t].op == ',' ? inSrc() : random_elements(c);
        }
        RunResult r = c.run({"-r", "-z", render(terms), "dst"});

        std::set<std::string> expected;
        for (const TreeFile& f : c.tree.files)
            if (terms_match(terms, "src/" + f.path))
                expected.insert("src/" + f.path);
        EXPECT_EQ(files_below(c.tmp / "dst"), expected) << c.trace();
        for (const std::string& p : expected)
            expect_same_file(c.tmp / p, c.tmp / "dst/" + p, c.trace() + " " + p);
        EXPECT_EQ(r.status, 0) << c.trace() << "\n" << r.err;
        if (expected.empty())
            EXPECT_NE(r.err.find("### No file matches"), std::string::npos) << c.trace() << "\n" << r.err;
        else
            EXPECT_EQ(r.err, "") << c.trace();
    }
}

}  // namespace
