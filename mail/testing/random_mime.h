// Random MIME messages of valid structure for the mail reader's tests:
// multipart/mixed, alternative and related nested in one another, attached
// messages (message/rfc822) holding messages of their own, leaf bodies in
// base64, quoted-printable, 7bit and 8bit, and file names written plain,
// quoted, as RFC 2231 extended parameters (utf-8 and iso-8859-1) and as
// RFC 2047 encoded words (a long name in several words, each padded by
// itself, folded now and then), in the disposition or as the content type's
// name. Headers as mailers write them: names of headers and parameters in
// any case, parameters after the name (size, creation-date) or before it
// (x-unix-mode), Content-ID, RFC 2231 names with a language, quoted names
// holding semicolons, delimiter lines with blanks after the boundary, base64
// bodies without their last padding now and then. Lines
// end in CR LF, or in LF alone throughout a message now and then, or in one
// of them with the other before some delimiters (a body saved on Unix under
// headers written for the wire). Every file name is unique in its message so
// that a checker can match parts by name.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "html/testing/random_doc.h"

namespace mailtest {

class RandomMimeWriter {
public:
    explicit RandomMimeWriter(uint64_t seed) : rng_(seed) {}

    // A message; now and then with its lines ending in LF alone, as
    // messages saved on Unix systems are, and now and then with the other
    // line end before some of its delimiters.
    std::string make() {
        serial_ = 0;
        std::string m = message(0);
        const bool mixed = rng_.chance(15);
        if (rng_.chance(20)) {
            std::string lf;
            for (size_t i = 0; i < m.size(); ++i)
                if (!(m[i] == '\r' && i + 1 < m.size() && m[i + 1] == '\n')) lf += m[i];
            m.swap(lf);
        }
        return mixed ? otherEndsBeforeDelimiters(m) : m;
    }

    // The transfer encodings of a body, as mail clients write them: base64
    // in lines of lineLength characters (0: one line).
    static std::string base64(const std::string& in, size_t lineLength) {
        static const char* const a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string out;
        size_t col = 0;
        for (size_t i = 0; i < in.size(); i += 3) {
            uint32_t v = uint32_t(uint8_t(in[i])) << 16;
            if (i + 1 < in.size()) v |= uint32_t(uint8_t(in[i + 1])) << 8;
            if (i + 2 < in.size()) v |= uint8_t(in[i + 2]);
            out += a[(v >> 18) & 63];
            out += a[(v >> 12) & 63];
            out += i + 1 < in.size() ? a[(v >> 6) & 63] : '=';
            out += i + 2 < in.size() ? a[v & 63] : '=';
            if (lineLength && (col += 4) >= lineLength && i + 3 < in.size()) {
                out += "\r\n";
                col = 0;
            }
        }
        return out;
    }

    // Every byte that is not plain printable ASCII, and every blank, as
    // "=XX"; lines of at most 76 characters with soft breaks.
    static std::string quotedPrintable(const std::string& in) {
        std::string out, lineText;
        for (unsigned char c : in) {
            std::string t = (c > 32 && c < 127 && c != '=') ? std::string(1, char(c)) : "=" + hex2(c);
            if (lineText.size() + t.size() > 75) {
                out += lineText + "=\r\n";
                lineText.clear();
            }
            lineText += t;
        }
        return out + lineText;
    }

private:
    markuptest::Rng rng_;
    int serial_ = 0;

    // Half of the line ends before a delimiter ("--=_b...") the other way:
    // LF alone where the message has CR LF, CR LF where it has LF.
    std::string otherEndsBeforeDelimiters(const std::string& m) {
        std::string out;
        for (size_t i = 0; i < m.size(); ++i) {
            const bool crlf = m[i] == '\r' && m.compare(i, 7, "\r\n--=_b") == 0;
            const bool lf = m[i] == '\n' && (i == 0 || m[i - 1] != '\r') && m.compare(i, 6, "\n--=_b") == 0;
            if ((crlf || lf) && rng_.chance(50)) {
                out += crlf ? "\n" : "\r\n";
                i += crlf ? 1 : 0;
                continue;
            }
            out += m[i];
        }
        return out;
    }

    // A header or parameter name as mailers write it: as given, or now and
    // then in lower or upper case.
    std::string anyCase(const std::string& name) {
        const int pick = rng_.below(10);
        std::string out = name;
        for (char& c : out)
            if (pick == 0) c = char(tolower(uint8_t(c)));
            else if (pick == 1) c = char(toupper(uint8_t(c)));
        return out;
    }

    static std::string hex2(uint8_t v) {
        static const char* const d = "0123456789ABCDEF";
        return std::string{d[v >> 4], d[v & 15]};
    }

    std::string boundary() { return "=_b" + std::to_string(rng_.next() % 1000000007) + "_" + std::to_string(serial_++); }

    // A file name's text as UTF-8: a serial number that keeps it unique, then
    // words, blanks and now and then letters beyond ASCII.
    std::string nameText(bool ascii) {
        static const char* const words[] = {"report", "Invoice", "photo", "data", "notes", "x"};
        static const char* const wide[] = {"\xC3\xA9t\xC3\xA9", "M\xC3\xBCller", "\xC3\x85r", "ni\xC3\xB1o"};
        static const char* const exts[] = {".pdf", ".txt", ".bin", ".csv", ".png", ".docx", ""};
        std::string n = "f" + std::to_string(serial_++);
        const int k = 1 + rng_.below(3);
        for (int i = 0; i < k; ++i) {
            n += rng_.chance(30) ? " " : "-";
            n += !ascii && rng_.chance(40) ? wide[rng_.below(4)] : words[rng_.below(6)];
        }
        return n + exts[rng_.below(7)];
    }

    // UTF-8 text of Latin-1 letters as Latin-1 bytes.
    static std::string latin1(const std::string& utf8) {
        std::string out;
        for (size_t i = 0; i < utf8.size(); ++i) {
            unsigned char c = uint8_t(utf8[i]);
            if (c == 0xC3 && i + 1 < utf8.size()) out += char(0xC0 | (uint8_t(utf8[++i]) & 0x3F));
            else out += char(c);
        }
        return out;
    }

    // One file-name parameter (NAME "filename" or "name") in one of the
    // forms producers write: a token, a quoted string (with escaped quotes
    // now and then), RFC 2231 (in sections now and then), RFC 2047 in one
    // encoded word or split into several.
    std::string nameParameter(const std::string& name) {
        const std::string param = anyCase(name);
        const int form = rng_.below(6);
        std::string n = nameText(form < 2);
        switch (form) {
        case 0: {  // a token where it can be one, else quoted
            bool token = n.find(' ') == std::string::npos;
            return param + "=" + (token ? n : "\"" + n + "\"");
        }
        case 1: {
            if (rng_.chance(20)) n.insert(1 + size_t(rng_.below(int(n.size()) - 1)), "; x=y");
            if (rng_.chance(30)) n.insert(1 + size_t(rng_.below(int(n.size()) - 1)), "\\\"q\\\"");
            return param + "=\"" + n + "\"";
        }
        case 2: {  // RFC 2231 in UTF-8 or Latin-1, in sections now and then
            bool utf8 = rng_.chance(60);
            std::string bytes = utf8 ? n : latin1(n);
            std::vector<std::string> pieces(1);
            for (unsigned char c : bytes) {
                if (pieces.back().size() > 8 && rng_.chance(30)) pieces.emplace_back();
                pieces.back() +=
                    (isalnum(c) || c == '.' || c == '-' || c == '_') ? std::string(1, char(c)) : "%" + hex2(c);
            }
            const std::string lead = std::string(utf8 ? "utf-8" : "iso-8859-1") + (rng_.chance(25) ? "'en-us'" : "''");
            if (pieces.size() == 1 || rng_.chance(30)) {
                std::string v;
                for (const std::string& p : pieces) v += p;
                return param + "*=" + lead + v;
            }
            std::string out;
            for (size_t i = 0; i < pieces.size(); ++i)
                out += (i ? ";\r\n " : "") + param + "*" + std::to_string(i) + "*=" + (i ? "" : lead) + pieces[i];
            return out;
        }
        case 3:  // RFC 2047, base64
            return param + "=\"" + encodedWords(n, 'B') + "\"";
        default:  // RFC 2047, Q in Latin-1 or UTF-8
            return param + "=\"" + encodedWords(n, 'Q') + "\"";
        }
    }

    // A name as one RFC 2047 encoded word or, now and then, as several,
    // each holding whole characters.
    std::string encodedWords(const std::string& utf8Name, char method) {
        const bool latin = method == 'Q' && rng_.chance(50);
        std::vector<std::string> pieces(1);
        for (size_t i = 0; i < utf8Name.size(); ++i) {
            if (pieces.back().size() > 4 && (uint8_t(utf8Name[i]) & 0xC0) != 0x80 && rng_.chance(15))
                pieces.emplace_back();
            pieces.back() += utf8Name[i];
        }
        std::string out;
        for (const std::string& piece : pieces) {
            std::string v;
            if (method == 'B') {
                v = base64(piece, 0);
            } else {
                // Appended piece by piece: GCC 12 at -O3 warns falsely about
                // a literal put before a string.
                for (unsigned char c : latin ? latin1(piece) : piece) {
                    if (c == ' ') {
                        v += '_';
                    } else if (isalnum(c) || c == '.' || c == '-') {
                        v += char(c);
                    } else {
                        v += '=';
                        v += hex2(c);
                    }
                }
            }
            if (!out.empty()) out += rng_.chance(30) ? "\r\n " : " ";
            out += "=?";
            out += latin ? "iso-8859-1" : "utf-8";
            out += '?';
            out += method;
            out += '?';
            out += v;
            out += "?=";
        }
        return out;
    }

    // Content of a leaf: text lines (CRLF), or any bytes.
    std::string content(bool binary, bool eightBit) {
        const int sizes[] = {0, 1, 3, 57, 200, 1000, 5000};
        const size_t n = size_t(sizes[rng_.below(7)] + rng_.below(40));
        std::string s;
        if (binary) {
            for (size_t i = 0; i < n; ++i) s += char(rng_.below(256));
            return s;
        }
        size_t col = 0;
        for (size_t i = 0; i < n; ++i) {
            if (col > 60 && rng_.chance(20)) {
                s += "\r\n";
                col = 0;
                continue;
            }
            int c = eightBit && rng_.chance(5) ? 0xA0 + rng_.below(96) : 32 + rng_.below(95);
            s += char(c);
            ++col;
        }
        if (rng_.chance(50)) s += "\r\n";
        return s;
    }

    std::string leaf() {
        static const char* const types[] = {"application/octet-stream", "application/pdf", "image/png",
                                            "application/ms-tnef",      "text/plain",      "text/html",
                                            "text/csv"};
        static const char* const charsets[] = {"us-ascii", "utf-8", "iso-8859-1", "windows-1252", "koi8-r",
                                               "iso-8859-5", "iso-8859-2", "shift_jis"};
        const int type = rng_.below(7);
        const bool text = type >= 4;
        std::string h = anyCase("Content-Type") + ": " + types[type];
        if (text) {
            const std::string q = rng_.chance(50) ? "\"" : "";
            h += "; charset=" + q + charsets[rng_.below(8)] + q;
        }
        const int naming = rng_.below(10);
        if (rng_.chance(15)) h += ";\r\n\tx-unix-mode=0644";
        if (naming >= 6 && naming < 8) h += ";\r\n\t" + nameParameter("name");
        h += "\r\n";
        if (naming < 6) {
            h += anyCase("Content-Disposition") + ": " + (rng_.chance(80) ? "attachment" : "inline") + ";";
            h += rng_.chance(30) ? "\r\n\t" : " ";
            h += nameParameter("filename");
            if (rng_.chance(20))
                h += "; size=" + std::to_string(rng_.below(100000)) +
                     ";\r\n\tcreation-date=\"Sat, 19 Dec 2026 10:00:00 GMT\"";
            h += "\r\n";
        } else if (naming == 9) {
            h += "Content-Disposition: inline\r\n";
        }
        if (rng_.chance(20)) h += anyCase("Content-ID") + ": <p" + std::to_string(serial_++) + "@example.org>\r\n";
        const int encoding = text ? rng_.below(4) : rng_.below(2);
        std::string body;
        switch (encoding) {
        case 0:
            h += rng_.chance(80) ? "Content-Transfer-Encoding: base64\r\n" : "content-transfer-encoding: BASE64\r\n";
            body = base64(content(!text, true), 76 - 4 * size_t(rng_.below(3)));
            // Some writers leave off the last group's padding.
            if (rng_.chance(10))
                while (!body.empty() && body.back() == '=') body.pop_back();
            break;
        case 1:
            h += "Content-Transfer-Encoding: quoted-printable\r\n";
            body = quotedPrintable(content(!text, true));
            break;
        case 2:
            if (rng_.chance(50)) h += "Content-Transfer-Encoding: 7bit\r\n";
            body = content(false, false);
            break;
        default:
            h += "Content-Transfer-Encoding: 8bit\r\n";
            body = content(false, true);
        }
        return h + "\r\n" + body;
    }

    std::string multipart(int depth) {
        static const char* const kinds[] = {"mixed", "alternative", "related", "mixed"};
        const std::string b = boundary();
        std::string s = anyCase("Content-Type") + ": multipart/" + kinds[rng_.below(4)] + "; " + anyCase("boundary") +
                        "=\"" + b + "\"\r\n\r\n";
        if (rng_.chance(30)) s += "This is a multi-part message in MIME format.\r\n";
        // Blanks after the boundary now and then (transport padding).
        auto pad = [&] { return rng_.chance(90) ? "" : rng_.chance(50) ? " " : " \t"; };
        const int n = 1 + rng_.below(4);
        for (int i = 0; i < n; ++i) s += "\r\n--" + b + pad() + "\r\n" + entity(depth + 1);
        s += "\r\n--" + b + "--" + pad() + "\r\n";
        if (rng_.chance(20)) s += "epilogue\r\n";
        return s;
    }

    std::string attachedMessage(int depth) {
        std::string h = "Content-Type: message/rfc822\r\n";
        if (rng_.chance(80)) h += "Content-Disposition: attachment; " + nameParameter("filename") + "\r\n";
        return h + "\r\n" + message(depth + 1);
    }

    std::string entity(int depth) {
        const int pick = rng_.below(10);
        if (depth < 3 && pick < 3) return multipart(depth);
        if (depth < 3 && pick == 3) return attachedMessage(depth);
        return leaf();
    }

    std::string message(int depth) {
        std::string s = "From: a@example.org\r\nTo: b@example.org\r\nSubject: m" + std::to_string(serial_++) +
                        "\r\nDate: Sat, 19 Dec 2026 10:00:00 +0000\r\nMIME-Version: 1.0\r\n";
        return s + (depth < 3 && rng_.chance(85) ? multipart(depth) : leaf());
    }
};

}  // namespace mailtest
