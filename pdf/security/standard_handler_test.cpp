// The handler on real encrypted files of every revision: passwords, keys,
// and decrypted strings and streams.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pdf/security/corpus_scan_test.h"
#include "pdf/security/key_derivation.h"
#include "pdf/security/password_forms.h"
#include "pdf/security/test_hex.h"
#include "pdf/security/security_handler.h"

namespace {

using sectest::EncryptFixture;
using sectest::PdfScan;
using sectest::Value;

struct CorpusCase {
  const char* file;
  int revision;
  const char* user;   // the user password ("" when the file opens without one)
  const char* owner;  // null when the owner password is unknown
  const char* producer;  // the Info dictionary's /Producer, null to skip
};

const CorpusCase kCases[] = {
    {"enc-r2-rc4-40-emptypw.pdf", 2, "", "owner", "gropdf version 1.22.4"},
    {"enc-r2-rc4-40-userpw.pdf", 2, "user", "owner", "gropdf version 1.22.4"},
    {"enc-r3-rc4-128-emptypw.pdf", 3, "", "owner", "gropdf version 1.22.4"},
    {"enc-r3-rc4-128-userpw.pdf", 3, "user", "owner", "gropdf version 1.22.4"},
    {"enc-r4-rc4-128-emptypw.pdf", 4, "", "owner", "gropdf version 1.22.4"},
    {"enc-r4-rc4-128-userpw.pdf", 4, "user", "owner", "gropdf version 1.22.4"},
    {"enc-r4-aes128-emptypw.pdf", 4, "", "owner", "gropdf version 1.22.4"},
    {"enc-r4-aes128-userpw.pdf", 4, "user", "owner", "gropdf version 1.22.4"},
    {"enc-r5-aes256-emptypw.pdf", 5, "", "owner", "gropdf version 1.22.4"},
    {"enc-r5-aes256-userpw.pdf", 5, "user", "owner", "gropdf version 1.22.4"},
    {"enc-r6-aes256-emptypw.pdf", 6, "", "owner", "gropdf version 1.22.4"},
    {"enc-r6-aes256-userpw.pdf", 6, "user", "owner", "gropdf version 1.22.4"},
    // Revision 3 with a Latin-1 password ("hôtel" in PDFDocEncoding).
    {"pdfium-encrypted_hello_world_r3.pdf", 3, "h\xF4tel", nullptr, nullptr},
    // Revision 6 whose password is given in its SASLprep form, as hosts pass it.
    {"pdfjs-saslprep-r6.pdf", 6, "SaSLprep", nullptr, nullptr},
};

class CorpusFile : public ::testing::TestWithParam<CorpusCase> {
 protected:
  void SetUp() override {
    DOCSUITE_SKIP_WITHOUT_CORPUS();
    scan_ = std::make_unique<PdfScan>(sectest::ReadAll(sectest::CorpusDir() + GetParam().file));
    ASSERT_TRUE(scan_->Ok()) << GetParam().file;
    ASSERT_TRUE(fixture_.Load(*scan_));
  }

  int32_t Open(const char* password) { return CPDFInitEncryptInfo(&sec_, &fixture_.dict, password); }

  // The decrypted first content stream of page 1, inflated when it is Flate.
  std::string PageContent() {
    const int num = scan_->FirstPageContents();
    Value dict;
    std::vector<uint8_t> raw;
    if (num == 0 || !scan_->Stream(num, &dict, &raw)) return "<no stream>";
    uint32_t len = static_cast<uint32_t>(raw.size());
    const int32_t rc = PDFDecryptStream(&sec_, raw.data(), &len, static_cast<uint32_t>(num), 0, kPDFStreamOrdinary,
                                         nullptr);
    if (rc != 1) return "<decrypt " + std::to_string(rc) + ">";
    raw.resize(len);
    const Value* filter = dict.Get("Filter");
    if (filter && (filter->name == "FlateDecode" || (!filter->items.empty() && filter->items[0].name == "FlateDecode"))) {
      raw = sectest::Inflate(raw);
    }
    return std::string(raw.begin(), raw.end());
  }

  std::unique_ptr<PdfScan> scan_;
  EncryptFixture fixture_;
  PDFSecurity sec_{};
};

TEST_P(CorpusFile, UserPasswordOpens) {
  const auto& c = GetParam();
  ASSERT_EQ(Open(c.user), 1);
  EXPECT_EQ(sec_.bDecrypt, 1);
  EXPECT_EQ(sec_.bEncryptionRefused, 0);
  EXPECT_EQ(sec_.nCryptMethod, c.revision);
  const std::string content = PageContent();
  // A page content stream in the clear holds text or path operators.
  EXPECT_TRUE(content.find("BT") != std::string::npos || content.find(" re") != std::string::npos)
      << c.file << ": " << content.substr(0, 60);
}

TEST_P(CorpusFile, EmptyPasswordComesFirst) {
  const auto& c = GetParam();
  // Any host password: a file with an empty user password opens whatever it is.
  const int32_t rc = Open(c.user[0] == 0 ? "not-the-password" : nullptr);
  if (c.user[0] == 0) {
    EXPECT_EQ(rc, 1);
  } else {
    EXPECT_EQ(rc, kPDFErrorEncryption);
    EXPECT_EQ(sec_.bEncryptionRefused, 1);
    EXPECT_EQ(sec_.bDecrypt, 0);
  }
}

TEST_P(CorpusFile, WrongPasswordIsRefused) {
  const auto& c = GetParam();
  if (c.user[0] == 0) GTEST_SKIP() << "opens without a password";
  EXPECT_EQ(Open("wrong"), kPDFErrorEncryption);
  EXPECT_EQ(sec_.bEncryptionRefused, 1);
  const std::vector<uint8_t> zero(32, 0);
  EXPECT_EQ(std::vector<uint8_t>(sec_.abFileKey, sec_.abFileKey + 32), zero);
  // Decryption is off on a refused document.
  uint8_t data[4] = {1, 2, 3, 4};
  uint32_t len = 4;
  EXPECT_EQ(PDFDecryptString(&sec_, data, &len, 1, 0), -3);
}

TEST_P(CorpusFile, OwnerPasswordGivesTheSameKey) {
  const auto& c = GetParam();
  if (c.owner == nullptr || c.user[0] == 0) GTEST_SKIP() << "owner password not distinguishable";
  ASSERT_EQ(Open(c.user), 1);
  const std::vector<uint8_t> userKey(sec_.abFileKey, sec_.abFileKey + 32);
  ASSERT_EQ(Open(c.owner), 1);
  EXPECT_EQ(std::vector<uint8_t>(sec_.abFileKey, sec_.abFileKey + 32), userKey);
}

TEST_P(CorpusFile, InfoStringDecrypts) {
  const auto& c = GetParam();
  if (c.producer == nullptr) GTEST_SKIP();
  ASSERT_EQ(Open(c.user), 1);
  Value trailer;
  ASSERT_TRUE(scan_->Trailer(&trailer));
  const Value* info = trailer.Get("Info");
  ASSERT_TRUE(info && info->kind == Value::kRef);
  Value dict;
  ASSERT_TRUE(scan_->Object(info->ref, &dict));
  const Value* producer = dict.Get("Producer");
  ASSERT_TRUE(producer);
  std::vector<uint8_t> bytes = producer->bytes;
  uint32_t len = static_cast<uint32_t>(bytes.size());
  ASSERT_EQ(PDFDecryptString(&sec_, bytes.data(), &len, static_cast<uint32_t>(info->ref),
                              static_cast<uint32_t>(info->gen)),
            1);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + len), c.producer);
}

TEST_P(CorpusFile, ShutdownWipesTheKey) {
  ASSERT_EQ(Open(GetParam().user), 1);
  PDFClearSecurity(&sec_);
  const auto* raw = reinterpret_cast<const uint8_t*>(&sec_);
  for (size_t i = 0; i < sizeof sec_; ++i) ASSERT_EQ(raw[i], 0);
}

std::string CaseName(const ::testing::TestParamInfo<CorpusCase>& info) {
  std::string n = info.param.file;
  n = n.substr(0, n.size() - 4);
  for (char& ch : n) {
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return n;
}

INSTANTIATE_TEST_SUITE_P(Encrypted, CorpusFile, ::testing::ValuesIn(kCases), CaseName);

TEST(CorpusPasswords, Utf8PasswordsAreTriedInTheRevisionsForm) {
  DOCSUITE_SKIP_WITHOUT_CORPUS();
  // A host hands passwords over as UTF-8: revision 6 hashes the SASLprep form
  // ("S\u00aaSL\u00adprep" prepares to "SaSLprep"), revision 3 the
  // PDFDocEncoding form ("h\u00f4tel" is h F4 t e l).
  struct Case {
    const char* file;
    const char* password;
    int32_t result;
  };
  const Case cases[] = {
      {"pdfjs-saslprep-r6.pdf", "S\xC2\xAASL\xC2\xADprep", 1},
      {"pdfjs-saslprep-r6.pdf", "S\xC2\xAASL\xC2\xADpre", kPDFErrorEncryption},
      {"pdfium-encrypted_hello_world_r3.pdf", "h\xC3\xB4tel", 1},
      {"pdfium-encrypted_hello_world_r3.pdf", "h\xC3\xB4te", kPDFErrorEncryption},
      // Not UTF-8: tried as given only.
      {"pdfium-encrypted_hello_world_r3.pdf", "h\xC3tel", kPDFErrorEncryption},
  };
  for (const auto& c : cases) {
    PdfScan scan(sectest::ReadAll(sectest::CorpusDir() + c.file));
    EncryptFixture fixture;
    ASSERT_TRUE(fixture.Load(scan)) << c.file;
    PDFSecurity sec{};
    EXPECT_EQ(CPDFInitEncryptInfo(&sec, &fixture.dict, c.password), c.result) << c.file << " " << c.password;
  }
}

TEST(PasswordForms, Utf8ToPdfDocEncoding) {
  struct Case {
    const char* text;
    bool converted;
    const char* bytes;
  };
  const Case cases[] = {
      {"h\xC3\xB4tel", true, "h\xF4tel"},
      {"\xE2\x82\xAC\xE2\x80\xA2", true, "\xA0\x80"},  // euro sign, bullet
      {"plain", false, ""},                             // the same bytes: no second try
      {"\xE4\xB8\xAD", false, ""},                       // a character PDFDocEncoding lacks
      {"\xC3", false, ""},                                // cut UTF-8
      {"\xC0\xAF", false, ""},                            // overlong form
  };
  for (const auto& c : cases) {
    PDFPasswordForm form{};
    EXPECT_EQ(PDFPasswordToPDFDoc(c.text, &form), c.converted) << c.text;
    if (c.converted) {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(form.abBytes), form.nLength), c.bytes);
    }
  }
}

// The /Encrypt values of a file as the derivations take them, once its
// record is set up by opening it with its user password.
struct Derivation {
  EncryptFixture fixture;
  PDFSecurity sec{};
  PDFKeyInputs in{};

  explicit Derivation(const char* file, const char* user) {
    PdfScan scan(sectest::ReadAll(sectest::CorpusDir() + file));
    if (!fixture.Load(scan) || CPDFInitEncryptInfo(&sec, &fixture.dict, user) != 1) return;
    in.pO = fixture.dict.o.pData;
    in.pU = fixture.dict.u.pData;
    in.pOE = fixture.dict.oe.pData;
    in.pUE = fixture.dict.ue.pData;
    in.pDocID = fixture.dict.docID.pData;
    in.nDocIDLen = fixture.dict.docID.nLength;
    in.nP = static_cast<int32_t>(fixture.dict.p.nValue);
  }
  std::vector<uint8_t> Key() const { return std::vector<uint8_t>(sec.abFileKey, sec.abFileKey + 32); }
  int32_t Try(const std::vector<uint8_t>& candidate) {
    return CPDFMakeDecryptKey(&sec, &in, candidate.data(), static_cast<uint32_t>(candidate.size()));
  }
};

TEST(CorpusPasswords, OwnerPasswordOpensEveryRevision) {
  DOCSUITE_SKIP_WITHOUT_CORPUS();
  for (const auto& c : kCases) {
    if (c.owner == nullptr) continue;
    Derivation d(c.file, c.user);
    ASSERT_EQ(d.sec.bDecrypt, 1) << c.file;
    const auto key = d.Key();
    std::memset(d.sec.abFileKey, 0, sizeof d.sec.abFileKey);
    EXPECT_EQ(d.Try(sectest::Bytes(c.owner)), 1) << c.file;
    EXPECT_EQ(d.Key(), key) << c.file;
    if (c.revision <= 4) {
      // The owner interpretation alone: owner -> user password -> key.
      uint8_t user[32];
      ASSERT_EQ(CPDFConvertToUserPassword(&d.sec, &d.in, reinterpret_cast<const uint8_t*>(c.owner),
                                          static_cast<uint32_t>(std::strlen(c.owner)), user),
                1);
      EXPECT_EQ(CPDFMakeDecryptKey_R234(&d.sec, &d.in, user, 32), 1) << c.file;
    }
  }
}

TEST(CorpusPasswords, Rc4RevisionsUseTheFirst32Bytes) {
  DOCSUITE_SKIP_WITHOUT_CORPUS();
  Derivation d("enc-r3-rc4-128-userpw.pdf", "user");
  ASSERT_EQ(d.sec.bDecrypt, 1);
  // "user" completed with the padding string is the padded password itself;
  // bytes after the 32nd do not count.
  const uint8_t pad[28] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E, 0x56, 0xFF, 0xFA,
                           0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68, 0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE};
  auto candidate = sectest::Bytes("user");
  candidate.insert(candidate.end(), pad, pad + 28);
  EXPECT_EQ(d.Try(candidate), 1);
  candidate.insert(candidate.end(), 8, 'x');  // 40 bytes
  EXPECT_EQ(d.Try(candidate), 1);
  candidate[31] ^= 1;
  EXPECT_EQ(d.Try(candidate), -4);
}

TEST(CorpusPasswords, Aes256RevisionsUseTheWholeCandidateUpTo127Bytes) {
  DOCSUITE_SKIP_WITHOUT_CORPUS();
  for (const char* file : {"enc-r5-aes256-userpw.pdf", "enc-r6-aes256-userpw.pdf"}) {
    Derivation d(file, "user");
    ASSERT_EQ(d.sec.bDecrypt, 1) << file;
    EXPECT_EQ(d.Try(sectest::Bytes("user")), 1) << file;
    EXPECT_EQ(d.Try(sectest::Bytes("user" + std::string(36, 'x'))), -4) << file;  // 40 bytes, all count
  }
  // A candidate of 200 bytes is hashed as its first 127.
  const uint8_t salt[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const std::string longPw(200, 'p');
  uint8_t a[32], b[32];
  ASSERT_EQ(CPDFComputeHardenedHashR6(salt, nullptr, reinterpret_cast<const uint8_t*>(longPw.data()), 200, a), 1);
  ASSERT_EQ(CPDFComputeHardenedHashR6(salt, nullptr, reinterpret_cast<const uint8_t*>(longPw.data()), 127, b), 1);
  EXPECT_EQ(sectest::ToHex(a, 32), sectest::ToHex(b, 32));
  ASSERT_EQ(CPDFComputeHardenedHashR6(salt, nullptr, reinterpret_cast<const uint8_t*>(longPw.data()), 126, b), 1);
  EXPECT_NE(sectest::ToHex(a, 32), sectest::ToHex(b, 32));
}

}  // namespace
