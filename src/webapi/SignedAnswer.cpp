/*
 * Decides whether a soft_down answer's signature vouches for the package it names. readPackageKeys
 * loads the public keys from a resource. checkSignedAnswer refuses in a fixed order: no signature,
 * malformed members, a signature of the wrong length, a SoftId that cannot be put in canonical
 * text, no key that verifies, and last a "ver" that differs from the signed "version". Each
 * refusal carries a readable reason, and a valid verdict carries the signed version, hash and size
 * and the key that verified.
 */
#include "webapi/SignedAnswer.h"

#include <algorithm>

#include "common/TextHelpers.h"

namespace ws {
namespace {

constexpr std::size_t kShownChars = 80;

std::wstring shown(const std::wstring& text) { return L"\"" + text.substr(0, kShownChars) + L"\""; }

TSignatureVerdict refused(TSignatureCheck check, const std::wstring& why) {
  TSignatureVerdict verdict;
  verdict.check = check;
  verdict.why = why;
  return verdict;
}

// The members the signature covers, each in its form; empty when they are.
std::wstring malformedMembers(const TSoftDownInfo& info) {
  const TSignedMembers& m = info.signedPart;
  std::vector<std::wstring> bad;
  for (const std::string& name : m.malformed) bad.push_back(L"\"" + utf8ToWide(name) + L"\" is not in its form");
  // A member already listed as not in its form is not listed again as missing, so a numeric
  // "version" yields one complaint, not two.
  if (!m.version && std::find(m.malformed.begin(), m.malformed.end(), api::kMemberVersion) == m.malformed.end())
    bad.push_back(L"no \"version\"");
  else if (m.version && !isDottedVersion(*m.version))
    bad.push_back(L"\"version\" " + shown(*m.version) + L" is not dotted numbers");
  if (!m.size && std::find(m.malformed.begin(), m.malformed.end(), api::kMemberSize) == m.malformed.end())
    bad.push_back(L"no \"size\"");
  if (info.sha256.empty())
    bad.push_back(info.malformedSha256.empty() ? L"no \"sha256\"" : L"\"sha256\" is not 64 hexadecimal digits");
  std::wstring text;
  // Joined with commas: a missing size and hash give: no "size", no "sha256".
  for (const auto& b : bad) text += (text.empty() ? L"" : L", ") + b;
  return text;
}

}  // namespace

TPackageKeys readPackageKeys(IResources& resources) {
  TPackageKeys out;
  const auto data = resources.find(pkgsig::kResourceKeys, kResourceTypeFile);
  if (!data) return out;
  out.present = true;
  const std::string text(data->begin(), data->end());
  auto keys = readPublicKeysPem(text, out.error);
  // Too many keys leaves keys empty with the error set, so the resource counts as present but
  // gives no usable keys.
  if (keys && keys->size() > pkgsig::kMaxKeys) out.error = "more than " + std::to_string(pkgsig::kMaxKeys) + " keys";
  else if (keys) out.keys = std::move(*keys);
  return out;
}

TSignatureVerdict checkSignedAnswer(const std::vector<TPublicKey>& keys, ISignatureVerifier& verifier,
                                    const std::wstring& softId, const TSoftDownInfo& info) {
  const TSignedMembers& m = info.signedPart;
  if (!m.signatureGiven) return refused(TSignatureCheck::Unsigned, L"the answer carries no \"signature\"");
  const std::wstring bad = malformedMembers(info);
  if (!bad.empty()) return refused(TSignatureCheck::Malformed, bad);
  // A "signature" that is not text was already caught by malformedMembers, so signature is empty
  // here only when base64 decoding fails.
  const auto signature = m.signature ? base64Decode(wideToUtf8(*m.signature)) : std::nullopt;
  if (!signature || signature->size() != pkgsig::kSignatureBytes)
    return refused(TSignatureCheck::Malformed, L"\"signature\" is not the base64 of " +
                                                   std::to_wstring(pkgsig::kSignatureBytes) + L" bytes");
  // *m.version and *m.size are set here, because malformedMembers returns text whenever either is
  // missing.
  const auto text = canonicalPackageText(softId, *m.version, *m.size, info.sha256);
  if (!text) return refused(TSignatureCheck::Malformed, L"the SoftId " + shown(softId) + L" cannot be signed");
  const auto key = findSigningKey(keys, verifier, *text, *signature);
  if (!key)
    return refused(TSignatureCheck::Invalid, L"the signature verifies under none of the " +
                                                 std::to_wstring(keys.size()) + L" package keys for " + shown(softId) +
                                                 L", version " + *m.version + L", " + std::to_wstring(*m.size) +
                                                 L" bytes, SHA-256 " + info.sha256);
  // Checked after the signature, so a correctly signed answer whose "ver" disagrees is refused as
  // VersionDiffers rather than Invalid.
  if (info.ver != *m.version)
    return refused(TSignatureCheck::VersionDiffers,
                   L"\"ver\" " + shown(info.ver) + L" differs from the signed \"version\" " + *m.version);
  TSignatureVerdict verdict;
  verdict.check = TSignatureCheck::Valid;
  verdict.version = *m.version;
  verdict.sha256 = info.sha256;
  verdict.size = *m.size;
  verdict.key = *key;
  return verdict;
}

}  // namespace ws
