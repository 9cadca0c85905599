/*
 * Signs a stamped program by running osslsigncode with arguments built from the signing settings,
 * its output captured in a temporary log named after the output. A status of kNotStarted or any
 * nonzero exit removes the partial output and raises an error; for a failed run the reason is
 * taken from the log.
 */
#include "setup-pack/Signing.h"

#include <fstream>

#include "common/AppError.h"
#include "common/TextHelpers.h"
#include "setup-pack/Files.h"
#include "vendorcheck/ConfigCheck.h"
#include "setup-pack/RunProgram.h"

namespace ws::pack {
namespace {

constexpr char kSigner[] = "osslsigncode";

// osslsigncode prints a line of its own and OpenSSL's error queue; the first
// line that names a failure says the most.
std::string reasonFrom(const fs::path& log) {
  std::ifstream in(log);
  std::string line, first;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    // Kept as a fallback for when no line matches the failure words below.
    if (first.empty()) first = line;
    // Each fragment leaves off its first letter, so both capitalised and lower-case forms match,
    // such as Error and error.
    if (line.find("Failed") != std::string::npos || line.find("rror") != std::string::npos ||
        line.find("Unable") != std::string::npos || line.find("nvalid") != std::string::npos)
      return line;
  }
  return first.empty() ? "no reason given" : first;
}

std::vector<std::string> signerArguments(const TSigning& s, const fs::path& in, const fs::path& out) {
  using vendor::displayPath;
  std::vector<std::string> args{kSigner, "sign"};
  // A .p12 or .pfx bundle carries certificate and key together, so no -key is passed; otherwise
  // the key path goes alongside the certificates.
  if (s.isPkcs12()) {
    args.insert(args.end(), {"-pkcs12", displayPath(s.certificate)});
  } else {
    args.insert(args.end(), {"-certs", displayPath(s.certificate), "-key", displayPath(s.key)});
  }
  if (!s.passwordFile.empty()) args.insert(args.end(), {"-readpass", displayPath(s.passwordFile)});
  args.insert(args.end(), {"-h", "sha256"});
  if (!s.programName.empty()) args.insert(args.end(), {"-n", s.programName});
  if (!s.programUrl.empty()) args.insert(args.end(), {"-i", s.programUrl});
  if (!s.timestampUrl.empty()) args.insert(args.end(), {"-ts", s.timestampUrl});
  args.insert(args.end(), {"-in", displayPath(in), "-out", displayPath(out)});
  return args;
}

}  // namespace

bool TSigning::isPkcs12() const {
  // Upper-cased before comparing, so .p12, .P12 and .Pfx all count.
  const std::wstring ext = upperCase(certificate.extension().wstring());
  return ext == L".P12" || ext == L".PFX";
}

void signProgram(const TSigning& signing, const fs::path& in, const fs::path& out) {
  TTemporaryFile log(out, "signing-log");
  const int status = runProgram(signerArguments(signing, in, out), log.path());
  if (status == kNotStarted) {
    std::error_code ec;
    // The error_code overload keeps a missing output from throwing before the error is raised.
    fs::remove(out, ec);
    raiseError(L"setup-pack: error: osslsigncode, which signs the output, is not installed or did not run");
  }
  if (status != 0) {
    std::error_code ec;
    fs::remove(out, ec);
    raiseError(utf8ToWide("setup-pack: error: signing failed: " + reasonFrom(log.path())));
  }
}

}  // namespace ws::pack
