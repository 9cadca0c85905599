// SHA-256 against the FIPS 180-4 example messages, and fed in pieces the way
// a download arrives.
#include <gtest/gtest.h>

#include <string>

#include "common/Sha256.h"

namespace ws {
namespace {

// Hashes the whole text in a single update, the reference the split test compares against.
std::wstring sha256Of(const std::string& text) {
  TSha256 hash;
  hash.update(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  return toHex(hash.finish());
}

TEST(Sha256, ExampleMessages) {
  struct Case { std::string message; std::wstring digest; };
  const Case cases[] = {
      {"", L"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", L"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       L"248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), L"cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) EXPECT_EQ(sha256Of(c.message), c.digest) << c.message.size() << " bytes";
}

// Every length around the padding's block boundary, fed in every split.
TEST(Sha256, PiecesGiveTheDigestOfTheWhole) {
  std::string text;
  for (int i = 0; i < 130; ++i) text += static_cast<char>(i * 7 + 1);
  // A 55-byte message still fits its padding and 8-byte length in one block, while 56 needs two;
  // 119 and 120 mark the same edge for two blocks. 63, 64, 65 and 128 straddle block boundaries.
  for (std::size_t length : {55u, 56u, 63u, 64u, 65u, 119u, 120u, 128u, 130u}) {
    const std::string whole = text.substr(0, length);
    // Splits at 0 and at `length` make one update empty, so zero-length updates are covered too.
    for (std::size_t split = 0; split <= length; ++split) {
      TSha256 hash;
      hash.update(reinterpret_cast<const std::uint8_t*>(whole.data()), split);
      hash.update(reinterpret_cast<const std::uint8_t*>(whole.data()) + split, length - split);
      ASSERT_EQ(toHex(hash.finish()), sha256Of(whole)) << length << " split at " << split;
    }
  }
}

}  // namespace
}  // namespace ws
