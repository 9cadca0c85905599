#pragma once
// Two P-256 keys, texts and signatures made once with the openssl command
// line (openssl dgst -sha256 -sign, the DER signature turned into r || s).
// Every verifier of the program must give the same answers on them: the
// native build's and Windows' own.
#include <cstdint>
#include <string>
#include <vector>

#include "webapi/PackageSignature.h"

namespace ws::testing {

std::vector<std::uint8_t> bytesFromHex(const std::string& hex);
TPublicKey keyFromHex(const std::string& hex);

inline constexpr char kKeyA[] =
    "4eeb115bcfeaa8373974d450f89fef0b61e450e9a7a246ce98fbee38176ec22a"
    "952b8e1c3e744b4a70de820271109d53ba9456d41566840a0f7d6241f1128592";
inline constexpr char kKeyAPem[] =
    "-----BEGIN PUBLIC KEY-----\n"
    "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAETusRW8/qqDc5dNRQ+J/vC2HkUOmn\n"
    "okbOmPvuOBduwiqVK44cPnRLSnDeggJxEJ1TupRW1BVmhAoPfWJB8RKFkg==\n"
    "-----END PUBLIC KEY-----\n";
// openssl pkey -pubin -in a.pub -outform DER | sha256sum | cut -c1-16
inline constexpr char kKeyAId[] = "a64133f23682b2cb";
inline constexpr char kKeyB[] =
    "fd767097149851d4ececc42f48f1dbdf76cecde6a854b2eb78a47b91e7a6ae79"
    "6b41fbf29dfefbcf0e58a8cb6a4b433f82b98ce41b001623f802c6ba537e397d";

struct TSignatureVector {
  std::string name;
  std::string key;        // X || Y, hexadecimal
  std::string message;
  std::string signature;  // r || s, hexadecimal
  bool valid;
};

std::vector<TSignatureVector> signatureVectors();

}  // namespace ws::testing
