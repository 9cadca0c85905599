#pragma once
// The vendor's public package keys stamped into the program (--package-key):
// with them the program installs only packages signed with one of them.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "setup-pack/Bytes.h"
#include "webapi/PackageSignature.h"

namespace ws::pack {

struct TPackageKey {
  std::filesystem::path file;  // empty for a key kept from the stub
  TPublicKey key;
};

// The public keys of these files (PEM, as keygen writes them). Refuses a file
// without a P-256 public key or with a private key, a key given twice, and
// more than two keys in all.
std::vector<TPackageKey> readPackageKeyFiles(const std::vector<std::filesystem::path>& files);

// The resource's bytes: the keys as PEM, in the order given.
TBytes packageKeysResource(const std::vector<TPackageKey>& keys);
// The keys a stub carries already; nothing when it carries none.
std::optional<std::vector<TPackageKey>> keysOfResource(const TBytes& resource);

// The summary line: which keys the program checks downloads against.
std::string packageKeysSummary(const std::vector<TPackageKey>& keys, bool keptFromStub);

}  // namespace ws::pack
