/*
 * Turns key files into the key list stamped into the program, and a stamped resource back into
 * that list. Keys from files remember their file; keys read back from a resource have an empty
 * path, which the summary uses to leave the file name out. The resource is the keys' PEM texts
 * concatenated in the order given.
 */
#include "setup-pack/PackageKeys.h"

#include <algorithm>

#include "common/TextHelpers.h"
#include "setup-pack/Files.h"
#include "vendorcheck/ConfigCheck.h"

namespace ws::pack {

std::vector<TPackageKey> readPackageKeyFiles(const std::vector<fs::path>& files) {
  std::vector<TPackageKey> keys;
  for (const fs::path& file : files) {
    TInputFile in(file);
    const TBytes bytes = in.readAll();
    std::string error;
    const auto found = readPublicKeysPem(std::string(bytes.begin(), bytes.end()), error);
    if (!found) refuse(file, error);
    for (const TPublicKey& key : *found) {
      // Duplicates are found across all the files, not only within one.
      const bool twice = std::any_of(keys.begin(), keys.end(), [&](const TPackageKey& k) { return k.key == key; });
      if (twice) refuse(file, "key " + wideToUtf8(keyId(key)) + " is given twice");
      keys.push_back({file, key});
    }
  }
  // The count is checked after every file has been read, so a duplicate is reported first; the
  // last file is named because the total is only known there.
  if (keys.size() > pkgsig::kMaxKeys)
    refuse(files.back(), "more than " + std::to_string(pkgsig::kMaxKeys) +
                             " package keys in all; two are enough to move from an old key to a new one");
  return keys;
}

TBytes packageKeysResource(const std::vector<TPackageKey>& keys) {
  std::string pem;
  for (const TPackageKey& k : keys) pem += publicKeyPem(k.key);
  return TBytes(pem.begin(), pem.end());
}

std::optional<std::vector<TPackageKey>> keysOfResource(const TBytes& resource) {
  std::string error;
  const auto found = readPublicKeysPem(std::string(resource.begin(), resource.end()), error);
  // The reason is dropped; the caller decides whether unreadable keys are fatal.
  if (!found) return std::nullopt;
  std::vector<TPackageKey> keys;
  for (const TPublicKey& key : *found) keys.push_back({{}, key});
  return keys;
}

std::string packageKeysSummary(const std::vector<TPackageKey>& keys, bool keptFromStub) {
  if (keys.empty()) return "none: downloads are not checked for a signature (give --package-key to require one)";
  std::string text = keptFromStub ? "kept from the stub: " : "";
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i > 0) text += ", ";
    if (!keys[i].file.empty()) text += vendor::displayPath(keys[i].file) + " ";
    text += "(key " + wideToUtf8(keyId(keys[i].key)) + ")";
  }
  // Two keys give, for example, "a.pub (key X), b.pub (key Y); downloads must be signed with one
  // of them".
  return text + "; downloads must be signed with " + (keys.size() == 1 ? "it" : "one of them");
}

}  // namespace ws::pack
