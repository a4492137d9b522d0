// Unwrapping signed S/MIME through the exported unwrapSMIME: BER and DER
// structures built in code, and the corpus's signed and enveloped files
// against openssl's facts.
#include <dirent.h>
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "mail/mime/ber.h"
#include "mail/testing/digest.h"
#include "mail/testing/mail_session.h"
#include "mail/testing/tnef_builder.h"
#include "platform/testing/corpus_path.h"

namespace {

using namespace mailtest;

using UnwrapFn = uint32_t (*)(tag_TPZAPIServices*, void*, _GFTPIOobj*, _GFTPIOobj*);

UnwrapFn unwrap() { return reinterpret_cast<UnwrapFn>(pluginSymbol("unwrapSMIME")); }

const Bytes kSignedOid = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x02};
const Bytes kDataOid = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x01};
const Bytes kEnvelopedOid = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x03};

// DER: tag, definite length, contents.
Bytes der(uint8_t tag, const Bytes& contents) {
    Bytes b{tag};
    size_t n = contents.size();
    if (n < 128) {
        b.push_back(uint8_t(n));
    } else if (n < 256) {
        b.push_back(0x81);
        b.push_back(uint8_t(n));
    } else {
        b.push_back(0x82);
        b.push_back(uint8_t(n >> 8));
        b.push_back(uint8_t(n));
    }
    append(&b, contents);
    return b;
}
// BER: constructed, indefinite length, end-of-contents.
Bytes ber(uint8_t tag, const Bytes& contents) {
    Bytes b{tag, 0x80};
    append(&b, contents);
    append(&b, Bytes{0, 0});
    return b;
}
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes b;
    for (const Bytes& p : parts) append(&b, p);
    return b;
}

// Signed data around the content: DER throughout, or BER with the content
// in OCTET STRING chunks of the given size (as `openssl cms -sign -stream`).
Bytes signedData(const Bytes& content, size_t chunk) {
    Bytes version = der(0x02, {1}), digests = der(0x31, {}), signers = der(0x31, {});
    if (chunk == 0) {
        Bytes encap = der(0x30, cat({kDataOid, der(0xA0, der(0x04, content))}));
        return der(0x30, cat({kSignedOid, der(0xA0, der(0x30, cat({version, digests, encap, signers})))}));
    }
    Bytes chunks;
    for (size_t i = 0; i < content.size(); i += chunk)
        append(&chunks, der(0x04, Bytes(content.begin() + ptrdiff_t(i),
                                        content.begin() + ptrdiff_t(std::min(content.size(), i + chunk)))));
    Bytes encap = ber(0x30, cat({kDataOid, ber(0xA0, ber(0x24, chunks))}));
    return ber(0x30, cat({kSignedOid, ber(0xA0, ber(0x30, cat({version, digests, encap, signers})))}));
}

struct Unwrapped {
    uint32_t result;
    Bytes data;
};

Unwrapped run(const Bytes& input) {
    gfhost::Host host(testHostOptions());
    TestInput in(input);
    static char inName[] = "in.p7m";
    in.io.pszFileName = inName;
    TestOutput out;
    static char outName[] = "out.eml";
    out.io.pszFileName = outName;
    UnwrapFn f = unwrap();
    EXPECT_NE(f, nullptr);
    if (!f) return {~0u, {}};
    Unwrapped u;
    u.result = f(host.genServices(), nullptr, &in.io, &out.io);
    u.data = out.data;
    return u;
}

TEST(Unwrap, BerAndDerSignedDataGiveTheContentWhole) {
    // A MIME entity with zero bytes in its binary part: nothing of it is lost.
    std::string entity = "Content-Type: application/octet-stream\r\n\r\n";
    Bytes content = text(entity);
    append(&content, Bytes{0x00, 0x00, 0x01, 0x00, 0xFF, 'x'});
    append(&content, Bytes(3000, 0x41));
    for (size_t chunk : {size_t(0), size_t(1000), size_t(7)}) {
        SCOPED_TRACE(chunk);
        Unwrapped u = run(signedData(content, chunk));
        EXPECT_EQ(u.result, 0u);
        EXPECT_EQ(u.data, content);
    }
    // Content that is no MIME entity at all comes out too.
    Unwrapped u = run(signedData(text("text and more text"), 0));
    EXPECT_EQ(u.result, 0u);
    EXPECT_EQ(u.data, text("text and more text"));
}

TEST(Unwrap, WrappedInMimeWithBase64) {
    Bytes cms = signedData(text("Content-Type: text/plain\r\n\r\nhello\r\n"), 5);
    static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string b64;
    for (size_t i = 0; i < cms.size(); i += 3) {
        uint32_t v = uint32_t(cms[i]) << 16 | (i + 1 < cms.size() ? cms[i + 1] << 8 : 0) | (i + 2 < cms.size() ? cms[i + 2] : 0);
        b64 += table[(v >> 18) & 63];
        b64 += table[(v >> 12) & 63];
        b64 += i + 1 < cms.size() ? table[(v >> 6) & 63] : '=';
        b64 += i + 2 < cms.size() ? table[v & 63] : '=';
        if (b64.size() % 66 == 64) b64 += "\r\n";
    }
    std::string mail =
        "MIME-Version: 1.0\r\nContent-Disposition: attachment; filename=\"smime.p7m\"\r\nContent-Type: "
        "application/pkcs7-mime; smime-type=signed-data; name=\"smime.p7m\"\r\nContent-Transfer-Encoding: "
        "base64\r\n\r\n" + b64 + "\r\n";
    Unwrapped u = run(text(mail));
    EXPECT_EQ(u.result, 0u);
    EXPECT_EQ(u.data, text("Content-Type: text/plain\r\n\r\nhello\r\n"));
}

TEST(Unwrap, EnvelopedDamagedAndUnusableStreams) {
    Bytes enveloped = ber(0x30, cat({kEnvelopedOid, ber(0xA0, Bytes(40, 0x31))}));
    EXPECT_EQ(run(enveloped).result, 8u);
    Bytes good = signedData(Bytes(100, 'q'), 10);
    for (size_t n = 20; n < good.size(); n += 3) {
        Unwrapped u = run(Bytes(good.begin(), good.begin() + ptrdiff_t(n)));
        EXPECT_NE(u.result, 0u) << n;  // a cut structure is never taken as whole
    }
    EXPECT_EQ(run(Bytes(10, 0x30)).result, 16u);  // too short to be anything
    // An output without a file name: refused before the input is read.
    gfhost::Host host(testHostOptions());
    TestInput in(good);
    TestOutput out;
    EXPECT_EQ(unwrap()(host.genServices(), nullptr, &in.io, &out.io), 25u);
    EXPECT_FALSE(in.open);
    // Deeply nested open-ended elements end the walk, not the process.
    Bytes deep;
    for (int i = 0; i < 5000; ++i) append(&deep, Bytes{0x30, 0x80});
    std::vector<uint8_t> content;
    EXPECT_EQ(wrapsack::cmsSignedContent(deep.data(), deep.size(), &content), wrapsack::CmsKind::NotCms);
}

Bytes readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

TEST(Unwrap, CorpusAgreesWithOpenssl) {
    std::string dir = docsuite::CorpusRoot() + "/mime/";
    DIR* d = opendir(dir.c_str());
    DOCSUITE_SKIP_WITHOUT_CORPUS();
    if (!d) GTEST_SKIP() << "no corpus";
    int checked = 0;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n.size() < 5 || n.compare(n.size() - 5, 5, ".json") != 0) continue;
        nlohmann::json facts = nlohmann::json::parse(std::ifstream(dir + n));
        std::string file = n.substr(0, n.size() - 5);
        SCOPED_TRACE(file);
        if (facts.contains("openssl_content_type")) {
            Unwrapped u = run(readFile(dir + file));
            if (facts["openssl_content_type"] == "pkcs7-envelopedData") {
                EXPECT_EQ(u.result, 8u);
            } else {
                ASSERT_EQ(u.result, 0u);
                EXPECT_EQ(u.data.size(), facts["openssl_signed_content"]["bytes"].get<size_t>());
                EXPECT_EQ(sha256Hex(u.data), facts["openssl_signed_content"]["sha256"].get<std::string>());
            }
            ++checked;
        }
        for (const auto& inner : facts.value("openssl_unwrapped_signed", nlohmann::json::array())) {
            Unwrapped u = run(readFile(dir + file));
            ASSERT_EQ(u.result, 0u);
            EXPECT_EQ(u.data.size(), inner["inner_bytes"].get<size_t>());
            EXPECT_EQ(sha256Hex(u.data), inner["inner_sha256"].get<std::string>());
            ++checked;
        }
        if (facts.value("encrypted", false) && !facts.contains("openssl_content_type")) {
            EXPECT_EQ(run(readFile(dir + file)).result, 8u);
            ++checked;
        }
    }
    closedir(d);
    EXPECT_GT(checked, 0);
}

}  // namespace
