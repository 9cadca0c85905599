/*
 * Wraps the registry and the file system so the journal hears of each change before the inner call
 * makes it. TJournalingRegistry hands out TJournalingKey wrappers that remember root, view and
 * trimmed path. Writes and deletes through a wrapper first read the current state through the
 * unwrapped registry and report it. TJournalingFiles checks existence before reporting, so the
 * journal mostly hears of real changes. Reads and queries pass straight through.
 */
#include "controller/JournalingAdapters.h"

#include <vector>

#include "common/Folders.h"
#include "common/TextHelpers.h"

namespace ws {
namespace {

// Masks the WOW64 view bits out of an access mask, so the journal gets 0 or a view flag and
// reopened keys look at the same view as the caller.
constexpr std::uint32_t kViews = kKeyWow64_64Key | kKeyWow64_32Key;

class TJournalingKey final : public IRegistryKey {
public:
  TJournalingKey(std::unique_ptr<IRegistryKey> inner, IRegistry& registry, IChangeJournal& journal, HKeyRoot root,
                 std::uint32_t view, std::wstring path)
      : inner_(std::move(inner)), registry_(registry), journal_(journal), root_(root), view_(view),
        path_(std::move(path)) {}

  long queryValue(const std::wstring& name, TRegValue& value) override { return inner_->queryValue(name, value); }
  long setValue(const std::wstring& name, TRegType type, const std::vector<std::uint8_t>& data) override {
    tell(path_, name);
    return inner_->setValue(name, type, data);
  }
  long deleteValue(const std::wstring& name) override {
    tell(path_, name);
    return inner_->deleteValue(name);
  }
  long enumSubKeys(std::vector<std::wstring>& names) override { return inner_->enumSubKeys(names); }
  long enumValueNames(std::vector<std::wstring>& names) override { return inner_->enumValueNames(names); }
  long deleteSubKey(const std::wstring& name) override {
    // Its values are what it held (a key that is deleted has no keys below it).
    const std::wstring child = path_.empty() ? trimmedKeyPath(name) : path_ + L"\\" + trimmedKeyPath(name);
    // The child is opened read-only in the same view. If it cannot be opened or listed, nothing is
    // reported and the delete still goes ahead. For example, path_ "Software\A" and name "B" give
    // child "Software\A\B"; an empty path_ gives just "B".
    std::unique_ptr<IRegistryKey> key;
    std::vector<std::wstring> names;
    if (registry_.openKey(root_, child, kKeyRead | view_, key) == kErrorSuccess &&
        key->enumValueNames(names) == kErrorSuccess)
      for (const auto& value : names) tell(child, value);
    return inner_->deleteSubKey(name);
  }

private:
  // Reads through registry_, the unwrapped registry, so the probe is not itself journaled. before
  // stays empty when the key or value is missing, which tells the journal the value did not exist.
  void tell(const std::wstring& path, const std::wstring& name) {
    std::unique_ptr<IRegistryKey> key;
    std::optional<TRegValue> before;
    TRegValue value;
    if (registry_.openKey(root_, path, kKeyQueryValue | view_, key) == kErrorSuccess &&
        key->queryValue(name, value) == kErrorSuccess)
      before = value;
    journal_.beforeValueChange(root_, view_, path, name, before);
  }

  std::unique_ptr<IRegistryKey> inner_;
  IRegistry& registry_;
  IChangeJournal& journal_;
  HKeyRoot root_;
  std::uint32_t view_;
  std::wstring path_;
};

}  // namespace

bool TJournalingFiles::copyFile(const std::wstring& source, const std::wstring& destination, bool failIfExists) {
  // A copy that may not replace changes only a missing file.
  if (!failIfExists || !inner_.fileExists(destination)) journal_.beforeFileChange(destination);
  // Example: with failIfExists set and the destination present, the copy cannot change anything,
  // so nothing is reported.
  return inner_.copyFile(source, destination, failIfExists);
}

bool TJournalingFiles::setAttributes(const std::wstring& path, std::uint32_t attributes) {
  journal_.beforeAttributes(path);
  return inner_.setAttributes(path, attributes);
}

TRemoval TJournalingFiles::remove(const std::wstring& path, bool folder) {
  if (folder) {
    // Only a folder that is there is reported as removed.
    if (inner_.directoryExists(path)) journal_.beforeFolderRemoved(path);
    return inner_.remove(path, true);
  }
  // Presence is sampled before the journal is told, because the journal may move the file aside.
  const bool present = inner_.fileExists(path);
  journal_.beforeFileChange(path);
  // Kept aside by the journal: gone from its place, as a deletion leaves it.
  if (present && !inner_.fileExists(path)) return TRemoval::Removed;
  return inner_.remove(path, false);
}

bool TJournalingFiles::forceDirectories(const std::wstring& path) {
  std::vector<std::wstring> missing;
  // Walks up from the path collecting folders that do not exist, outermost first. For example,
  // C:\A\B\C with only C:\A present gives [C:\A\B, C:\A\B\C].
  for (std::wstring dir = stripTrailingBackslash(path); !dir.empty() && !inner_.directoryExists(dir);) {
    missing.insert(missing.begin(), dir);
    const std::wstring parent = stripTrailingBackslash(extractFileDir(dir));
    // Stops where extractFileDir returns the same path, as at a drive root, so the loop cannot
    // spin.
    if (parent == dir) break;
    dir = parent;
  }
  for (const auto& dir : missing) journal_.beforeFolderMade(dir);
  return inner_.forceDirectories(path);
}

long TJournalingFiles::writeNewFile(const std::wstring& path, std::span<const std::uint8_t> bytes) {
  journal_.beforeFileChange(path);
  return inner_.writeNewFile(path, bytes);
}

bool TJournalingFiles::createDirectoryWithAccess(const std::wstring& path, const std::wstring& sddl) {
  if (!inner_.directoryExists(path)) journal_.beforeFolderMade(path);
  return inner_.createDirectoryWithAccess(path, sddl);
}

bool TJournalingFiles::moveFile(const std::wstring& from, const std::wstring& to) {
  journal_.beforeMove(from, to);
  return inner_.moveFile(from, to);
}

long TJournalingRegistry::createKey(HKeyRoot root, const std::wstring& path, std::uint32_t access,
                                    std::unique_ptr<IRegistryKey>& key, bool* created) {
  const std::uint32_t view = access & kViews;
  const std::wstring trimmed = trimmedKeyPath(path);
  // The keys on the way that are not there, outermost first.
  std::vector<std::wstring> missing;
  // Probes through inner_ so the checks are not journaled. For example, "Software\X\Y" with only
  // "Software" present reports "Software\X" and then "Software\X\Y".
  for (std::wstring p = trimmed; !p.empty(); p = parentKeyPath(p)) {
    std::unique_ptr<IRegistryKey> existing;
    if (inner_.openKey(root, p, kKeyRead | view, existing) == kErrorSuccess) break;
    missing.insert(missing.begin(), p);
  }
  // Missing keys are reported before createKey runs, even if that call then fails.
  for (const auto& p : missing) journal_.beforeKeyMade(root, view, p);
  std::unique_ptr<IRegistryKey> inner;
  const long rc = inner_.createKey(root, path, access, inner, created);
  // Only a successful creation is wrapped; the trimmed path is kept so child paths are built from
  // it.
  if (rc == kErrorSuccess && inner)
    key = std::make_unique<TJournalingKey>(std::move(inner), inner_, journal_, root, view, trimmed);
  return rc;
}

long TJournalingRegistry::openKey(HKeyRoot root, const std::wstring& path, std::uint32_t access,
                                  std::unique_ptr<IRegistryKey>& key) {
  std::unique_ptr<IRegistryKey> inner;
  const long rc = inner_.openKey(root, path, access, inner);
  // Opening reports nothing; only writes and deletes through the returned wrapper are journaled.
  if (rc == kErrorSuccess && inner)
    key = std::make_unique<TJournalingKey>(std::move(inner), inner_, journal_, root, access & kViews,
                                           trimmedKeyPath(path));
  return rc;
}

}  // namespace ws
