// A soft_down answer signed by the packer's signing code and checked by the
// installer's: which answers the program takes, and why it refuses the rest.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "common/TextHelpers.h"
#include "fakes/FakeResources.h"
#include "setup-pack/PackageSigning.h"
#include "webapi/SignedAnswer.h"

namespace ws::testing {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

// The product the answers are checked for. The "velmora_win" in the expected log text and the
// refusal of an answer signed for "other_win" both depend on this id.
constexpr wchar_t kSoftId[] = L"velmora_win";
// The signed package facts: 1234 bytes and a hash of 64 lower-case 'c' digits. Cases change these
// to 1235 bytes, to a hash with one digit altered, or to upper case, which is still taken.
const pack::TPackageFacts kPackage{1234, std::wstring(64, L'c')};

// Three key pairs are made once per suite and shared by every test. "a" and "b" act as the
// program's keys, and "c" is a key the program does not carry.
class SignedAnswer : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // The process id in the folder name keeps runs that happen at the same time apart.
    dir_ = fs::temp_directory_path() / ("signed-answer-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    for (const char* name : {"a", "b", "c"}) {
      pack::generateKeyPair(dir_ / name);
      // generateKeyPair writes under the given name, and the signer loads the ".key" file next to
      // it.
      signers_[name] = std::make_unique<pack::TPackageSigner>(dir_ / (std::string(name) + ".key"));
    }
  }
  static void TearDownTestSuite() {
    // The signers are released before their key files are removed.
    signers_.clear();
    fs::remove_all(dir_);
  }

  // The answer's "data": address, "ver" and the signed members.
  static json data(const char* signer, const std::wstring& softId = kSoftId, const std::wstring& version = L"3.1.0") {
    // "url" and "ver" lie outside the signature. update() then adds the signed members and
    // overwrites any member with the same name.
    json d = {{"url", "http://dl.example/p.zip"}, {"ver", wideToUtf8(version)}};
    d.update(pack::signedMembers(*signers_.at(signer), softId, version, kPackage));
    return d;
  }
  static TSignatureVerdict check(const json& d, const std::vector<TPublicKey>& keys) {
    TSoftDownInfo info;
    // Each answer goes through the normal answer reader first, and every case must pass it as Ok.
    // This means the refusals under test come from checkSignedAnswer and not from the reader.
    EXPECT_EQ(TAPI::readSoftDownAnswer(utf8ToWide(json({{"code", 0}, {"data", d}}).dump()), info), TAnswerCheck::Ok);
    return checkSignedAnswer(keys, *makePlatformSignatureVerifier(), kSoftId, info);
  }
  static std::vector<TPublicKey> keys(std::initializer_list<const char*> names) {
    std::vector<TPublicKey> out;
    // The order of the names sets the verdict's key index: with {"a", "b"}, a key from "a" gives 0
    // and a key from "b" gives 1.
    for (const char* n : names) out.push_back(signers_.at(n)->publicKey());
    return out;
  }

  static inline fs::path dir_;
  static inline std::map<std::string, std::unique_ptr<pack::TPackageSigner>> signers_;
};

std::string flipBit(const std::string& base64, std::size_t byte) {
  auto bytes = *base64Decode(base64);
  // The 64-byte signature is r || s, so byte 3 falls in r and byte 60 falls in s. The bytes are
  // encoded again, so the base64 stays well formed and the answer is refused as Invalid, not as
  // Malformed.
  bytes[byte] ^= 0x10;
  return base64Encode(bytes);
}

std::string flipDigit(std::string hex) {
  // On the all-'c' hash this puts a 'd' at index 10. The result is still 64 hexadecimal digits, so
  // it reaches the signature check.
  hex[10] = hex[10] == 'c' ? 'd' : 'c';
  return hex;
}

TEST_F(SignedAnswer, WhatIsTakenAndWhatIsRefused) {
  using C = TSignatureCheck;
  struct Case {
    const char* name;
    std::function<json()> answer;
    C check;
    std::size_t key = 0;
  };
  // The table is grouped by result: taken answers, signatures that do not verify, a "ver" that
  // differs from the signed version, an unsigned answer, and malformed members.
  const Case cases[] = {
      {"signed with the first key", [] { return data("a"); }, C::Valid, 0},
      {"signed with the second key", [] { return data("b"); }, C::Valid, 1},
      {"without \"ver\": the signed version stands for it", [] { auto d = data("a"); d.erase("ver"); return d; },
       C::Valid, 0},
      {"the hash in upper case", [] { auto d = data("a"); d["sha256"] = std::string(64, 'C'); return d; }, C::Valid, 0},
      {"a key the program does not carry", [] { return data("c"); }, C::Invalid},
      {"signed for another product", [] { return data("a", L"other_win"); }, C::Invalid},
      {"a bit flipped in r", [] { auto d = data("a"); d["signature"] = flipBit(d["signature"], 3); return d; }, C::Invalid},
      {"a bit flipped in s", [] { auto d = data("a"); d["signature"] = flipBit(d["signature"], 60); return d; }, C::Invalid},
      {"another size", [] { auto d = data("a"); d["size"] = 1235; return d; }, C::Invalid},
      {"another hash", [] { auto d = data("a"); d["sha256"] = flipDigit(d["sha256"]); return d; }, C::Invalid},
      {"another version", [] { auto d = data("a"); d["version"] = "3.1.1"; d["ver"] = "3.1.1"; return d; }, C::Invalid},
      {"\"ver\" other than the signed version", [] { auto d = data("a"); d["ver"] = "9.0"; return d; }, C::VersionDiffers},
      {"no signature", [] { auto d = data("a"); d.erase("signature"); return d; }, C::Unsigned},
      {"a signature that is not text", [] { auto d = data("a"); d["signature"] = nullptr; return d; }, C::Malformed},
      {"no size", [] { auto d = data("a"); d.erase("size"); return d; }, C::Malformed},
      {"the size as text", [] { auto d = data("a"); d["size"] = "1234"; return d; }, C::Malformed},
      {"a negative size", [] { auto d = data("a"); d["size"] = -1; return d; }, C::Malformed},
      {"a fractional size", [] { auto d = data("a"); d["size"] = 1234.5; return d; }, C::Malformed},
      {"a size past 2^53", [] { auto d = data("a"); d["size"] = (1ull << 53) + 1; return d; }, C::Malformed},
      {"no hash", [] { auto d = data("a"); d.erase("sha256"); return d; }, C::Malformed},
      {"a hash of 63 digits", [] { auto d = data("a"); d["sha256"] = std::string(63, 'c'); return d; }, C::Malformed},
      {"no version", [] { auto d = data("a"); d.erase("version"); return d; }, C::Malformed},
      {"a version that is not dotted numbers", [] { auto d = data("a"); d["version"] = "3.1.0-rc1"; return d; },
       C::Malformed},
      {"a version as a number", [] { auto d = data("a"); d["version"] = 3; return d; }, C::Malformed},
      {"base64 without its padding",
       [] { auto d = data("a"); std::string s = d["signature"]; d["signature"] = s.substr(0, s.size() - 2); return d; },
       C::Malformed},
      {"base64 with a padding character too many",
       [] { auto d = data("a"); d["signature"] = d["signature"].get<std::string>() + "="; return d; }, C::Malformed},
      {"base64 with bits past the end",
       [] {
         auto d = data("a");
         std::string s = d["signature"];
         // A 64-byte signature takes 88 characters. The last byte fills two characters plus "==".
         // The second of those two characters holds 2 bits of data and 4 bits that must be zero.
         // 'B' (1) and 'C' (2) each set one of those 4 bits.
         s[s.size() - 3] = s[s.size() - 3] == 'B' ? 'C' : 'B';  // 64 bytes end in 4 bits, then "=="
         d["signature"] = s;
         return d;
       },
       C::Malformed},
      {"base64 broken into lines",
       [] { auto d = data("a"); std::string s = d["signature"]; d["signature"] = s.substr(0, 44) + "\n" + s.substr(44); return d; },
       C::Malformed},
      {"the base64 of 63 bytes",
       [] { auto d = data("a"); auto b = *base64Decode(d["signature"].get<std::string>()); b.pop_back(); d["signature"] = base64Encode(b); return d; },
       C::Malformed},
  };
  for (const auto& c : cases) {
    // Only "a" and "b" are offered as keys, so an answer signed with "c" has no key that matches
    // it.
    const TSignatureVerdict verdict = check(c.answer(), keys({"a", "b"}));
    EXPECT_EQ(verdict.check, c.check) << c.name << ": " << wideToUtf8(verdict.why);
    if (verdict.check != C::Valid) {
      // Every refusal must give a reason for the log.
      EXPECT_FALSE(verdict.why.empty()) << c.name;
      continue;
    }
    EXPECT_EQ(verdict.key, c.key) << c.name;
    // Even when "ver" is removed, the verdict reports the signed version, 3.1.0.
    EXPECT_EQ(verdict.version, L"3.1.0");
    EXPECT_EQ(verdict.size, kPackage.size);
    EXPECT_EQ(verdict.sha256, kPackage.sha256);
  }
}

TEST_F(SignedAnswer, TheLogSaysWhatIsWrong) {
  auto d = data("a");
  d.erase("size");
  d["sha256"] = "abc";
  // Both faults of one answer appear in a single reason, joined by ", ".
  EXPECT_EQ(check(d, keys({"a"})).why, L"no \"size\", \"sha256\" is not 64 hexadecimal digits");
  const std::wstring why = check(data("c"), keys({"a", "b"})).why;
  // The reason for a key mismatch gives the number of keys tried and the signed facts.
  EXPECT_NE(why.find(L"none of the 2 package keys for \"velmora_win\", version 3.1.0, 1234 bytes"), std::wstring::npos)
      << wideToUtf8(why);
}

TEST_F(SignedAnswer, KeysFromTheProgram) {
  // Each row gives the PACKAGEKEYS text (or no resource at all), then the expected presence, key
  // count and error text.
  struct Case { std::optional<std::string> resource; bool present; std::size_t keys; const char* error; };
  const std::string a = publicKeyPem(signers_.at("a")->publicKey()), b = publicKeyPem(signers_.at("b")->publicKey()),
                    c = publicKeyPem(signers_.at("c")->publicKey());
  const Case cases[] = {
      {std::nullopt, false, 0, ""},
      {a, true, 1, ""},
      {a + b, true, 2, ""},
      {a + b + c, true, 0, "more than 2 keys"},
      {"", true, 0, "holds no public key"},
      {"-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n", true, 0, "not an ECDSA P-256 public key"},
  };
  for (const auto& c : cases) {
    fakes::FakeResources resources;
    // The PEM blocks are joined together into one FILE resource.
    if (c.resource) resources.addText(L"PACKAGEKEYS", L"FILE", *c.resource);
    const TPackageKeys keys = readPackageKeys(resources);
    EXPECT_EQ(keys.present, c.present);
    EXPECT_EQ(keys.keys.size(), c.keys);
    EXPECT_NE(keys.error.find(c.error), std::string::npos) << keys.error;
  }
}

}  // namespace
}  // namespace ws::testing
