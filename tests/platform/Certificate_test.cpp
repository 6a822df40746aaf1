#include "vantorcore/platform/Certificate.h"

#include <gtest/gtest.h>

#include "support/TestCertificates.h"

namespace lx {
namespace {

TEST(Certificate, ReadsWhatItWritesAndComparesByBytes) {
  const auto ca = test::issueCertificate({.commonName = "Reader CA", .isCA = true});
  const auto leaf = test::issueCertificate(
      {.commonName = "www.example.test", .validFromSeconds = -60, .validForSeconds = 3600}, &ca);
  const Certificate& c = leaf.certificate;
  const auto again = Certificate::fromDER(c.data());
  ASSERT_TRUE(again);
  EXPECT_TRUE(*again == c);
  EXPECT_EQ(again->hash(), c.hash());
  EXPECT_FALSE(test::withFlippedSignatureByte(c) == c);
  EXPECT_EQ(c.commonName(), u"www.example.test");
  EXPECT_EQ(c.subjectSummary(), u"www.example.test");
  EXPECT_EQ(c.issuerSummary(), u"O = Vantor Tests, CN = Reader CA");
  EXPECT_NEAR(
      c.notValidAfter().timeIntervalSince1970() - c.notValidBefore().timeIntervalSince1970(), 3600,
      1);
  EXPECT_EQ(c.sha256Fingerprint().size(), 32u);
  EXPECT_NE(c.sha256Fingerprint(), ca.certificate.sha256Fingerprint());
  EXPECT_TRUE(ca.certificate.isSelfIssued());
  EXPECT_FALSE(c.isSelfIssued());
}

TEST(Certificate, BadInputIsRefused) {
  const auto one = test::issueCertificate({.commonName = "one"});
  const auto two = test::issueCertificate({.commonName = "two"});
  const Data der = one.certificate.data();
  const std::string pem = test::pemOf({one.certificate, two.certificate});
  const std::string onePem = test::pemOf({one.certificate});
  struct Case {
    const char* name;
    std::string input;
    std::size_t count;  // 0: refused
  } cases[] = {
      {"DER", std::string(der.begin(), der.end()), 1},
      {"DER with a trailing byte", std::string(der.begin(), der.end()) + "x", 0},
      {"DER cut short", std::string(der.begin(), der.end() - 1), 0},
      {"empty", "", 0},
      {"garbage", "\x30\x82\xff\xff garbage", 0},
      {"PEM pair", pem, 2},
      {"PEM with text around", "leaf:\n" + onePem + "the end\n", 1},
      {"PEM cut in the middle", pem.substr(0, pem.size() - 100), 0},
      {"PEM without END", onePem.substr(0, onePem.find("-----END")), 0},
      {"PEM with damaged base64", "-----BEGIN CERTIFICATE-----\n!!!!\n-----END CERTIFICATE-----\n",
       0},
      {"PEM of a key", "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ErrorPtr error;
    const auto certificates = Certificate::certificatesFromData(dataFromBytes(c.input), &error);
    EXPECT_EQ(certificates ? certificates->size() : 0u, c.count);
    if (c.count == 0) {
      ASSERT_TRUE(error);
      EXPECT_EQ(error->code(), NSFileReadCorruptFileError);
    }
  }
}

TEST(Certificate, PEMCountLimit) {
  const std::string one = test::pemOf({test::issueCertificate({.commonName = "many"}).certificate});
  std::string atLimit;
  atLimit.reserve(one.size() * (Certificate::kMaximumPEMCertificates + 1));
  for (std::size_t i = 0; i < Certificate::kMaximumPEMCertificates; ++i) atLimit += one;
  const auto read = Certificate::certificatesFromPEM(dataFromBytes(atLimit));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->size(), Certificate::kMaximumPEMCertificates);
  EXPECT_FALSE(Certificate::certificatesFromPEM(dataFromBytes(atLimit + one)));
}

}  // namespace
}  // namespace lx
