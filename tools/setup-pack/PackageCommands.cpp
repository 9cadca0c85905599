/*
 * Runs the keygen and sign-package commands. runPackageCommand answers --help, dispatches on
 * args[0], and turns a TUsage into status 2 with the usage text and an EAppError into status 1.
 * Each command parses its arguments with parse, which knows only the option names it is given.
 * sign-package checks the ZIP, loads the key, hashes the package and prints the signed members as
 * JSON on out, with its summary on err.
 */
#include "setup-pack/PackageCommands.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "common/AppError.h"
#include "common/TextHelpers.h"
#include "setup-pack/Files.h"
#include "setup-pack/Inputs.h"
#include "setup-pack/PackageSigning.h"
#include "vendorcheck/ConfigCheck.h"

namespace ws::pack {
namespace {

using vendor::displayPath;

constexpr char kKeygen[] = "keygen";
constexpr char kSignPackage[] = "sign-package";
constexpr char kUsage[] =
    "usage: setup-pack keygen -o BASE\n"
    "       writes BASE.key (the private key: keep it secret, mode 0600) and BASE.pub (for --package-key)\n"
    "       setup-pack sign-package --key BASE.key --soft-id ID --version V package.zip\n"
    "       prints the members the soft_down answer carries beside \"url\"\n";

// Wrong usage; thrown by the parsing and command code and caught only in runPackageCommand.
struct TUsage {
  std::string text;
};

// "--name value" and "--name=value" for the names given; the rest in order.
struct TArguments {
  std::map<std::string, std::string> options;
  std::vector<std::string> positional;
};

// Starts at 1, past the command name. "--key=a.key" is split at its first '=', while "--key a.key"
// takes the next argument. Any other dashed word, such as "-o=x" or "-", is unknown. A listed name
// must carry a nonempty value and may appear once, so "--key a --key=b" is refused as given twice.
TArguments parse(const std::vector<std::string>& args, const std::vector<std::string>& names) {
  TArguments parsed;
  for (std::size_t i = 1; i < args.size(); ++i) {
    std::string name = args[i], value;
    const auto eq = name.find('=');
    if (name.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
    } else if (std::find(names.begin(), names.end(), name) != names.end()) {
      // A listed name given as the last argument.
      if (i + 1 >= args.size()) throw TUsage{name + " needs a value"};
      value = args[++i];
    } else if (name.rfind("-", 0) == 0) {
      throw TUsage{"unknown argument " + name};
    } else {
      parsed.positional.push_back(name);
      continue;
    }
    if (std::find(names.begin(), names.end(), name) == names.end()) throw TUsage{"unknown argument " + name};
    if (value.empty()) throw TUsage{name + " needs a value"};
    if (!parsed.options.emplace(name, value).second) throw TUsage{name + " is given twice"};
  }
  return parsed;
}

std::string required(const TArguments& a, const std::string& name) {
  const auto it = a.options.find(name);
  if (it == a.options.end()) throw TUsage{name + " is required"};
  return it->second;
}

int keygen(const std::vector<std::string>& args, std::ostream& out) {
  const TArguments a = parse(args, {"-o", "--output"});
  if (!a.positional.empty()) throw TUsage{"unexpected argument " + a.positional.front()};
  // "-o" and "--output" are separate map keys, so parse cannot see both; "-o a --output b" is
  // refused here.
  std::string base = a.options.count("-o") ? a.options.at("-o") : "";
  if (a.options.count("--output")) {
    if (!base.empty()) throw TUsage{"-o is given twice"};
    base = a.options.at("--output");
  }
  if (base.empty()) throw TUsage{"-o BASE is required"};
  const TKeyPairFiles files = generateKeyPair(base);
  out << "setup-pack: wrote " << displayPath(files.privateKey) << " (private key, mode 0600: keep it secret) and "
      << displayPath(files.publicKey) << " (key " << wideToUtf8(keyId(files.key)) << ")\n";
  return 0;
}

// Any group or other permission bit counts, not only read; when stat fails, nothing is printed.
void warnIfOthersCanRead(const fs::path& key, std::ostream& err) {
  struct stat st {};
  if (::stat(key.c_str(), &st) == 0 && (st.st_mode & (S_IRWXG | S_IRWXO)))
    err << displayPath(key) << ": warning: other users can read this private key; chmod 600 it\n";
}

int signPackage(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const TArguments a = parse(args, {"--key", "--soft-id", "--version"});
  if (a.positional.size() != 1) throw TUsage{"give one package"};
  const fs::path key = required(a, "--key"), package = a.positional.front();
  const std::string softId = required(a, "--soft-id"), version = required(a, "--version");
  // The package must open as a ZIP before the key is read.
  TInputFile zip(package);
  checkPackage(zip);
  const TPackageSigner signer(key);
  // Runs after the key has loaded, so a key file that does not parse is refused without the
  // warning.
  warnIfOthersCanRead(key, err);
  // describePackage opens the package again by its path to count and hash its bytes.
  const auto members = signedMembers(signer, utf8ToWide(softId), utf8ToWide(version), describePackage(package));
  // Only the JSON goes to out, indented by 2; the summary line goes to err.
  out << members.dump(2) << "\n";
  err << "setup-pack: signed " << displayPath(package) << " for soft id \"" << softId << "\", version " << version
      << ", with key " << wideToUtf8(keyId(signer.publicKey())) << "\n";
  return 0;
}

}  // namespace

bool isPackageCommand(const std::string& name) { return name == kKeygen || name == kSignPackage; }

int runPackageCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  try {
    // Help only when it is the single argument; "keygen --help -o x" reaches parse and is refused
    // as an unknown argument.
    if (args.size() == 2 && (args[1] == "--help" || args[1] == "-h")) {
      out << kUsage;
      return 0;
    }
    // Anything other than "keygen" is run as sign-package.
    return args[0] == kKeygen ? keygen(args, out) : signPackage(args, out, err);
  } catch (const TUsage& e) {
    err << "setup-pack " << args[0] << ": error: " << e.text << "\n" << kUsage;
    return 2;
  } catch (const EAppError& e) {
    err << wideToUtf8(e.message()) << "\n";
    return 1;
  }
}

}  // namespace ws::pack
