// The Windows build of the packer stamps package keys (--package-key) but
// makes and uses private keys only in its Linux build, which has OpenSSL.
#include "setup-pack/PackageCommands.h"

namespace ws::pack {

bool isPackageCommand(const std::string& name) { return name == "keygen" || name == "sign-package"; }

int runPackageCommand(const std::vector<std::string>& args, std::ostream&, std::ostream& err) {
  err << "setup-pack " << args[0] << ": error: only the Linux build of setup-pack makes and uses package keys\n";
  return 1;
}

}  // namespace ws::pack
