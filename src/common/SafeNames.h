#pragma once
// Names that become parts of paths and registry keys: what a product
// identifier may hold, and relative paths that cannot leave their folder.
// The packer and the program refuse a configuration by the same rules.
#include <string>

namespace ws {

// A name Windows would trim (a trailing dot or space), cannot hold (< > " | ?
// * or control characters), or takes for a device (CON, PRN, AUX, NUL,
// COM1..9, LPT1..9, with any extension): through "\\?\" paths such names can
// be created, but then hardly anything else can open or delete them.
bool isUnsafeFileName(const std::wstring& name);

// 1 to 64 characters of A-Z, a-z, 0-9, "_", "." and "-".
bool isValidProductId(const std::wstring& id);

// A path that stays inside the folder it is joined to: names separated by
// "\" or "/" (one separator may lead and one may end it), none of them empty,
// "..", with a ":" (a drive or a stream) or unsafe as above.
bool staysInsideFolder(const std::wstring& relative);

// A configuration key whose text becomes a file, folder or registry name.
struct TConfigName {
  const char* key;
  bool productId;  // the product identifier's rule, else staysInsideFolder
};
inline constexpr TConfigName kConfigNames[] = {
    {"SoftId", true},
    {"ProgramDirName", false},
    {"MainProgPath", false},
    {"MainProg", false},
    {"ShortcutName", false},
    {"ServiceExeFileName", false},
    {"AfterInstBat1", false},
    {"AfterInstBat2", false},
    {"AfterUninstallBat", false},
    {"RegDllName", false},
    {"RegDllName2", false},
    {"RegDllName3", false},
};

// Why the text may not stand under that key ("\"SoftId\" must ..."); empty
// when it may. An empty text is always allowed except as the identifier.
std::string configNameProblem(const TConfigName& name, const std::wstring& value);

}  // namespace ws
