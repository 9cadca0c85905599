/*
 * Implements the AES key schedule, table-driven encryption and byte-wise decryption. kT (S-box and
 * its inverse) is built at compile time, and kTe is then derived from it. The constructor expands
 * the key into enc_ and copies it to dec_. encryptBlock works on four big-endian column words
 * through kTe. decryptBlock applies the inverse steps to a 16-byte state with kT.inv and the
 * helper functions, reading the round keys in reverse order.
 */
#include "common/ElAES.h"

#include "common/AppError.h"

namespace ws {
namespace {

// Multiplies by x in GF(2^8), reducing by 0x1B when the top bit falls off: 0x80 gives 0x1B.
constexpr std::uint8_t xtime(std::uint8_t x) {
  return static_cast<std::uint8_t>((x << 1) ^ ((x & 0x80) ? 0x1B : 0));
}

// Multiplies by shift and add, one bit of b at a time. gmul(a, 3) equals xtime(a) ^ a.
constexpr std::uint8_t gmul(std::uint8_t a, std::uint8_t b) {
  std::uint8_t r = 0;
  while (b) {
    if (b & 1) r ^= a;
    a = xtime(a);
    b >>= 1;
  }
  return r;
}

struct Tables {
  std::uint8_t sbox[256]{};
  std::uint8_t inv[256]{};
  constexpr Tables() {
    // S-box from the multiplicative inverse in GF(2^8) and the affine map.
    std::uint8_t p = 1, q = 1;
    // p steps through the nonzero bytes by multiplying by 3 (p ^ xtime(p)), while q is divided by
    // 3 on each step so it stays p's inverse. The loop ends when p returns to 1.
    do {
      p = static_cast<std::uint8_t>(p ^ (p << 1) ^ ((p & 0x80) ? 0x1B : 0));
      q ^= static_cast<std::uint8_t>(q << 1);
      q ^= static_cast<std::uint8_t>(q << 2);
      q ^= static_cast<std::uint8_t>(q << 4);
      if (q & 0x80) q ^= 0x09;
      const auto rotl = [](std::uint8_t v, int s) { return static_cast<std::uint8_t>((v << s) | (v >> (8 - s))); };
      // The affine map: q XOR its four left rotations, XOR 0x63.
      const std::uint8_t x = static_cast<std::uint8_t>(q ^ rotl(q, 1) ^ rotl(q, 2) ^ rotl(q, 3) ^ rotl(q, 4) ^ 0x63);
      sbox[p] = x;
    } while (p != 1);
    // Zero has no inverse, so the loop never reaches it and its entry is set here.
    sbox[0] = 0x63;
    // Building inv this way requires sbox to be a permutation of all 256 values.
    for (int i = 0; i < 256; ++i) inv[sbox[i]] = static_cast<std::uint8_t>(i);
  }
};

constexpr Tables kT{};

// Round tables for encryption (SubBytes, ShiftRows and MixColumns of one
// byte in one look-up), so counter-mode archives decrypt at disk speed.
struct EncryptTables {
  std::uint32_t te[4][256]{};
  constexpr EncryptTables() {
    for (int i = 0; i < 256; ++i) {
      const std::uint8_t s = kT.sbox[i];
      // From the top byte down, w holds 2s, s, s, 3s, the MixColumns multiples of s for one
      // column. te[1] to te[3] are w rotated right by 8, 16 and 24 bits for the other rows.
      const std::uint32_t w = (std::uint32_t(xtime(s)) << 24) | (std::uint32_t(s) << 16) | (std::uint32_t(s) << 8) |
                              std::uint32_t(xtime(s) ^ s);
      te[0][i] = w;
      te[1][i] = (w >> 8) | (w << 24);
      te[2][i] = (w >> 16) | (w << 16);
      te[3][i] = (w >> 24) | (w << 8);
    }
  }
};

constexpr EncryptTables kTe{};

// Reads big-endian, so bytes 00 11 22 33 give 0x00112233, the same layout as the round-key words.
std::uint32_t loadWord(const std::uint8_t* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

void storeWord(std::uint32_t w, std::uint8_t* p) {
  p[0] = static_cast<std::uint8_t>(w >> 24);
  p[1] = static_cast<std::uint8_t>(w >> 16);
  p[2] = static_cast<std::uint8_t>(w >> 8);
  p[3] = static_cast<std::uint8_t>(w);
}

std::uint32_t subWord(std::uint32_t w) {
  return (std::uint32_t(kT.sbox[w >> 24]) << 24) | (std::uint32_t(kT.sbox[(w >> 16) & 0xFF]) << 16) |
         (std::uint32_t(kT.sbox[(w >> 8) & 0xFF]) << 8) | kT.sbox[w & 0xFF];
}

// State byte 4c+r is row r of column c, so the top byte of k[c] goes to row 0.
void addRoundKey(std::uint8_t s[16], const std::uint32_t* k) {
  for (int c = 0; c < 4; ++c) {
    s[4 * c + 0] ^= static_cast<std::uint8_t>(k[c] >> 24);
    s[4 * c + 1] ^= static_cast<std::uint8_t>(k[c] >> 16);
    s[4 * c + 2] ^= static_cast<std::uint8_t>(k[c] >> 8);
    s[4 * c + 3] ^= static_cast<std::uint8_t>(k[c]);
  }
}

void shiftRows(std::uint8_t s[16], bool inverse) {
  std::uint8_t t[16];
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) {
      // Going forward, row r of column c takes column (c+r)%4: row 1 of column 0 gets column 1.
      // The inverse takes (c−r)%4.
      const int from = inverse ? (c - r + 4) % 4 : (c + r) % 4;
      t[4 * c + r] = s[4 * from + r];
    }
  for (int i = 0; i < 16; ++i) s[i] = t[i];
}

void mixColumns(std::uint8_t s[16], bool inverse) {
  // The four coefficients apply to a[r], a[r+1], a[r+2] and a[r+3]. They are 2, 3, 1, 1 going
  // forward and 14, 11, 13, 9 for the inverse.
  const std::uint8_t m[4] = {static_cast<std::uint8_t>(inverse ? 14 : 2), static_cast<std::uint8_t>(inverse ? 11 : 3),
                             static_cast<std::uint8_t>(inverse ? 13 : 1), static_cast<std::uint8_t>(inverse ? 9 : 1)};
  for (int c = 0; c < 4; ++c) {
    std::uint8_t* col = s + 4 * c;
    const std::uint8_t a[4] = {col[0], col[1], col[2], col[3]};
    for (int r = 0; r < 4; ++r) {
      col[r] = static_cast<std::uint8_t>(gmul(a[r], m[0]) ^ gmul(a[(r + 1) % 4], m[1]) ^
                                         gmul(a[(r + 2) % 4], m[2]) ^ gmul(a[(r + 3) % 4], m[3]));
    }
  }
}

}  // namespace

TAESCipher::TAESCipher(const std::uint8_t* key, std::size_t keyBytes) {
  if (keyBytes != 16 && keyBytes != 24 && keyBytes != 32) throw EAESError(L"Invalid key size");
  const int nk = static_cast<int>(keyBytes / 4);
  // Key words nk of 4, 6 and 8 give 10, 12 and 14 rounds, and 44, 52 and 60 schedule words, all
  // within the 60-slot arrays.
  rounds_ = nk + 6;
  const int words = 4 * (rounds_ + 1);
  for (int i = 0; i < nk; ++i) {
    enc_[i] = (std::uint32_t(key[4 * i]) << 24) | (std::uint32_t(key[4 * i + 1]) << 16) |
              (std::uint32_t(key[4 * i + 2]) << 8) | key[4 * i + 3];
  }
  std::uint8_t rcon = 1;
  for (int i = nk; i < words; ++i) {
    std::uint32_t t = enc_[i - 1];
    if (i % nk == 0) {
      // On every nk-th word the previous word is rotated, substituted and XORed with rcon in its
      // top byte. rcon goes 1, 2, 4 … 0x80, 0x1B, 0x36.
      t = subWord((t << 8) | (t >> 24)) ^ (std::uint32_t(rcon) << 24);
      rcon = xtime(rcon);
    } else if (nk > 6 && i % nk == 4) {
      t = subWord(t);
    }
    enc_[i] = enc_[i - nk] ^ t;
  }
  // Decryption uses the same schedule, read from the last round key back to the first.
  dec_ = enc_;
}

void TAESCipher::encryptBlock(const std::uint8_t in[16], std::uint8_t out[16]) const {
  const std::uint32_t* rk = enc_.data();
  std::uint32_t s0 = loadWord(in) ^ rk[0], s1 = loadWord(in + 4) ^ rk[1];
  std::uint32_t s2 = loadWord(in + 8) ^ rk[2], s3 = loadWord(in + 12) ^ rk[3];
  const auto& te = kTe.te;
  // Runs rounds_−1 full rounds through the tables. Output word c takes row r's byte from word
  // (c+r)%4, which is how ShiftRows happens here.
  for (int round = 1; round < rounds_; ++round) {
    rk += 4;
    const std::uint32_t t0 = te[0][s0 >> 24] ^ te[1][(s1 >> 16) & 0xFF] ^ te[2][(s2 >> 8) & 0xFF] ^ te[3][s3 & 0xFF] ^ rk[0];
    const std::uint32_t t1 = te[0][s1 >> 24] ^ te[1][(s2 >> 16) & 0xFF] ^ te[2][(s3 >> 8) & 0xFF] ^ te[3][s0 & 0xFF] ^ rk[1];
    const std::uint32_t t2 = te[0][s2 >> 24] ^ te[1][(s3 >> 16) & 0xFF] ^ te[2][(s0 >> 8) & 0xFF] ^ te[3][s1 & 0xFF] ^ rk[2];
    const std::uint32_t t3 = te[0][s3 >> 24] ^ te[1][(s0 >> 16) & 0xFF] ^ te[2][(s1 >> 8) & 0xFF] ^ te[3][s2 & 0xFF] ^ rk[3];
    s0 = t0;
    s1 = t1;
    s2 = t2;
    s3 = t3;
  }
  // The last round has no MixColumns, so it uses the plain S-box.
  rk += 4;
  const auto last = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d, std::uint32_t k) {
    return ((std::uint32_t(kT.sbox[a >> 24]) << 24) | (std::uint32_t(kT.sbox[(b >> 16) & 0xFF]) << 16) |
            (std::uint32_t(kT.sbox[(c >> 8) & 0xFF]) << 8) | kT.sbox[d & 0xFF]) ^ k;
  };
  storeWord(last(s0, s1, s2, s3, rk[0]), out);
  storeWord(last(s1, s2, s3, s0, rk[1]), out + 4);
  storeWord(last(s2, s3, s0, s1, rk[2]), out + 8);
  storeWord(last(s3, s0, s1, s2, rk[3]), out + 12);
}

void TAESCipher::decryptBlock(const std::uint8_t in[16], std::uint8_t out[16]) const {
  std::uint8_t s[16];
  for (int i = 0; i < 16; ++i) s[i] = in[i];
  // Starts from the last round key and undoes the rounds in reverse order.
  addRoundKey(s, &dec_[4 * rounds_]);
  for (int round = rounds_ - 1; round >= 0; --round) {
    shiftRows(s, true);
    for (auto& b : s) b = kT.inv[b];
    addRoundKey(s, &dec_[4 * round]);
    // Round 0 skips InvMixColumns, mirroring the last encryption round, which has no MixColumns.
    if (round != 0) mixColumns(s, true);
  }
  for (int i = 0; i < 16; ++i) out[i] = s[i];
}

}  // namespace ws
