#include "mail/tnef/text_convert.h"

#include <vector>

#include "mail/tnef/heap.h"

namespace wrapsack {
namespace {

// Makes a character set current for one conversion and restores the previous one.
class OutputCharset {
public:
    OutputCharset(tag_TPZAPIServices* s, uint32_t cs) : s_(s), saved_(s->nOutCharSet) {
        if (s->fpSetOutputCharSet) s->fpSetOutputCharSet(s, cs);
        else s->nOutCharSet = cs;
    }
    ~OutputCharset() { s_->nOutCharSet = saved_; }

private:
    tag_TPZAPIServices* s_;
    uint32_t saved_;
};

// The two-call protocol: measure, then convert into a block of that size.
template <typename Call>
bool twoCalls(Call call, std::string* out) {
    tag_RQ_I18NSTR measure{nullptr, 0, 0};
    if (!call(&measure) || measure.nLength < 0) return false;
    if (measure.nLength == 0) {
        out->clear();
        return true;
    }
    std::vector<char> buf(size_t(measure.nLength) + 2, 0);
    tag_RQ_I18NSTR result{buf.data(), measure.nLength, 0};
    if (!call(&result) || result.nLength < 0 || result.nLength > measure.nLength) return false;
    out->assign(buf.data(), size_t(result.nLength));
    return true;
}

constexpr uint32_t kReplacementQuestion = '?';
constexpr uint32_t kReplacementSpace = ' ';
constexpr uint32_t kUtf16 = 51;

}  // namespace

uint32_t defaultOutputCharset(tag_TPZAPIServices* s) {
    if (!s->fpSetOutputCharSet) return s->nOutCharSet;
    uint32_t saved = s->nOutCharSet;
    s->fpSetOutputCharSet(s, 0);
    uint32_t cs = s->nOutCharSet;
    s->nOutCharSet = saved;
    return cs;
}

char* tnefUnicodeToX(TnefContext* c, const uint8_t* text, int32_t byteLength, uint32_t* outLength, uint32_t charset) {
    if (outLength) *outLength = 0;
    if (!c || !text || byteLength < 2 || !c->services->fpUNICODEtoX) return nullptr;
    int32_t n = 0;
    while (n + 1 < byteLength && (text[n] || text[n + 1])) n += 2;
    if (n == 0) return nullptr;
    tag_TPZAPIServices* s = c->services;
    std::string r;
    {
        OutputCharset cs(s, charset);
        std::vector<char> in(reinterpret_cast<const char*>(text), reinterpret_cast<const char*>(text) + n);
        tag_RQ_I18NSTR src{in.data(), n, 0};
        if (!twoCalls([&](tag_RQ_I18NSTR* o) { return s->fpUNICODEtoX(s, &src, o, kReplacementQuestion, 0); }, &r))
            return nullptr;
    }
    if (r.empty()) return nullptr;
    char* block = Heap::services(s).copy(r.data(), int64_t(r.size()));
    if (block && outLength) *outLength = uint32_t(r.size());
    return block;
}

bool convertBytes(tag_TPZAPIServices* s, uint32_t from, uint32_t to, const std::string& in, std::string* out) {
    if (!s->fpYtoX) return false;
    OutputCharset cs(s, to);
    std::string copy = in;
    tag_RQ_I18NSTR src{copy.data(), int32_t(copy.size()), 0};
    return twoCalls([&](tag_RQ_I18NSTR* o) { return s->fpYtoX(s, from, &src, o, kReplacementQuestion); }, out);
}

bool toUtf16(tag_TPZAPIServices* s, uint32_t from, const std::string& in, std::string* out) {
    if (!s->fpYtoX) return false;
    OutputCharset cs(s, kUtf16);
    std::string copy = in;
    tag_RQ_I18NSTR src{copy.data(), int32_t(copy.size()), 0};
    return twoCalls([&](tag_RQ_I18NSTR* o) { return s->fpYtoX(s, from, &src, o, kReplacementSpace); }, out);
}

bool unitToX(tag_TPZAPIServices* s, uint16_t unit, uint32_t charset, std::string* out) {
    if (!s->fpUNICODEtoX) return false;
    OutputCharset cs(s, charset);
    char in[2] = {char(unit & 0xFF), char(unit >> 8)};
    tag_RQ_I18NSTR src{in, 2, 0};
    return twoCalls([&](tag_RQ_I18NSTR* o) { return s->fpUNICODEtoX(s, &src, o, kReplacementQuestion, 0); }, out) &&
           !out->empty();
}

}  // namespace wrapsack
