// setup-pack: makes a product's setup program from a built setup.exe.
#include <iostream>
#include <string>
#include <vector>

#include "common/AppError.h"
#include "common/TextHelpers.h"
#include "setup-pack/PackageCommands.h"
#include "setup-pack/Packer.h"

namespace {

namespace fs = std::filesystem;

// Printed for --help or -h with exit status 0, and for an empty command line with kBadUsage.
constexpr char kUsage[] =
    "usage: setup-pack --stub setup.exe --config product.json [--skin DIR] [--texts DIR] [--package pkg.zip]\n"
    "                  [--icon product.ico] [--sign-cert CERT --sign-key KEY [--sign-pass-file FILE]\n"
    "                  [--timestamp URL]] [--package-key vendor.pub ...] -o Product_setup.exe\n"
    "Writes a copy of the stub with the product's configuration (CONFIGFILE), skin pictures,\n"
    "package (ZIPFILE), icon, version texts and package keys (at most two; downloads must then\n"
    "be signed with one of them); what is not given is kept from the stub.\n"
    "--texts DIR: the windows' texts (zh.lang, en.lang), each complete against the stub's.\n"
    "CERT may be a PKCS#12 bundle (.p12, .pfx), which needs no KEY.\n"
    "       setup-pack keygen -o vendor      (writes vendor.key and vendor.pub)\n"
    "       setup-pack sign-package --key vendor.key --soft-id ID --version V package.zip\n";

// Exit statuses from run: kRefused when packing throws, kBadUsage for usage errors or an empty
// command line, and 0 on success.
constexpr int kRefused = 1;
constexpr int kBadUsage = 2;

// Thrown by parse and checkComplete; run prints its text followed by a pointer to --help.
struct TUsageError {
  std::string text;
};

// On Windows, UTF-8 text goes through a wide string so that non-ASCII paths keep their characters;
// elsewhere the bytes are used unchanged.
fs::path pathOf(const std::string& utf8) {
#ifdef _WIN32
  return fs::path(ws::utf8ToWide(utf8));
#else
  return fs::path(utf8);
#endif
}

// An argument is either "--name=value" or a name followed by its value. Only names that start with
// "--" split at '=', so "-o=x" is read as an unknown name. For {"--stub", "a.exe"} the value is
// "a.exe" and the loop also steps over it.
ws::pack::TPackOptions parse(const std::vector<std::string>& args) {
  ws::pack::TPackOptions o;
  const std::vector<std::pair<std::string, fs::path*>> paths = {
      {"--stub", &o.stub},       {"--config", &o.config},  {"--skin", &o.skin},  {"--texts", &o.texts},
      {"--package", &o.package}, {"--icon", &o.icon},      {"-o", &o.output},
      {"--output", &o.output},   {"--sign-cert", &o.signing.certificate}, {"--sign-key", &o.signing.key},
      {"--sign-pass-file", &o.signing.passwordFile}};
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i], value;
    const auto eq = name.find('=');
    const bool inline_ = name.rfind("--", 0) == 0 && eq != std::string::npos;
    if (inline_) {
      value = name.substr(eq + 1);
      name.resize(eq);
    } else if (i + 1 < args.size()) {
      value = args[i + 1];
    }
    bool known = false;
    for (const auto& [option, target] : paths) {
      if (option != name) continue;
      known = true;
      // Path options may be given once; "-o" and "--output" share one target, so using both counts
      // as a repeat.
      if (!target->empty()) throw TUsageError{name + " is given twice"};
      *target = pathOf(value);
    }
    // --timestamp may be repeated, and the last value wins; --package-key accumulates, and
    // checkComplete caps it at two.
    if (name == "--timestamp") {
      known = true;
      o.signing.timestampUrl = value;
    }
    if (name == "--package-key") {
      known = true;
      o.packageKeys.push_back(pathOf(value));
    }
    if (!known) throw TUsageError{"unknown argument " + args[i]};
    // A trailing name with no next argument, or an empty "--stub=", ends up here. Unknown names
    // are reported first.
    if (value.empty()) throw TUsageError{name + " needs a value"};
    if (!inline_) ++i;
  }
  return o;
}

// Catches combinations parse cannot see. Key, password file or timestamp without a certificate are
// refused, and so is a certificate that is not PKCS#12 and has no key.
void checkComplete(const ws::pack::TPackOptions& o) {
  if (o.stub.empty() || o.config.empty() || o.output.empty()) throw TUsageError{"--stub, --config and -o are required"};
  const auto& s = o.signing;
  if (s.certificate.empty() && (!s.key.empty() || !s.passwordFile.empty() || !s.timestampUrl.empty()))
    throw TUsageError{"signing needs --sign-cert"};
  if (!s.certificate.empty() && !s.isPkcs12() && s.key.empty())
    throw TUsageError{"--sign-cert needs --sign-key (or a PKCS#12 bundle, .p12 or .pfx)"};
  if (o.packageKeys.size() > 2) throw TUsageError{"--package-key is given more than twice"};
}

int run(const std::vector<std::string>& args) {
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    std::cout << kUsage;
    return args.empty() ? kBadUsage : 0;
  }
  // Subcommands go to runPackageCommand before parse, so their own options are never rejected as
  // unknown.
  if (ws::pack::isPackageCommand(args[0])) return ws::pack::runPackageCommand(args, std::cout, std::cerr);
  try {
    ws::pack::TPackOptions options = parse(args);
    checkComplete(options);
    ws::pack::pack(std::move(options), std::cout, std::cerr);
    return 0;
  } catch (const TUsageError& e) {
    std::cerr << "setup-pack: error: " << e.text << " (see setup-pack --help)\n";
    return kBadUsage;
  } catch (const ws::EAppError& e) {
    // The application error's message is printed as it stands, without the "setup-pack: error:"
    // prefix.
    std::cerr << ws::wideToUtf8(e.message()) << "\n";
    return kRefused;
  } catch (const std::exception& e) {
    std::cerr << "setup-pack: error: " << e.what() << "\n";
    return kRefused;
  }
}

}  // namespace

#ifdef _WIN32
// Windows delivers wide arguments; each is turned into UTF-8 so that run sees one encoding, and
// pathOf converts paths back.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(ws::wideToUtf8(argv[i]));
  return run(args);
}
#else
// argv[0] is skipped so that args[0] is the first real argument, the one run checks for help or a
// subcommand.
int main(int argc, char** argv) { return run(std::vector<std::string>(argv + 1, argv + argc)); }
#endif
