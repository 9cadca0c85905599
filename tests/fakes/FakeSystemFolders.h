/*
 * Answers special-folder and own-path queries from fields a test can change, and logs every
 * requested id in `requested`. The constructor fills a fixed set of folders under a tester
 * profile. Unknown ids give an empty string.
 */
#pragma once
// Special folders and the program's own path as a test sets them.
#include <map>

#include "common/Folders.h"

namespace ws::fakes {

class FakeSystemFolders final : public ISystemFolders {
public:
  FakeSystemFolders() {
    folders[kCsidlLocalAppData] = L"C:\\Users\\tester\\AppData\\Local";
    folders[kCsidlAppData] = L"C:\\Users\\tester\\AppData\\Roaming";
    folders[kCsidlDesktopDirectory] = L"C:\\Users\\tester\\Desktop";
    folders[kCsidlPrograms] = L"C:\\Users\\tester\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs";
    folders[kCsidlSystem] = L"C:\\Windows\\System32";
    folders[kCsidlProfile] = L"C:\\Users\\tester";
  }
  // The id is logged before the create flag is masked off, so `requested` shows whether the caller
  // asked for creation. The lookup itself ignores that flag.
  std::wstring specialFolder(int csidl) override {
    requested.push_back(csidl);
    const auto it = folders.find(csidl & ~kCsidlFlagCreate);
    return it == folders.end() ? std::wstring() : it->second;
  }
  std::wstring moduleFileName() override { return exePath; }

  std::map<int, std::wstring> folders;
  std::vector<int> requested;
  // A test sets this to check how the directory and file name are split.
  std::wstring exePath = L"C:\\Downloads\\setup.exe";
};

}  // namespace ws::fakes
