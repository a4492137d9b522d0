// A small PDF writer for tests: objects, streams, classic tables, cross-
// reference streams, object streams and incremental updates, with offsets
// recorded as they are written (and damaged on purpose where a test says so).
#pragma once
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace pdftest {

inline std::string Deflate(const std::string& data) {
    uLongf size = compressBound(data.size());
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(data.data()), data.size(), 9);
    out.resize(size);
    return out;
}

class PdfBuilder {
public:
    explicit PdfBuilder(const char* version = "1.4") {
        out_ = std::string("%PDF-") + version + "\n%\xE2\xE3\xCF\xD3\n";
    }

    // "num 0 obj\n<body>\nendobj\n"
    void Obj(int num, const std::string& body) {
        section_[num] = out_.size();
        out_ += std::to_string(num) + " 0 obj\n" + body + "\nendobj\n";
    }
    // A stream object; dict is the inside of its dictionary without /Length.
    void Stream(int num, const std::string& dict, const std::string& data, bool flate = false) {
        std::string bytes = flate ? Deflate(data) : data;
        std::string d = dict + (flate ? " /Filter /FlateDecode" : "");
        Obj(num, "<< " + d + " /Length " + std::to_string(bytes.size()) + " >>\nstream\n" + bytes + "\nendstream");
    }
    // Objects packed into object stream `num` (entries of type 2 in the next
    // cross-reference stream).
    void ObjStm(int num, const std::vector<std::pair<int, std::string>>& objects, bool flate = true) {
        std::string header, body;
        for (size_t i = 0; i < objects.size(); ++i) {
            header += std::to_string(objects[i].first) + " " + std::to_string(body.size()) + " ";
            body += objects[i].second + "\n";
            packed_[objects[i].first] = {num, static_cast<int>(i)};
        }
        Stream(num, "/Type /ObjStm /N " + std::to_string(objects.size()) + " /First " + std::to_string(header.size()),
               header + body, flate);
    }
    void Raw(const std::string& text) { out_ += text; }
    size_t Size() const { return out_.size(); }

    // Classic table of the objects written since the last section, trailer
    // and end; returns the table's offset.
    size_t ClassicXref(const std::string& trailer, long prev = -1, const char* eol = " \n") {
        size_t at = out_.size();
        int size = MaxNum() + 1;
        out_ += "xref\n";
        if (prev < 0) {
            out_ += "0 " + std::to_string(size) + "\n";
            for (int n = 0; n < size; ++n) {
                auto it = section_.find(n);
                char line[32];
                if (it == section_.end()) snprintf(line, sizeof line, "%010d %05d f", 0, n == 0 ? 65535 : 0);
                else snprintf(line, sizeof line, "%010zu 00000 n", it->second);
                out_ += std::string(line) + eol;
            }
        } else {
            out_ += "0 1\n0000000000 65535 f" + std::string(eol);
            for (auto& [n, off] : section_) {
                char line[64];
                snprintf(line, sizeof line, "%d 1\n%010zu 00000 n", n, off);
                out_ += std::string(line) + eol;
            }
        }
        out_ += "trailer\n<< /Size " + std::to_string(size) + " " + trailer +
                (prev >= 0 ? " /Prev " + std::to_string(prev) : "") + " >>\n";
        Finish(at);
        return at;
    }

    // Cross-reference stream `num` covering every object written so far
    // (type 2 entries for packed ones); returns its offset.
    size_t XrefStream(int num, const std::string& trailer, long prev = -1, bool flate = true,
                      int predictorColumns = 0) {
        size_t at = out_.size();
        section_[num] = at;
        int size = std::max(MaxNum(), num) + 1;
        std::string rows;
        for (int n = 0; n < size; ++n) {
            auto it = all_.find(n);
            auto pk = packed_.find(n);
            auto sec = section_.find(n);
            if (pk != packed_.end()) Row(rows, 2, pk->second.first, pk->second.second);
            else if (sec != section_.end()) Row(rows, 1, static_cast<long>(sec->second), 0);
            else if (it != all_.end()) Row(rows, 1, static_cast<long>(it->second), 0);
            else Row(rows, 0, 0, n == 0 ? 65535 : 0);
        }
        std::string dict = "/Type /XRef /Size " + std::to_string(size) + " /W [1 4 2] " + trailer +
                           (prev >= 0 ? " /Prev " + std::to_string(prev) : "");
        std::string data = rows;
        if (predictorColumns > 0) {
            // PNG "Up" rows of 7 bytes.
            std::string p;
            std::string prevRow(7, '\0');
            for (size_t i = 0; i < rows.size(); i += 7) {
                p += '\x02';
                for (int k = 0; k < 7; ++k) p += static_cast<char>(rows[i + k] - prevRow[k]);
                prevRow = rows.substr(i, 7);
            }
            data = p;
            dict += " /DecodeParms << /Predictor 12 /Columns 7 >>";
        }
        Stream(num, dict, data, flate);
        section_[num] = at;
        Finish(at);
        return at;
    }

    const std::string& Bytes() const { return out_; }
    std::string& Mutable() { return out_; }
    size_t OffsetOf(int num) const { return all_.at(num); }

private:
    void Finish(size_t at) {
        out_ += "startxref\n" + std::to_string(at) + "\n%%EOF\n";
        for (auto& kv : section_) all_[kv.first] = kv.second;
        section_.clear();
    }
    int MaxNum() const {
        int m = 0;
        for (auto& kv : all_) m = std::max(m, kv.first);
        for (auto& kv : section_) m = std::max(m, kv.first);
        for (auto& kv : packed_) m = std::max(m, kv.first);
        return m;
    }
    static void Row(std::string& rows, int type, long f2, int f3) {
        rows += static_cast<char>(type);
        for (int s = 24; s >= 0; s -= 8) rows += static_cast<char>((f2 >> s) & 0xFF);
        rows += static_cast<char>((f3 >> 8) & 0xFF);
        rows += static_cast<char>(f3 & 0xFF);
    }

    std::string out_;
    std::map<int, size_t> section_;
    std::map<int, size_t> all_;
    std::map<int, std::pair<int, int>> packed_;
};

// The objects of a plain document of n pages (catalog 1, pages 2, page k at
// 2 + 2k - 1 with its content at 2 + 2k); contents is one per page.
inline void AddPages(PdfBuilder& b, int n, const std::string& mediaBox = "[0 0 612 792]",
                     const std::string& pageExtra = "") {
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (int k = 1; k <= n; ++k) kids += std::to_string(1 + 2 * k) + " 0 R ";
    b.Obj(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) + " /MediaBox " + mediaBox + " >>");
    for (int k = 1; k <= n; ++k) {
        b.Obj(1 + 2 * k, "<< /Type /Page /Parent 2 0 R /Resources << >> /Contents " + std::to_string(2 + 2 * k) +
                             " 0 R " + pageExtra + " >>");
        b.Stream(2 + 2 * k, "", "0 0 m 100 100 l S");
    }
}

inline std::string SimplePdf(int n) {
    PdfBuilder b;
    AddPages(b, n);
    b.ClassicXref("/Root 1 0 R");
    return b.Bytes();
}

}  // namespace pdftest
