#pragma once
// The packer's commands for package signatures:
//   setup-pack keygen -o BASE
//   setup-pack sign-package --key BASE.key --soft-id ID --version V package.zip
#include <ostream>
#include <string>
#include <vector>

namespace ws::pack {

bool isPackageCommand(const std::string& name);
// args[0] is the command. The exit status: 0, 1 refused, 2 wrong usage.
int runPackageCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace ws::pack
