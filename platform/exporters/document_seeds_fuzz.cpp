// Writes the seeds of the document readers' fuzz target into a folder: RTF
// and HTML bodies and DOC files with note, bookmark and picture lines.
#include <cstdio>
#include <string>

namespace {

// Binary mode keeps the "\r\n" and NUL bytes as given. fclose stands before ok in the test so that
// the file is closed after a short write too, and its result counts because buffered bytes may
// fail only then.
bool put(const std::string& dir, const char* name, const std::string& bytes) {
    FILE* f = fopen((dir + "/" + name).c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    const struct {
        const char* name;
        // A std::string carries its length, so the NUL at the end of body.rtf is written as well.
        std::string bytes;
    } seeds[] = {
        {"body.rtf",
         "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}{\\colortbl;\\red0\\green0\\blue255;}"
         "{\\*\\generator x;}\\f0 caf\\'e9\\par \\uc1\\u8364?\\tab{\\pict\\bin4 abcd}\\{\\}\\\\ end\\par}\r\n" +
             std::string(1, '\0')},
        {"nested.rtf", "{\\rtf1 " + std::string(600, '{') + "deep" + std::string(600, '}') + "}"},
        {"body.html",
         "<!DOCTYPE html><html><head><title>t</title><style>p{}</style></head><body><p>caf&eacute; &#8364; "
         "&#x41;<br><a title=\"a > b\">x</a><pre>a\n  b</pre><script>no</script><!-- c --></body></html>"},
        {"open.html", "<html><body>" + std::string(300, '<') + "b"},
        {"doc.doc",
         "#!doc format=200 class=1\ntitle T\nnote header H\nnote footnote F\ntext a\nbreak\nanchor a1\n"
         "linkto a1\ntext back\n/link\nbreak\npicture 1440 720 p/x.png\nbreak\npage\nheading 9 Deep\ntext b\nbreak\n"},
        {"text.txt", "plain\r\ntext\n"},
    };
    // The folder must exist, as put() does not make it. The first seed that cannot be written ends
    // the run with 1; a wrong argument count ends it with 2.
    for (const auto& s : seeds)
        if (!put(dir, s.name, s.bytes)) return 1;
    return 0;
}
