/*
 * Expands a file specification into directory entries and passes them to a callback in the form
 * the flags select. A specification starting with "@" names a list whose lines are expanded in
 * turn, possibly leading to further lists; others are searched and matched, with optional descent
 * into subdirectories. Both paths call each other through enumerate and share one NameEnumState,
 * which carries the nesting depth, the current line's comment, the count of missing names and the
 * directories being descended. The remaining functions split, quote and parse names and lines, and
 * the enumeration relies on their quoting to keep real names apart from patterns.
 */
#include "name.h"

#include "match.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace {

constexpr int kMaxNamesFileDepth = 32;
constexpr int kMaxEnvSubstitutions = 100;

bool is_sep(char c) { return c == '/' || c == '\\'; }
bool ends_in_sep(const std::string& s) { return !s.empty() && is_sep(s.back()); }

// Marks a directory as being descended for as long as it lives.
class DescentGuard {
public:
    DescentGuard(NameEnumState& st, std::pair<dev_t, ino_t> id) : st_(st) { st_.descent.push_back(id); }
    // A copy would pop the same directory a second time.
    DescentGuard(const DescentGuard&) = delete;
    DescentGuard& operator=(const DescentGuard&) = delete;
    ~DescentGuard() { st_.descent.pop_back(); }

private:
    NameEnumState& st_;
};

// At depth 0 this may end the process rather than return, so callers must close their files and
// searches first. The cap matters because an exit status keeps 8 bits: 256 missing names would
// otherwise report 0.
void finish(NameEnumState& st, int savedNameflag)
{
    st.nameflag = savedNameflag;
    if (st.recursiondepth == 0 && st.filesnotfound != 0) {
        std::fflush(stdout);
        std::exit(std::min(st.filesnotfound, 255));
    }
}

void count_missing(NameEnumState& st, int flags)
{
    if (flags & kNameCountMissing)
        st.filesnotfound += 1;
}

void report_failure(const NameRoutine& r, const dir_entry& e)
{
    if (r.failure) {
        r.failure(e.failed.c_str(), e.error);
        return;
    }
    // Flushing first keeps earlier normal output ahead of the message when both streams go to the
    // same place.
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", e.failed.c_str(), std::strerror(e.error));
}

// Null means the name did not come from a names file; a listed name without a comment yields an
// empty string instead.
const char* current_comment(const NameEnumState& st) { return st.recursiondepth > 0 ? st.comment.c_str() : nullptr; }

void call_routine(const NameEnumState& st, const NameRoutine& r, int flags, dir_entry* e)
{
    std::string path = e->directory + e->filename;
    // These three bits select the callback form. The values 12 and 28 select none, and a callback
    // that is not set is skipped.
    switch (flags & 0x1C) {
    case 0:
        if (r.entry)
            r.entry(e);
        break;
    case 4:
        if (r.nameDir)
            r.nameDir(e->file(), e->directory.c_str());
        break;
    case 8:
        if (r.path)
            r.path(path.c_str());
        break;
    case 16:
        if (r.entryComment)
            r.entryComment(e, current_comment(st));
        break;
    case 20:
        if (r.nameDirComment)
            r.nameDirComment(e->file(), e->directory.c_str(), current_comment(st));
        break;
    case 24:
        if (r.pathComment)
            r.pathComment(path.c_str(), current_comment(st));
        break;
    default:
        break;
    }
}

// Whether the last component of a plain name has no extension (a "." right
// after a separator does not count).
bool last_component_has_no_dot(const std::string& name)
{
    std::size_t start = name.find_last_of("/\\");
    start = start == std::string::npos ? 0 : start + 1;
    // Only the first dot is looked at, so "d.x/.a.c" counts as having no extension: the component
    // starts at 4 and so does its first dot.
    std::size_t dot = name.find('.', start);
    return dot == std::string::npos || dot == start;
}

// Splits a full native path into the entry's directory and name.
void split_native(dir_entry* e, const std::string& full)
{
    // For a directory the closing separator is removed to find the name and then put back: "a/b/"
    // becomes directory "a/" and name "b/".
    std::string path = full;
    bool isDir = e->dir != 0;
    if (isDir && ends_in_sep(path))
        path.pop_back();
    std::size_t slash = path.rfind('/');
    std::size_t namePos = slash == std::string::npos ? 0 : slash + 1;
    e->filename = path.substr(namePos);
    if (isDir)
        e->filename += '/';
    e->directory = path.substr(0, namePos);
}

void enumerate_pattern(NameEnumState& st, std::string& spec, const NameRoutine& routine, int flags, bool listed);
void enumerate_namesfile(NameEnumState& st, std::string& spec, const NameRoutine& routine, int flags);

void enumerate(NameEnumState& st, std::string& spec, const NameRoutine& routine, int flags, bool listed)
{
    // A names file that is itself being reported comes in with listed set, so it is treated as an
    // ordinary file and not opened as a list again.
    if (!spec.empty() && spec[0] == '@' && !listed)
        enumerate_namesfile(st, spec, routine, flags);
    else
        enumerate_pattern(st, spec, routine, flags, listed);
}

// A bracketed literal inside a pattern ("d/[a*b]") in quoted form ("d/a'*b"),
// which means the same to the matcher and leaves a plain name plain, so that
// it is looked up as the file it names.
static std::string quote_bracketed_literals(const std::string& spec)
{
    std::string out;
    out.reserve(spec.size() + 8);
    for (std::size_t i = 0; i < spec.size(); ++i) {
        // A quoted pair is copied whole, so a quoted "[" does not open a literal.
        if (spec[i] == '\'' && i + 1 < spec.size()) {
            out += spec[i];
            out += spec[++i];
            continue;
        }
        std::size_t close = spec[i] == '[' ? spec.find(']', i + 1) : std::string::npos;
        // An unclosed bracket or an empty "[]" is copied unchanged.
        if (close == std::string::npos || close == i + 1) {
            out += spec[i];
            continue;
        }
        out += quotefilespec(spec.substr(i + 1, close - i - 1));
        i = close;
    }
    return out;
}

void enumerate_pattern(NameEnumState& st, std::string& spec, const NameRoutine& routine, int flags, bool listed)
{
    int savedNameflag = st.nameflag;
    // While nameflag is set, only the names files themselves are reported, so ordinary names are
    // dropped here.
    if (st.nameflag && !listed) {
        st.nameflag = savedNameflag;
        return;
    }
    std::string working;
    if (!spec.empty() && spec[0] == '[') {
        // With a leading bracket the whole specification is literal. "[a*b]" leaves "a*b" in the
        // caller's string and "a'*b" in working.
        std::string inner = spec.substr(1);
        if (!inner.empty() && inner.back() == ']')
            inner.pop_back();
        spec = inner;
        working = quotefilespec(inner);
    } else {
        working = quote_bracketed_literals(spec);
    }

    int wild = ismatchstring(working.c_str());
    bool single = false;
    bool narrow = false;
    if (wild == 0) {
        // A plain name may be a directory, which takes a lookup to find out. Inside a names file
        // this is done only for names without an extension.
        if (!ends_in_sep(working) && !(flags & kNameNoLookup) &&
            (last_component_has_no_dot(working) || st.recursiondepth == 0)) {
            dir_entry probe;
            if (findfirs(working.c_str(), &probe)) {
                findclos(&probe);
                if (probe.dir)
                    working += '\\';
            }
        }
        // A directory is expanded with the default pattern. A plain name under kNameRecurse is not
        // single, because it then acts as a pattern to be matched at each level.
        if (ends_in_sep(working))
            working += default_pattern;
        else if (!(flags & kNameRecurse))
            single = true;
    } else if (wild == 1 && !(flags & kNameRecurse)) {
        const char* name = filespec(working.c_str());
        // For a pattern like "*.c" the search gets the pattern itself instead of "*"; match still
        // checks each result.
        narrow = name[0] == '*' && name[1] == '.' && name[2] != '\0';
    }

    if ((flags & kNameDiskInfo) && !st.infoset) {
        st.bps = sector();
        st.spc = cluster();
        st.cpu = clusters();
        st.infoset = 1;
    }

    std::size_t namePos = static_cast<std::size_t>(filespec(working.c_str()) - working.c_str());
    std::string matchpat = working.substr(namePos);
    std::string dirpart = working.substr(0, namePos);
    std::string search = (single || narrow) ? working : dirpart + "*";
    std::string entryDir = unquotefilespec(dirpart);

    std::optional<DescentGuard> guard;
    if ((flags & kNameRecurse) && !single) {
        struct stat info {};
        std::string native = NativePath(entryDir.empty() ? "." : entryDir);
        if (stat(native.c_str(), &info) == 0) {
            // Device and inode identify a directory even when a symbolic link leads to it. Only
            // directories now being descended are compared, so one reached by two separate
            // branches is still visited twice.
            std::pair<dev_t, ino_t> id{info.st_dev, info.st_ino};
            if (std::find(st.descent.begin(), st.descent.end(), id) != st.descent.end()) {
                std::fprintf(stderr, "### Directory %s leads back into the tree, not descended\n", entryDir.c_str());
                return;
            }
            guard.emplace(st, id);
        }
    }

    // Lives outside the loop because it carries the search position from findfirs to findnext.
    dir_entry e;
    bool first = true;
    for (;;) {
        bool found;
        if (single && (flags & kNameNoLookup)) {
            // Without a lookup the entry is built from the name alone, and its other fields keep
            // their defaults.
            e = dir_entry{};
            e.filename = unquotefilespec(matchpat);
            found = true;
        } else {
            found = first ? findfirs(search.c_str(), &e) : findnext(search.c_str(), &e);
        }
        first = false;

        bool matched;
        if (single) {
            if (!found && e.error != 0) {
                report_failure(routine, e);
                finish(st, savedNameflag);
                return;
            }
            if (!found) {
                std::printf("; ### File %s does not exist\n", working.c_str());
                count_missing(st, flags);
                finish(st, savedNameflag);
                return;
            }
            matched = true;
        } else {
            if (!found && e.error != 0) {
                report_failure(routine, e);
                // An open handle means one entry failed and the search can go on; without it the
                // search ends below.
                if (e.dirhandle != nullptr)
                    continue;  // the next entry of the same directory
            }
            if (!found)
                return;
            int r = match(e.file(), matchpat.c_str());
            if (r < 0) {
                std::fprintf(stderr, "### Pattern %s is invalid\n", matchpat.c_str());
                findclos(&e);
                // An invalid pattern is counted whatever the flags say, unlike a missing file.
                st.filesnotfound += 1;
                finish(st, savedNameflag);
                return;
            }
            matched = r == 1;
        }

        std::string full = entryDir;
        if (!full.empty() && !ends_in_sep(full))
            full += '\\';
        full += e.filename;
        if (!(flags & kNameKeepAsFound))
            split_native(&e, NativePath(full));
        else
            e.directory = entryDir;

        // The callback runs before the descent, so a directory is reported ahead of its contents.
        if (matched)
            call_routine(st, routine, flags, &e);

        // Descent does not depend on a match: "*.c" must still enter a directory named "src".
        if ((flags & kNameRecurse) && e.dir) {
            // The final separator is dropped for the comparison. Entering "." or ".." would lead
            // back to the same directory or its parent.
            std::string bare = e.filename.substr(0, e.filename.size() - 1);
            if (bare != "." && bare != "..") {
                std::string sub = quotefilespec(e.directory) + quotefilespec(e.filename) + matchpat;
                enumerate(st, sub, routine, flags, false);
            }
        }

        if (single) {
            findclos(&e);
            finish(st, savedNameflag);
            return;
        }
    }
}

void enumerate_namesfile(NameEnumState& st, std::string& spec, const NameRoutine& routine, int flags)
{
    int savedNameflag = st.nameflag;
    std::string file = spec.substr(1);
    bool fromStdin = false;
    // "@@file" asks for the names of the lists rather than their contents, and this mode holds for
    // nested lists until finish restores the flag. "@@" alone reads standard input.
    if (file.size() > 1 && file[0] == '@') {
        file.erase(0, 1);
        st.nameflag = 1;
    } else if (file == "@") {
        fromStdin = true;
    }

    // The limit also stops a list that includes itself.
    if (st.recursiondepth >= kMaxNamesFileDepth) {
        std::fprintf(stderr, "### Names files nested too deeply: %s\n", file.c_str());
        count_missing(st, flags);
        finish(st, savedNameflag);
        return;
    }

    if (st.nameflag && !fromStdin) {
        std::string listedName = file;
        // The raised depth keeps finish from ending the process before the list has been read.
        st.recursiondepth += 1;
        enumerate(st, listedName, routine, flags, true);
        st.recursiondepth -= 1;
    }

    FILE* fp = fromStdin ? stdin : std::fopen(NativePath(file).c_str(), "rb");
    if (fp == nullptr) {
        std::fprintf(stderr, "### Cannot open names file: %s\n", file.c_str());
        count_missing(st, flags);
        finish(st, savedNameflag);
        return;
    }

    std::string prefix;
    std::size_t lastSep = file.find_last_of("/\\");
    // Listed names are taken relative to the list: in "lists/all" the line "a.c" becomes
    // "lists/a.c".
    if (!fromStdin && lastSep != std::string::npos)
        prefix = file.substr(0, lastSep + 1);

    std::string line;
    while (nameline(fp, &line) == 0) {
        // Variables are replaced before the line is split, so a value may contribute quotes,
        // blanks or a comment. It also means a bracketed text here is a variable, not a literal.
        if (!CheckEnv(&line)) {
            std::fprintf(stderr, "### Too many variable references in names file line: %s\n", line.c_str());
            count_missing(st, flags);
            continue;
        }
        std::string lineComment;
        parsenameline(&line, &lineComment);
        if (line.empty()) {
            // A line without a name is passed on as a null path with its comment, but only in this
            // callback form.
            if ((flags & 0x1C) == 24 && routine.pathComment)
                routine.pathComment(nullptr, lineComment.c_str());
            continue;
        }
        std::string sub;
        if (line[0] == '@') {
            // The prefix goes after the "@" so that the result is still recognised as a list.
            sub = "@" + prefix + line.substr(1);
            lineComment.clear();
        } else {
            sub = prefix + line;
        }
        // Set again for each line because a nested list overwrites it.
        st.comment = lineComment;
        st.recursiondepth += 1;
        enumerate(st, sub, routine, flags, false);
        st.recursiondepth -= 1;
    }
    if (!fromStdin)
        std::fclose(fp);
    // Comes after fclose, since it may end the process. Misses from nested lists are acted on only
    // when the outermost one gets here.
    finish(st, savedNameflag);
}

}  // namespace

void nameenum(NameEnumState& state, std::string& namefile, const NameRoutine& routine, int flags)
{
    enumerate(state, namefile, routine, flags, false);
}

void nameproc(NameEnumState& state, std::string& namefile, int dirs, int stats, int /*exp*/,
              const NameRoutine& routine)
{
    nameenum(state, namefile, routine, (dirs ? kNameRecurse : 0) | (stats ? kNameDiskInfo : 0));
}

// Returns a pointer into text just after the last separator before the first unquoted pattern
// character, so "a/b*c/d" gives "b*c/d".
const char* filespec(const char* text)
{
    const char* name = text;
    for (const char* p = text; *p; ++p) {
        if (*p == '\'' && p[1] != '\0') {
            ++p;
            continue;
        }
        if (is_sep(*p))
            name = p + 1;
        else if (matchch(*p))
            break;
    }
    return name;
}

// Unlike filespec, this does not stop at wildcards. The separator is dropped except after a root:
// "a/b" gives "a", but "c:\x" gives "c:\".
std::string dirspec(const std::string& text)
{
    std::size_t cut = std::string::npos;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\'' && i + 1 < text.size()) {
            ++i;
            continue;
        }
        if (is_sep(text[i]))
            cut = i;
    }
    if (cut == std::string::npos)
        return std::string();
    bool keep = cut == 0 || (cut > 0 && text[cut - 1] == ':');
    return text.substr(0, keep ? cut + 1 : cut);
}

std::string quotefilespec(const std::string& in)
{
    std::string out;
    out.reserve(in.size() + 8);
    for (char c : in) {
        // The quote character counts as a pattern character and is doubled, which lets
        // unquotefilespec restore the original text.
        if (matchch(c))
            out += '\'';
        out += c;
    }
    return out;
}

std::string unquotefilespec(const std::string& in)
{
    std::string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        // A quote at the very end has nothing to protect and is kept.
        if (in[i] == '\'' && i + 1 < in.size())
            ++i;
        out += in[i];
    }
    return out;
}

std::string doublequotefilespec(const char* dir, const char* name)
{
    std::string d = dir != nullptr ? dir : "";
    std::string n = name != nullptr ? name : "";
    auto plain = [](const std::string& s) {
        for (char c : s)
            if (c == ' ' || matchch(c))
                return false;
        return true;
    };
    // Names without blanks or pattern characters are joined unchanged; otherwise both parts are
    // quoted inside one pair of double quotes.
    if (plain(d) && plain(n))
        return d + n;
    // Appended piece by piece: GCC 12 at -O3 warns falsely on "\"" + std::string.
    std::string quoted(1, '"');
    quoted += quotefilespec(d);
    quoted += quotefilespec(n);
    quoted += '"';
    return quoted;
}

void undoublequotefilespec(std::string* text)
{
    std::size_t open = text->find('"');
    while (open != std::string::npos) {
        std::size_t close = text->find('"', open + 1);
        if (close == std::string::npos)
            break;
        // The closing quote goes first so that the opening index stays valid. With both removed,
        // the text after the pair begins at close - 1. A quote without a partner is left in place.
        text->erase(close, 1);
        text->erase(open, 1);
        open = text->find('"', close - 1);
    }
}

// Double quotes may open and close anywhere in the name and are removed; blanks and ";" between
// them belong to the name. The line "a b".c ; note yields the name a b.c and the comment note.
void parsenameline(std::string* line, std::string* commentOut)
{
    std::string name;
    bool quoted = false;
    std::size_t i = 0;
    for (; i < line->size(); ++i) {
        char c = (*line)[i];
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        if (!quoted && (c == ' ' || c == '\t' || c == ';'))
            break;
        name += c;
    }
    std::string rest;
    if (i < line->size()) {
        ++i;
        while (i < line->size() && ((*line)[i] == ' ' || (*line)[i] == '\t' || (*line)[i] == ';'))
            ++i;
        rest = line->substr(i);
    }
    *line = name;
    if (commentOut != nullptr)
        *commentOut = rest;
}

// Returns 1 only when the input ends before anything was read, so a blank line gives 0 with an
// empty buffer and a last line without a line end is still delivered.
int nameline(FILE* stream, std::string* buffer)
{
    buffer->clear();
    int lineEnd = 0;
    bool readAny = false;
    for (;;) {
        int c = std::fgetc(stream);
        if (lineEnd != 0) {
            if (c == EOF)
                return 0;
            // Two different end characters form one line end, while two equal ones are two line
            // ends with a blank line between.
            if ((c == '\r' || c == '\n') && c != lineEnd)
                return 0;  // CR LF or LF CR: one line end
            std::ungetc(c, stream);
            return 0;
        }
        // Byte 26 ends the input in the same way as EOF.
        if (c == EOF || c == 26) {
            if (!readAny)
                return 1;
            return 0;
        }
        if (c == '\r' || c == '\n') {
            lineEnd = c;
            readAny = true;
            continue;
        }
        readAny = true;
        *buffer += c == '\t' ? ' ' : static_cast<char>(c);
    }
}

bool CheckEnv(std::string* line)
{
    for (int n = 0;; ++n) {
        // The search starts from the beginning each time, so brackets inside a substituted value
        // are expanded too. The limit stops a value that refers to itself.
        std::size_t open = line->find('[');
        if (open == std::string::npos)
            return true;
        if (n >= kMaxEnvSubstitutions)
            return false;
        std::size_t close = line->find(']', open + 1);
        // An unclosed bracket takes the rest of the line as the variable's name, and an unset
        // variable becomes empty text.
        std::size_t end = close == std::string::npos ? line->size() : close + 1;
        std::string var = line->substr(open + 1, (close == std::string::npos ? line->size() : close) - open - 1);
        const char* value = std::getenv(var.c_str());
        line->replace(open, end - open, value != nullptr ? value : "");
    }
}

// Digits and punctuation do not change under toupper, so "A1.TXT" and an empty name both return 1.
int isalluppercasefilename(const char* text)
{
    for (; *text; ++text)
        if (std::toupper(static_cast<unsigned char>(*text)) != static_cast<unsigned char>(*text))
            return 0;
    return 1;
}

void lowerfilename(char*) {}
