#pragma once
// Whether the package the vendor API names may be downloaded: a program that
// carries package keys takes only an answer the vendor signed for this
// product, and, unless the configuration allows downgrades, not a version
// older than the one installed. A program without keys takes every answer,
// as before keys existed.
#include <cstdint>
#include <string>
#include <vector>

#include "common/EmbeddedResources.h"
#include "common/Registry.h"
#include "config/ConfigFile.h"
#include "webapi/PackageSignature.h"
#include "webapi/RegistrationAPI.h"

namespace ws {

enum class TPackageTrust {
  NoKeys,            // nothing to check against: the download goes ahead as it always did
  Signed,            // signed for this product, and not older than what is installed
  SignatureRefused,  // keys, but no valid signature (or no usable keys)
  OlderVersion,      // validly signed, but older than the installed product
};

struct TPackageJudgement {
  TPackageTrust trust = TPackageTrust::SignatureRefused;
  // What the download must match, when Signed; size -1: no size check.
  std::wstring sha256;
  std::int64_t size = -1;
  std::vector<std::wstring> notes;  // lines for the install log
};

struct TPackageTrustServices {
  IResources& resources;
  ISignatureVerifier* verifier;  // null: none, so nothing signed can be accepted
  IRegistry& registry;
};

TPackageJudgement judgeDownloadAnswer(const TPackageTrustServices& services, const TConfigFile& config,
                                      const TSoftDownInfo& answer);

}  // namespace ws
