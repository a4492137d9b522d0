// Fixture encoders for the R2004-family and R2007 pages.
#include "dwg/testing/container_codecs.h"

#include <cstring>

#include "dwg/codec/r21_decompress.h"

namespace dwgtest {

using draftmoor::DwgRsCodec;
using draftmoor::dwgGfDiv;
using draftmoor::dwgGfMul;

std::vector<uint8_t> R18CompressLiteral(const std::vector<uint8_t>& data) {
    // A run of 1 to 3 bytes or of 0x8000 and more has no literal length of
    // its own at the stream's start: fixtures keep their pages in between.
    const size_t n = data.size();
    std::vector<uint8_t> out;
    if ((n >= 1 && n <= 3) || n >= 0x8000) return out;
    if (n >= 4 && n <= 0x12) {
        out.push_back(uint8_t(n - 3));
    } else if (n > 0x12) {
        out.push_back(0);
        size_t rest = n - 0x12;
        for (; rest > 255; rest -= 255) out.push_back(0);
        out.push_back(uint8_t(rest));
    }
    out.insert(out.end(), data.begin(), data.end());
    out.push_back(0x11);
    out.push_back(0);
    out.push_back(0);
    return out;
}

std::vector<uint8_t> R21CompressLiteral(const std::vector<uint8_t>& data) {
    std::vector<uint8_t> out;
    const size_t n = data.size();
    if (n < 8) return out;
    if (n < 0x17) {
        out.push_back(uint8_t(n - 8));
    } else {
        out.push_back(0x0F);
        size_t rest = n - 0x17;
        if (rest < 0xFF) {
            out.push_back(uint8_t(rest));
        } else {
            out.push_back(0xFF);
            rest -= 0xFF;
            while (rest >= 0xFFFF) {
                out.push_back(0xFF);
                out.push_back(0xFF);
                rest -= 0xFFFF;
            }
            out.push_back(uint8_t(rest));
            out.push_back(uint8_t(rest >> 8));
        }
    }
    std::vector<uint8_t> run(n);
    for (size_t i = 0; i < n; ++i) run[draftmoor::dwgR21LiteralSource(n, i)] = data[i];
    out.insert(out.end(), run.begin(), run.end());
    return out;
}

void RsEncode(const DwgRsCodec* c, const uint8_t* data, uint8_t cw[255]) {
    const int n2 = c->nroots;
    // r = data mod g, by Horner from the highest coefficient.
    uint8_t r[2 * draftmoor::kRsMaxT + 1] = {};
    for (int i = c->k - 1; i >= 0; --i) {
        // r = r * x + data[i] (mod g)
        const uint8_t top = r[n2 - 1];
        for (int j = n2 - 1; j > 0; --j) r[j] = uint8_t(r[j - 1] ^ dwgGfMul(c, top, c->gen[j]));
        r[0] = uint8_t(data[i] ^ dwgGfMul(c, top, c->gen[0]));
    }
    // p = r * x^-k (mod g): x^-1 = h / g0 with g = x h + g0.
    for (int step = 0; step < c->k; ++step) {
        const uint8_t r0 = r[0];
        for (int j = 0; j < n2 - 1; ++j) r[j] = r[j + 1];
        r[n2 - 1] = 0;
        if (r0 != 0) {
            const uint8_t f = dwgGfDiv(c, r0, c->gen[0]);
            for (int j = 0; j < n2; ++j) r[j] ^= dwgGfMul(c, f, c->gen[j + 1]);
        }
    }
    memcpy(cw, data, size_t(c->k));
    memcpy(cw + c->k, r, size_t(n2));
}

std::vector<uint8_t> RsEncodeInterleaved(const DwgRsCodec* c, const std::vector<uint8_t>& data, size_t* codewords) {
    const size_t k = size_t(c->k);
    const size_t n = data.empty() ? 1 : (data.size() + k - 1) / k;
    std::vector<uint8_t> out(n * 255);
    std::vector<uint8_t> chunk(k);
    uint8_t cw[255];
    for (size_t i = 0; i < n; ++i) {
        std::fill(chunk.begin(), chunk.end(), 0);
        for (size_t j = 0; j < k && i * k + j < data.size(); ++j) chunk[j] = data[i * k + j];
        RsEncode(c, chunk.data(), cw);
        for (size_t j = 0; j < 255; ++j) out[j * n + i] = cw[j];
    }
    if (codewords) *codewords = n;
    return out;
}

const DwgRsCodec* RsDataCodec() {
    static DwgRsCodec c;
    static bool ready = [] {
        const uint8_t poly[8] = {1, 0, 1, 1, 1, 0, 0, 0};  // 0x11D
        return draftmoor::rs_generate(&c, poly, 2) == 0;
    }();
    return ready ? &c : nullptr;
}

const DwgRsCodec* RsSystemCodec() {
    static DwgRsCodec c;
    static bool ready = [] {
        const uint8_t poly[8] = {1, 0, 0, 1, 0, 1, 1, 0};  // 0x169
        return draftmoor::rs_generate(&c, poly, 8) == 0;
    }();
    return ready ? &c : nullptr;
}

}  // namespace dwgtest
