#pragma once
// Authenticode signing of the stamped program with osslsigncode (SHA-256).
#include <filesystem>
#include <string>

namespace ws::pack {

struct TSigning {
  std::filesystem::path certificate;  // PEM or DER certificates, or a PKCS#12 bundle (.p12, .pfx)
  std::filesystem::path key;          // PEM or DER key; none with a PKCS#12 bundle
  std::filesystem::path passwordFile; // optional: the key's or bundle's password
  std::string timestampUrl;           // optional RFC 3161 time-stamp server
  std::string programName;            // shown by the elevation prompt
  std::string programUrl;

  bool requested() const { return !certificate.empty(); }
  bool isPkcs12() const;
};

// Refuses, with osslsigncode's reason, when signing fails; `out` is then not written.
void signProgram(const TSigning& signing, const std::filesystem::path& in, const std::filesystem::path& out);

}  // namespace ws::pack
