// Damaged or unusual encryption dictionaries and encrypted data, built by
// editing the values of real corpus files.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "pdf/security/aes_table.h"
#include "pdf/security/corpus_scan_test.h"
#include "pdf/security/security_handler.h"
#include "pdf/security/test_hex.h"

namespace {

using sectest::EncryptFixture;
using sectest::PdfScan;
using sectest::Value;

// Loads real encrypted files, changes values in their encryption dictionaries, and checks how the
// handler answers: refusal, opening with a key, or opening without one. The table-driven tests
// follow one path: Load parses the file, the case's edit changes the Value tree, Build refreshes
// the pointers, and CPDFInitEncryptInfo fills a PDFSecurity. The AesData tests open a file and
// encrypt their own plaintext under its key, so that length and padding can be chosen freely. The
// bare results -3 and -4 stand for PDF_NOT_FOUND and PDF_MALFORMED.
EncryptFixture Load(const char* file) {
  EncryptFixture f;
  PdfScan scan(sectest::ReadAll(sectest::CorpusDir() + file));
  EXPECT_TRUE(f.Load(scan)) << file;
  return f;
}

struct DamageCase {
  const char* what;
  const char* file;
  std::function<void(EncryptFixture&)> edit;
};

// The key must exist, since the result of Entry() is dereferenced without a null check.
void Truncate(EncryptFixture& f, const char* key, size_t n) { f.Entry(key)->bytes.resize(n); }

// The cases stop at different checks. /Length 136 gives 17 bytes, above the limit of 16. /Length
// 41 is no multiple of 8, falls back to a 5-byte key and fails only at the password check, as does
// a 31-byte /O under revision 3, which is completed with a zero. The /CFM edits go by position and
// rely on /CFM being the second entry of the first filter in these corpus files.
const DamageCase kRefused[] = {
    {"other security handler", "enc-r3-rc4-128-emptypw.pdf", [](EncryptFixture& f) { f.SetName("Filter", "Adobe.PubSec"); }},
    {"no /Filter", "enc-r3-rc4-128-emptypw.pdf", [](EncryptFixture& f) { f.Remove("Filter"); }},
    {"no /R", "enc-r3-rc4-128-emptypw.pdf", [](EncryptFixture& f) { f.Remove("R"); }},
    {"/R 1", "enc-r3-rc4-128-emptypw.pdf", [](EncryptFixture& f) { f.SetNumber("R", 1); }},
    {"/R 7", "enc-r6-aes256-emptypw.pdf", [](EncryptFixture& f) { f.SetNumber("R", 7); }},
    {"/R a name", "enc-r3-rc4-128-emptypw.pdf", [](EncryptFixture& f) { f.SetName("R", "Three"); }},
    {"no /O", "enc-r3-rc4-128-emptypw.pdf", [](EncryptFixture& f) { f.Remove("O"); }},
    {"no /U", "enc-r2-rc4-40-emptypw.pdf", [](EncryptFixture& f) { f.Remove("U"); }},
    {"no /P", "enc-r4-aes128-emptypw.pdf", [](EncryptFixture& f) { f.Remove("P"); }},
    {"/O of 31 bytes", "enc-r3-rc4-128-emptypw.pdf", [](EncryptFixture& f) { Truncate(f, "O", 31); }},
    {"/U of 31 bytes", "enc-r2-rc4-40-emptypw.pdf", [](EncryptFixture& f) { Truncate(f, "U", 31); }},
    {"/U of 32 bytes (rev 5)", "enc-r5-aes256-emptypw.pdf", [](EncryptFixture& f) { Truncate(f, "U", 32); }},
    {"/O of 47 bytes (rev 6)", "enc-r6-aes256-emptypw.pdf", [](EncryptFixture& f) { Truncate(f, "O", 47); }},
    {"/OE of 31 bytes", "enc-r6-aes256-emptypw.pdf", [](EncryptFixture& f) { Truncate(f, "OE", 31); }},
    {"no /UE", "enc-r5-aes256-emptypw.pdf", [](EncryptFixture& f) { f.Remove("UE"); }},
    {"/Length 0", "enc-r3-rc4-128-emptypw.pdf", [](EncryptFixture& f) { f.SetNumber("Length", 0); }},
    {"/Length -128", "enc-r3-rc4-128-emptypw.pdf", [](EncryptFixture& f) { f.SetNumber("Length", -128); }},
    {"/Length 136", "enc-r3-rc4-128-emptypw.pdf", [](EncryptFixture& f) { f.SetNumber("Length", 136); }},
    {"/Length 256 (rev 4)", "enc-r4-rc4-128-emptypw.pdf", [](EncryptFixture& f) { f.SetNumber("Length", 256); }},
    {"/Length 4096", "enc-r3-rc4-128-emptypw.pdf", [](EncryptFixture& f) { f.SetNumber("Length", 4096); }},
    {"/Length a name", "enc-r3-rc4-128-emptypw.pdf", [](EncryptFixture& f) { f.SetName("Length", "Big"); }},
    {"/Length 41 (5-byte key, wrong for the file)", "enc-r3-rc4-128-emptypw.pdf",
     [](EncryptFixture& f) { f.SetNumber("Length", 41); }},
    {"/StmF names an undefined filter", "enc-r4-aes128-emptypw.pdf", [](EncryptFixture& f) { f.SetName("StmF", "Nope"); }},
    {"/StrF not a name", "enc-r4-aes128-emptypw.pdf", [](EncryptFixture& f) { f.SetNumber("StrF", 1); }},
    {"/StdCF removed", "enc-r4-aes128-emptypw.pdf", [](EncryptFixture& f) { f.Remove("CF"); }},
    {"/AESV3 under revision 4", "enc-r4-aes128-emptypw.pdf",
     [](EncryptFixture& f) { f.Entry("CF")->entries[0].second.entries[1].second.name = "AESV3"; }},
    {"/V2 under revision 6", "enc-r6-aes256-emptypw.pdf",
     [](EncryptFixture& f) { f.Entry("CF")->entries[0].second.entries[1].second.name = "V2"; }},
};

TEST(HandlerDamage, DamagedDictionariesAreRefused) {
  DOCSUITE_SKIP_WITHOUT_CORPUS();
  for (const auto& c : kRefused) {
    EncryptFixture f = Load(c.file);
    c.edit(f);
    // The edit may have moved or freed the bytes that the dictionary built by Load points to.
    f.Build();
    PDFSecurity sec{};
    EXPECT_EQ(CPDFInitEncryptInfo(&sec, &f.dict, "owner"), kPDFErrorEncryption) << c.what;
    // A refusal clears the whole structure before it sets this flag, so no part of a key remains
    // and decryption stays off.
    EXPECT_EQ(sec.bEncryptionRefused, 1) << c.what;
    EXPECT_EQ(sec.bDecrypt, 0) << c.what;
  }
}

TEST(HandlerDamage, NullDictionaryIsRefused) {
  PDFSecurity sec{};
  EXPECT_EQ(CPDFInitEncryptInfo(&sec, nullptr, nullptr), kPDFErrorEncryption);
  EXPECT_EQ(sec.bEncryptionRefused, 1);
}

TEST(HandlerDamage, TolerableVariantsStillOpen) {
  DOCSUITE_SKIP_WITHOUT_CORPUS();
  // /P 4294967292 is 0xFFFFFFFC, whose low 32 bits read as a signed number are -4. Without a
  // top-level /Length the filter's 16 is below 40 and so counts as bytes: 16 * 8 = 128 bits, a
  // 16-byte key.
  const DamageCase cases[] = {
      {"revision 2 ignores /Length", "enc-r2-rc4-40-emptypw.pdf", [](EncryptFixture& f) { f.SetNumber("Length", 41); }},
      {"revision 2 without /Length", "enc-r2-rc4-40-emptypw.pdf", [](EncryptFixture& f) { f.Remove("Length"); }},
      {"longer /O and /U are cut", "enc-r3-rc4-128-emptypw.pdf",
       [](EncryptFixture& f) {
         // The handler copies only the first 32 bytes, so the added zeros never reach the key
         // derivation.
         f.Entry("O")->bytes.resize(40, 0);
         f.Entry("U")->bytes.resize(40, 0);
       }},
      {"revision 4 without top-level /Length takes the filter's 16 bytes", "enc-r4-aes128-emptypw.pdf",
       [](EncryptFixture& f) { f.Remove("Length"); }},
      {"/P given as its unsigned 32-bit form", "enc-r3-rc4-128-emptypw.pdf",
       [](EncryptFixture& f) { f.SetNumber("P", 4294967292.0); }},
      {"revision 6 ignores /Length", "enc-r6-aes256-emptypw.pdf", [](EncryptFixture& f) { f.SetNumber("Length", 7); }},
      {"names written with their slash", "enc-r4-aes128-emptypw.pdf",
       [](EncryptFixture& f) {
         f.SetName("Filter", "/Standard");
         f.SetName("StmF", "/StdCF");
       }},
  };
  for (const auto& c : cases) {
    EncryptFixture f = Load(c.file);
    c.edit(f);
    f.Build();
    PDFSecurity sec{};
    EXPECT_EQ(CPDFInitEncryptInfo(&sec, &f.dict, nullptr), 1) << c.what;
    // The result 1 is also given to documents opened without a key, so this flag is what shows
    // that the password check passed.
    EXPECT_EQ(sec.bDecrypt, 1) << c.what;
  }
}

TEST(HandlerDamage, IdentityFiltersNeedNoPassword) {
  DOCSUITE_SKIP_WITHOUT_CORPUS();
  EncryptFixture f = Load("enc-r4-aes128-userpw.pdf");
  f.SetName("StmF", "Identity");
  f.SetName("StrF", "Identity");
  f.Build();
  PDFSecurity sec{};
  // Both filters are Identity, so the handler returns before the password check and leaves
  // bDecrypt at 0.
  ASSERT_EQ(CPDFInitEncryptInfo(&sec, &f.dict, nullptr), 1);
  EXPECT_EQ(sec.bDecrypt, 0);
  uint8_t data[5] = {'h', 'e', 'l', 'l', 'o'};
  uint32_t len = 5;
  EXPECT_EQ(PDFDecryptStream(&sec, data, &len, 4, 0, kPDFStreamOrdinary, nullptr), -3);
  EXPECT_EQ(len, 5u);
  EXPECT_EQ(std::memcmp(data, "hello", 5), 0);
}

TEST(HandlerDamage, EmbeddedFileAuthEventNeedsNoPassword) {
  DOCSUITE_SKIP_WITHOUT_CORPUS();
  EncryptFixture f = Load("enc-r4-aes128-userpw.pdf");
  f.Entry("CF")->entries[0].second.entries[0].second.name = "EFOpen";  // /AuthEvent of /StdCF
  f.Build();
  PDFSecurity sec{};
  // Opens without a password only because neither /StmF nor /StrF needs its key yet; a single
  // filter needing it at opening would bring the password check back.
  ASSERT_EQ(CPDFInitEncryptInfo(&sec, &f.dict, nullptr), 1);
  EXPECT_EQ(sec.bDecrypt, 0);
  EXPECT_EQ(sec.bEncryptionRefused, 0);
}

// A document opened with its key, and AES data made for it.
class AesData : public ::testing::Test {
 protected:
  void SetUp() override {
    DOCSUITE_SKIP_WITHOUT_CORPUS();
    // Revision 6 uses the file key itself for each object, so Encrypt needs no object number and
    // the tests may pass any.
    EncryptFixture f = Load("enc-r6-aes256-emptypw.pdf");
    ASSERT_EQ(CPDFInitEncryptInfo(&sec_, &f.dict, nullptr), 1);
  }
  // IV + CBC encryption of plain under the file key, padding left to the caller.
  std::vector<uint8_t> Encrypt(const std::vector<uint8_t>& plain) {
    std::vector<uint8_t> out(16);
    // A fixed IV, 00 11 22 and so on up to FF, keeps the data the same on each run.
    for (int i = 0; i < 16; ++i) out[i] = static_cast<uint8_t>(i * 17);
    AESTableContext enc;
    aes_enc_key(sec_.abFileKey, 32, &enc);
    // Holds the previous ciphertext block, at first the IV.
    uint8_t chain[16];
    std::memcpy(chain, out.data(), 16);
    // The size of plain must be a multiple of 16; a shorter last block would be read past its end.
    for (size_t pos = 0; pos < plain.size(); pos += 16) {
      uint8_t block[16];
      for (int i = 0; i < 16; ++i) block[i] = plain[pos + i] ^ chain[i];
      aes_enc_blk(block, chain, &enc);
      out.insert(out.end(), chain, chain + 16);
    }
    return out;
  }
  PDFSecurity sec_{};
};

TEST_F(AesData, WellFormedStringDecrypts) {
  std::vector<uint8_t> plain = sectest::Bytes("Title text");
  // Ten bytes of text plus six bytes of value 6 fill one block.
  plain.insert(plain.end(), 6, 6);
  auto data = Encrypt(plain);
  uint32_t len = static_cast<uint32_t>(data.size());
  ASSERT_EQ(PDFDecryptString(&sec_, data.data(), &len, 9, 0), 1);
  EXPECT_EQ(std::string(data.begin(), data.begin() + len), "Title text");
}

TEST_F(AesData, EmptyTextInTwoBlocks) {
  // A full block of padding, value 16, is valid and decrypts to nothing. The result 1 tells it
  // apart from malformed data, whose length also ends as 0.
  auto data = Encrypt(std::vector<uint8_t>(16, 16));
  uint32_t len = static_cast<uint32_t>(data.size());
  ASSERT_EQ(len, 32u);
  EXPECT_EQ(PDFDecryptString(&sec_, data.data(), &len, 9, 0), 1);
  EXPECT_EQ(len, 0u);
}

TEST_F(AesData, MalformedDataIsEmptied) {
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
  };
  std::vector<uint8_t> badPad(16, 'z');
  // Padding values run from 1 to 16, so 0 lies below the range and the 200 used next lies above
  // it.
  badPad[15] = 0;
  std::vector<uint8_t> bigPad(32, 'z');
  bigPad[31] = 200;
  const Case cases[] = {
      {"empty", {}},
      {"shorter than one block", std::vector<uint8_t>(15, 1)},
      {"IV alone", std::vector<uint8_t>(16, 1)},
      {"IV and a partial block", std::vector<uint8_t>(40, 1)},
      {"pad byte 0", Encrypt(badPad)},
      {"pad byte 200", Encrypt(bigPad)},
  };
  for (const auto& c : cases) {
    // Exact-size heap copy so that the sanitizer catches any overread.
    std::unique_ptr<uint8_t[]> buf(new uint8_t[c.data.size()]);
    // An empty vector may return a null data(), which memcpy must not be given even for zero
    // bytes.
    if (!c.data.empty()) std::memcpy(buf.get(), c.data.data(), c.data.size());
    uint32_t len = static_cast<uint32_t>(c.data.size());
    EXPECT_EQ(PDFDecryptStream(&sec_, buf.get(), &len, 3, 0, kPDFStreamOrdinary, nullptr), -4) << c.what;
    EXPECT_EQ(len, 0u) << c.what;
  }
}

TEST_F(AesData, StreamsThatAreNotDecrypted) {
  std::vector<uint8_t> plain = sectest::Bytes("<x:xmpmeta/>");
  plain.insert(plain.end(), 4, 4);
  const auto encrypted = Encrypt(plain);
  struct Case {
    const char* what;
    int32_t kind;
    const char* crypt;
    int32_t result;
  };
  const Case cases[] = {
      {"cross-reference stream", kPDFStreamXRef, nullptr, -3},
      {"own /Crypt filter /Identity", kPDFStreamOrdinary, "Identity", -3},
      {"own /Crypt filter /StdCF", kPDFStreamOrdinary, "/StdCF", 1},
      {"metadata while /EncryptMetadata is true", kPDFStreamMetadata, nullptr, 1},
  };
  for (const auto& c : cases) {
    auto data = encrypted;
    uint32_t len = static_cast<uint32_t>(data.size());
    EXPECT_EQ(PDFDecryptStream(&sec_, data.data(), &len, 3, 0, c.kind, c.crypt), c.result) << c.what;
    if (c.result == -3) {
      EXPECT_EQ(data, encrypted) << c.what;
    } else if (c.result == 1) {
      EXPECT_EQ(std::string(data.begin(), data.begin() + len), "<x:xmpmeta/>") << c.what;
    }
  }
  auto data = encrypted;
  uint32_t len = static_cast<uint32_t>(data.size());
  // A name that is not in /CF empties the data instead of falling back to the document's stream
  // cipher.
  EXPECT_EQ(PDFDecryptStream(&sec_, data.data(), &len, 3, 0, kPDFStreamOrdinary, "Unknown"), -4);
  EXPECT_EQ(len, 0u);
}

TEST(HandlerMetadata, UnencryptedMetadataIsLeftAlone) {
  DOCSUITE_SKIP_WITHOUT_CORPUS();
  // With /EncryptMetadata false the revision-4 key changes, so the real file's
  // password no longer checks; the flag itself is tested on a revision-6 file,
  // whose key does not depend on it.
  EncryptFixture f = Load("enc-r6-aes256-emptypw.pdf");
  Value v;
  v.kind = Value::kBool;
  v.boolean = false;
  // Value::Get returns the first match, so the added entry counts only while the file has no
  // /EncryptMetadata of its own.
  f.encrypt.entries.emplace_back("EncryptMetadata", v);
  f.Build();
  PDFSecurity sec{};
  ASSERT_EQ(CPDFInitEncryptInfo(&sec, &f.dict, nullptr), 1);
  EXPECT_EQ(sec.bEncryptMetadata, 0);
  // 32 bytes is an acceptable size for AES data, so the untouched result comes from the flag and
  // not from a length check.
  uint8_t data[32] = {7};
  uint32_t len = 32;
  EXPECT_EQ(PDFDecryptStream(&sec, data, &len, 5, 0, kPDFStreamMetadata, nullptr), -3);
  EXPECT_EQ(len, 32u);
  EXPECT_EQ(data[0], 7);
}

TEST(HandlerMetadata, RevisionFourKeyDependsOnTheFlag) {
  DOCSUITE_SKIP_WITHOUT_CORPUS();
  EncryptFixture f = Load("enc-r4-aes128-emptypw.pdf");
  Value v;
  v.kind = Value::kBool;
  v.boolean = false;
  f.encrypt.entries.emplace_back("EncryptMetadata", v);
  f.Build();
  PDFSecurity sec{};
  // The key derived with the flag off no longer matches the file's /U, so the password check fails
  // and the document is refused.
  EXPECT_EQ(CPDFInitEncryptInfo(&sec, &f.dict, nullptr), kPDFErrorEncryption);
}

TEST(HandlerStrings, IdentityStringFilterLeavesStringsButDecryptsStreams) {
  DOCSUITE_SKIP_WITHOUT_CORPUS();
  EncryptFixture f = Load("enc-r4-rc4-128-emptypw.pdf");
  f.SetName("StrF", "Identity");
  f.Build();
  PDFSecurity sec{};
  ASSERT_EQ(CPDFInitEncryptInfo(&sec, &f.dict, nullptr), 1);
  EXPECT_EQ(sec.bDecrypt, 1);
  uint8_t s[3] = {'a', 'b', 'c'};
  uint32_t len = 3;
  EXPECT_EQ(PDFDecryptString(&sec, s, &len, 1, 0), -3);
  EXPECT_EQ(std::memcmp(s, "abc", 3), 0);
  // RC4 has no padding or block size, so three bytes will do. They are not real ciphertext, so the
  // test can only check that they changed.
  EXPECT_EQ(PDFDecryptStream(&sec, s, &len, 1, 0, kPDFStreamOrdinary, nullptr), 1);
  EXPECT_NE(std::memcmp(s, "abc", 3), 0);
}

}  // namespace
