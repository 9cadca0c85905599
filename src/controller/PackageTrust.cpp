/*
 * Decides whether a vendor download answer may be used. It reads the program's embedded package
 * keys and checks the answer's signature with the verifier. For a valid signature it compares the
 * signed version with the installed one. Each outcome is a TPackageJudgement with a trust level
 * and log notes; a Signed one also carries the hash and size the download must match.
 */
#include "controller/PackageTrust.h"

#include "common/AppError.h"
#include "common/TextHelpers.h"
#include "system/RegistryRecords.h"
#include "webapi/SignedAnswer.h"

namespace ws {
namespace {

// Leaves sha256 empty and size -1, so only the Signed path sets what the download is checked
// against.
TPackageJudgement judged(TPackageTrust trust, std::wstring note) {
  TPackageJudgement j;
  j.trust = trust;
  j.notes.push_back(std::move(note));
  return j;
}

std::wstring installedVersion(IRegistry& registry, const std::wstring& softId) {
  try {
    return readInstalledVersion(registry, softId);
  } catch (const EAppError&) {
    return {};  // a value of another type says nothing about the version
  }
}

// The replay check: a validly signed but older package would bring back the
// faults its successor fixed.
void checkAgainstInstalled(TPackageJudgement& j, const TPackageTrustServices& services, const TConfigFile& config,
                           const std::wstring& version) {
  const std::wstring installed = installedVersion(services.registry, config.SoftId);
  // Nothing installed, or a value of another type: there is no version to compare with.
  if (installed.empty()) return;
  if (!isDottedVersion(installed)) {
    j.notes.push_back(L"installed version \"" + installed + L"\" is not dotted numbers; not compared");
    return;
  }
  // A result of zero or more means the package is not older than what is installed, so the
  // judgement stays Signed.
  if (compareVersions(version, installed) >= 0) return;
  const std::wstring older = L"package version " + version + L" is older than the installed version " + installed;
  if (config.AllowDowngrade) {
    j.notes.push_back(older + L"; allowed by AllowDowngrade");
    return;
  }
  // Only trust changes; the hash and size already set stay in the judgement.
  j.trust = TPackageTrust::OlderVersion;
  j.notes.push_back(older + L"; refused (the configuration does not set AllowDowngrade)");
}

}  // namespace

TPackageJudgement judgeDownloadAnswer(const TPackageTrustServices& services, const TConfigFile& config,
                                      const TSoftDownInfo& answer) {
  const TPackageKeys keys = readPackageKeys(services.resources);
  // Without keys, every answer is taken unchecked.
  if (!keys.present) return judged(TPackageTrust::NoKeys, L"package not signed: this program carries no package key");
  // A program that carries keys never falls back to taking unsigned packages.
  if (keys.keys.empty())
    return judged(TPackageTrust::SignatureRefused, L"package keys unusable: " + utf8ToWide(keys.error));
  // A null or unavailable verifier can accept nothing signed, so the answer is refused.
  if (!services.verifier || !services.verifier->available())
    return judged(TPackageTrust::SignatureRefused,
                  L"package signature cannot be checked: this system has no ECDSA P-256 verifier (bcrypt.dll)");
  // verdict.key indexes keys.keys and is used only to name the matching key in the note.
  const TSignatureVerdict verdict = checkSignedAnswer(keys.keys, *services.verifier, config.SoftId, answer);
  if (verdict.check != TSignatureCheck::Valid)
    return judged(TPackageTrust::SignatureRefused, L"package signature refused: " + verdict.why);
  TPackageJudgement j = judged(TPackageTrust::Signed, L"package signed with key " + keyId(keys.keys[verdict.key]) +
                                                          L": version " + verdict.version + L", " +
                                                          std::to_wstring(verdict.size) + L" bytes, SHA-256 " +
                                                          verdict.sha256);
  // The hash and size come from the signed verdict, so the download is checked against signed
  // values.
  j.sha256 = verdict.sha256;
  j.size = static_cast<std::int64_t>(verdict.size);
  // The replay check runs only after a valid signature, and on the signed version.
  checkAgainstInstalled(j, services, config, verdict.version);
  return j;
}

}  // namespace ws
