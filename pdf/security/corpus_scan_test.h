// Test-only: a minimal reader of small, well-formed PDF files (classic
// cross-reference, no object streams) that extracts the values the security
// handler needs. It finds objects by searching for "N G obj", so it serves
// only the corpus files of the handler's tests.
#pragma once

#include <dlfcn.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pdf/security/security_handler.h"
#include "platform/testing/corpus_path.h"

namespace sectest {

// Finds objects in a PDF held in memory and turns its encryption dictionary into the structure the
// security handler reads. PdfScan searches the raw bytes, parses what follows a match into a Value
// tree, and follows references with Resolve. EncryptFixture::Load takes the trailer's /Encrypt and
// the first /ID string from such a scan and calls Build, which fills a PDFEncryptDict with
// pointers into the fixture's own storage. After an edit through Entry, Remove, SetNumber or
// SetName, Build has to run again before the dictionary is used. Inflate stands apart and unpacks
// zlib data.
struct Value {
  enum Kind { kNull, kBool, kNumber, kString, kName, kArray, kDict, kRef } kind = kNull;
  double number = 0;
  bool boolean = false;
  std::vector<uint8_t> bytes;  // string bytes
  std::string name;            // without '/'
  std::vector<Value> items;    // array
  std::vector<std::pair<std::string, Value>> entries;  // dictionary, keys without '/'
  int ref = 0;
  int gen = 0;

  const Value* Get(const std::string& key) const {
    for (const auto& e : entries) {
      if (e.first == key) return &e.second;
    }
    return nullptr;
  }
};

inline std::string CorpusDir() { return docsuite::CorpusPdfDir(); }

// A file that cannot be opened gives an empty vector rather than an error; PdfScan::Ok() then
// reports false.
inline std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

class PdfScan {
 public:
  explicit PdfScan(std::vector<uint8_t> data) : d_(std::move(data)) {}

  bool Ok() const { return !d_.empty(); }

  // The last trailer dictionary of the file.
  bool Trailer(Value* out) const {
    const std::string key = "trailer";
    size_t found = std::string::npos;
    // Each match overwrites the one before, so the trailer of an appended update wins. Adding
    // key.size() to i, instead of subtracting it from the data size, keeps the unsigned bound from
    // wrapping on files shorter than the keyword.
    for (size_t i = 0; i + key.size() <= d_.size(); ++i) {
      if (std::memcmp(&d_[i], key.data(), key.size()) == 0) found = i;
    }
    if (found == std::string::npos) return false;
    size_t pos = found + key.size();
    return ParseValue(&pos, out) && out->kind == Value::kDict;
  }

  // The value of object num (the last definition in the file); streamStart
  // receives the offset just after "stream" and its end of line.
  bool Object(int num, Value* out, size_t* streamStart = nullptr) const {
    const std::string head = std::to_string(num) + " ";
    size_t found = std::string::npos;
    for (size_t i = 0; i + head.size() < d_.size(); ++i) {
      if (std::memcmp(&d_[i], head.data(), head.size()) != 0) continue;
      // Without this test a search for object 2 would also match the tail of "12 0 obj".
      if (i > 0 && std::isdigit(d_[i - 1])) continue;
      size_t p = i + head.size();
      while (p < d_.size() && std::isdigit(d_[p])) ++p;
      while (p < d_.size() && std::isspace(d_[p])) ++p;
      // References such as "2 0 R" drop out here, because only "obj" after the generation number
      // counts; a later definition replaces an earlier one.
      if (p + 3 <= d_.size() && std::memcmp(&d_[p], "obj", 3) == 0) found = p + 3;
    }
    if (found == std::string::npos) return false;
    size_t pos = found;
    if (!ParseValue(&pos, out)) return false;
    if (streamStart) {
      SkipSpace(&pos);
      if (pos + 6 > d_.size() || std::memcmp(&d_[pos], "stream", 6) != 0) return false;
      pos += 6;
      if (pos < d_.size() && d_[pos] == '\r') ++pos;
      if (pos < d_.size() && d_[pos] == '\n') ++pos;
      *streamStart = pos;
    }
    return true;
  }

  // Follows one reference and ignores its generation number. A direct value comes back as a copy,
  // and a reference to an object that is not found gives a kNull value.
  Value Resolve(const Value& v) const {
    if (v.kind != Value::kRef) return v;
    Value r;
    Object(v.ref, &r);
    return r;
  }

  // Raw (still encrypted) bytes of stream object num, and its dictionary.
  bool Stream(int num, Value* dict, std::vector<uint8_t>* bytes) const {
    size_t start = 0;
    if (!Object(num, dict, &start)) return false;
    const Value* len = dict->Get("Length");
    if (!len) return false;
    const Value l = Resolve(*len);
    const auto n = static_cast<size_t>(l.number);
    if (l.kind != Value::kNumber || start + n > d_.size()) return false;
    bytes->assign(d_.begin() + static_cast<long>(start), d_.begin() + static_cast<long>(start + n));
    return true;
  }

  // Object number of the first content stream of the first page.
  int FirstPageContents() const {
    Value trailer, node;
    if (!Trailer(&trailer) || !trailer.Get("Root")) return 0;
    const Value root = Resolve(*trailer.Get("Root"));
    if (!root.Get("Pages")) return 0;
    node = Resolve(*root.Get("Pages"));
    // Goes down the first child at each level until a node has no /Kids, which is the page. The
    // limit of 32 levels ends the walk when the /Kids entries form a loop.
    for (int depth = 0; depth < 32; ++depth) {
      const Value* kids = node.Get("Kids");
      if (!kids) break;
      const Value k = Resolve(*kids);
      if (k.items.empty()) return 0;
      node = Resolve(k.items[0]);
    }
    const Value* contents = node.Get("Contents");
    if (!contents) return 0;
    if (contents->kind == Value::kRef) {
      // A reference to either a stream or an array of streams.
      Value target;
      if (Object(contents->ref, &target) && target.kind == Value::kArray && !target.items.empty()) {
        return target.items[0].ref;
      }
      return contents->ref;
    }
    if (contents->kind == Value::kArray && !contents->items.empty()) return contents->items[0].ref;
    return 0;
  }

 private:
  // strchr also finds the terminating zero of its string, so a zero byte needs the extra test to
  // keep it from counting as a delimiter.
  static bool IsDelim(uint8_t c) { return std::strchr("()<>[]{}/%", c) != nullptr && c != 0; }

  void SkipSpace(size_t* pos) const {
    while (*pos < d_.size()) {
      if (std::isspace(d_[*pos]) || d_[*pos] == 0) {
        ++*pos;
      } else if (d_[*pos] == '%') {
        while (*pos < d_.size() && d_[*pos] != '\n' && d_[*pos] != '\r') ++*pos;
      } else {
        break;
      }
    }
  }

  // Stops in front of white space or a delimiter without consuming it, and returns an empty string
  // when already at one. ParseValue relies on that to reject a stray delimiter.
  std::string Token(size_t* pos) const {
    std::string t;
    while (*pos < d_.size() && !std::isspace(d_[*pos]) && !IsDelim(d_[*pos])) t += static_cast<char>(d_[(*pos)++]);
    return t;
  }

  // Expects *pos on the opening parenthesis. Balanced inner parentheses belong to the string:
  // "(a(b)c)" raises depth to 2 and back to 1, yields a(b)c, and ends when depth reaches 0. Data
  // that runs out first returns false.
  bool ParseLiteral(size_t* pos, std::vector<uint8_t>* out) const {
    int depth = 1;
    ++*pos;
    while (*pos < d_.size()) {
      uint8_t c = d_[(*pos)++];
      if (c == '(') {
        ++depth;
      } else if (c == ')') {
        if (--depth == 0) return true;
      } else if (c == '\\' && *pos < d_.size()) {
        c = d_[(*pos)++];
        switch (c) {
          case 'n': out->push_back('\n'); continue;
          case 'r': out->push_back('\r'); continue;
          case 't': out->push_back('\t'); continue;
          case 'b': out->push_back('\b'); continue;
          case 'f': out->push_back('\f'); continue;
          case '\r':
            if (*pos < d_.size() && d_[*pos] == '\n') ++*pos;
            continue;
          case '\n': continue;
          default:
            if (c >= '0' && c <= '7') {
              // Takes up to three octal digits: \101 goes through 1, 8 and 65 and gives 'A'. The
              // cast keeps the low eight bits, so \777 (511) becomes 255.
              int v = c - '0';
              for (int k = 0; k < 2 && *pos < d_.size() && d_[*pos] >= '0' && d_[*pos] <= '7'; ++k) {
                v = v * 8 + (d_[(*pos)++] - '0');
              }
              out->push_back(static_cast<uint8_t>(v));
              continue;
            }
            break;  // \( \) \\ and unknown escapes: the character itself
        }
      }
      out->push_back(c);
    }
    return false;
  }

  // Parses one value by recursive descent and leaves *pos just after it. On entry out must be a
  // fresh Value: null leaves its kind as it is, and dictionary and array members are appended.
  bool ParseValue(size_t* pos, Value* out) const {
    SkipSpace(pos);
    if (*pos >= d_.size()) return false;
    const uint8_t c = d_[*pos];
    // Has to come before the hexadecimal string branch, since both start with '<'.
    if (c == '<' && *pos + 1 < d_.size() && d_[*pos + 1] == '<') {
      *pos += 2;
      out->kind = Value::kDict;
      for (;;) {
        SkipSpace(pos);
        if (*pos + 1 < d_.size() && d_[*pos] == '>' && d_[*pos + 1] == '>') {
          *pos += 2;
          return true;
        }
        if (*pos >= d_.size() || d_[*pos] != '/') return false;
        ++*pos;
        std::string key = Token(pos);
        Value v;
        if (!ParseValue(pos, &v)) return false;
        out->entries.emplace_back(std::move(key), std::move(v));
      }
    }
    if (c == '<') {
      ++*pos;
      out->kind = Value::kString;
      std::string hex;
      while (*pos < d_.size() && d_[*pos] != '>') {
        if (std::isxdigit(d_[*pos])) hex += static_cast<char>(d_[*pos]);
        ++*pos;
      }
      ++*pos;
      // An odd digit count is completed with 0, so <48656> gives the bytes 48 65 60.
      if (hex.size() % 2) hex += '0';
      for (size_t i = 0; i < hex.size(); i += 2) {
        out->bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
      }
      return true;
    }
    if (c == '(') {
      out->kind = Value::kString;
      return ParseLiteral(pos, &out->bytes);
    }
    if (c == '/') {
      ++*pos;
      out->kind = Value::kName;
      out->name = Token(pos);
      return true;
    }
    if (c == '[') {
      ++*pos;
      out->kind = Value::kArray;
      for (;;) {
        SkipSpace(pos);
        if (*pos < d_.size() && d_[*pos] == ']') {
          ++*pos;
          return true;
        }
        Value v;
        if (!ParseValue(pos, &v)) return false;
        out->items.push_back(std::move(v));
      }
    }
    const std::string t = Token(pos);
    // An unexpected delimiter such as ')' ends up here. Failing, rather than returning an empty
    // value, keeps the array loop from running forever on the same byte.
    if (t.empty()) return false;
    if (t == "true" || t == "false") {
      out->kind = Value::kBool;
      out->boolean = t == "true";
      return true;
    }
    if (t == "null") return true;
    out->kind = Value::kNumber;
    out->number = std::strtod(t.c_str(), nullptr);
    // "N G R" is a reference.
    size_t look = *pos;
    // Looks ahead on a copy of the position. In "[0 0 612 792]" the first two zeros are followed
    // by 6, not R, so *pos stays put and the second 0 is parsed as an item of its own.
    SkipSpace(&look);
    const std::string g = Token(&look);
    if (!g.empty() && std::isdigit(static_cast<uint8_t>(g[0]))) {
      SkipSpace(&look);
      // R must not be followed by a letter or digit, so "1 0 RG" is not taken for a reference.
      if (look < d_.size() && d_[look] == 'R' && (look + 1 >= d_.size() || !std::isalnum(d_[look + 1]))) {
        out->kind = Value::kRef;
        out->ref = static_cast<int>(out->number);
        out->gen = std::atoi(g.c_str());
        *pos = look + 1;
      }
    }
    return true;
  }

  std::vector<uint8_t> d_;
};

// The /Encrypt values of a file in the form the handler takes. Owns the
// storage the PDFEncryptDict points into; the tests may edit `values` and
// the `filters` table before calling Build().
struct EncryptFixture {
  Value encrypt;
  std::vector<uint8_t> id;
  bool hasId = false;
  std::vector<PDFCryptFilterValues> filters;
  std::vector<std::string> filterNames;
  // Its pointers lead into encrypt, id and filters, so an edit can leave them stale, and a copied
  // fixture would still point into the one it came from.
  PDFEncryptDict dict{};

  // This and the next two converters keep a missing entry apart from one of the wrong type,
  // because the handler treats them differently: a missing /StmF means Identity, while a number
  // there is refused. The returned pointers borrow from v.
  static PDFNameValue Name(const Value* v) {
    if (!v) return {kPDFValueAbsent, nullptr};
    if (v->kind != Value::kName) return {kPDFValueWrongType, nullptr};
    return {kPDFValueGiven, v->name.c_str()};
  }
  static PDFNumberValue Number(const Value* v) {
    if (!v) return {kPDFValueAbsent, 0};
    if (v->kind != Value::kNumber) return {kPDFValueWrongType, 0};
    return {kPDFValueGiven, static_cast<int64_t>(v->number)};
  }
  static PDFStringValue String(const Value* v) {
    if (!v) return {kPDFValueAbsent, nullptr, 0};
    if (v->kind != Value::kString) return {kPDFValueWrongType, nullptr, 0};
    return {kPDFValueGiven, v->bytes.data(), static_cast<uint32_t>(v->bytes.size())};
  }

  bool Load(const PdfScan& scan) {
    Value trailer;
    if (!scan.Trailer(&trailer) || !trailer.Get("Encrypt")) return false;
    encrypt = scan.Resolve(*trailer.Get("Encrypt"));
    if (const Value* ids = trailer.Get("ID"); ids && ids->kind == Value::kArray && !ids->items.empty()) {
      id = ids->items[0].bytes;
      hasId = true;
    }
    Build();
    return encrypt.kind == Value::kDict;
  }

  // Fills `dict` from `encrypt` (call again after editing `encrypt`).
  void Build() {
    // Starts from zeroed fields, since /EncryptMetadata and the document ID are assigned only when
    // present and would otherwise keep the values of an earlier call.
    dict = PDFEncryptDict{};
    dict.filter = Name(encrypt.Get("Filter"));
    dict.r = Number(encrypt.Get("R"));
    dict.length = Number(encrypt.Get("Length"));
    dict.p = Number(encrypt.Get("P"));
    dict.o = String(encrypt.Get("O"));
    dict.u = String(encrypt.Get("U"));
    dict.oe = String(encrypt.Get("OE"));
    dict.ue = String(encrypt.Get("UE"));
    if (const Value* em = encrypt.Get("EncryptMetadata")) {
      dict.encryptMetadata = {em->kind == Value::kBool ? kPDFValueGiven : kPDFValueWrongType, em->boolean ? 1 : 0};
    }
    dict.stmF = Name(encrypt.Get("StmF"));
    dict.strF = Name(encrypt.Get("StrF"));
    filters.clear();
    if (const Value* cf = encrypt.Get("CF"); cf && cf->kind == Value::kDict) {
      for (const auto& e : cf->entries) {
        PDFCryptFilterValues f{};
        f.pszName = e.first.c_str();
        f.cfm = Name(e.second.Get("CFM"));
        f.authEvent = Name(e.second.Get("AuthEvent"));
        f.length = Number(e.second.Get("Length"));
        filters.push_back(f);
      }
    }
    // Taken after the loop, because push_back may move the array while it grows.
    dict.pCryptFilters = filters.data();
    dict.nCryptFilters = static_cast<uint32_t>(filters.size());
    if (hasId) dict.docID = {kPDFValueGiven, id.data(), static_cast<uint32_t>(id.size())};
  }

  // The pointer leads into encrypt.entries and may no longer be valid once an entry is added or
  // removed; a missing key gives null.
  Value* Entry(const std::string& key) {
    for (auto& e : encrypt.entries) {
      if (e.first == key) return &e.second;
    }
    return nullptr;
  }
  void Remove(const std::string& key) {
    for (auto it = encrypt.entries.begin(); it != encrypt.entries.end(); ++it) {
      if (it->first == key) {
        encrypt.entries.erase(it);
        return;
      }
    }
  }
  void SetNumber(const std::string& key, double v) {
    Value* e = Entry(key);
    if (!e) {
      encrypt.entries.emplace_back(key, Value{});
      e = &encrypt.entries.back().second;
    }
    *e = Value{};
    e->kind = Value::kNumber;
    e->number = v;
  }
  // Stores the name as given; a leading slash is kept, which lets a test hand "/StdCF" to the
  // handler.
  void SetName(const std::string& key, const std::string& name) {
    Value* e = Entry(key);
    if (!e) {
      encrypt.entries.emplace_back(key, Value{});
      e = &encrypt.entries.back().second;
    }
    *e = Value{};
    e->kind = Value::kName;
    e->name = name;
  }
};

// Inflates zlib data with the system zlib, loaded at run time so that the
// library under test links nothing. Empty when zlib is missing or the data
// does not inflate.
inline std::vector<uint8_t> Inflate(const std::vector<uint8_t>& in) {
  using Uncompress = int (*)(unsigned char*, unsigned long*, const unsigned char*, unsigned long);
  static void* lib = dlopen("libz.so.1", RTLD_NOW | RTLD_LOCAL);
  if (!lib) return {};
  static auto fn = reinterpret_cast<Uncompress>(dlsym(lib, "uncompress"));
  if (!fn) return {};
  // Grows the output by fours from 64 KiB to 64 MiB, six tries at most, because zlib data does not
  // state its unpacked size.
  for (unsigned long cap = 1 << 16; cap <= (1ul << 26); cap <<= 2) {
    std::vector<uint8_t> out(cap);
    unsigned long len = cap;
    const int rc = fn(out.data(), &len, in.data(), static_cast<unsigned long>(in.size()));
    if (rc == 0) {
      out.resize(len);
      return out;
    }
    if (rc != -5) return {};  // anything but "buffer too small"
  }
  return {};
}

}  // namespace sectest
