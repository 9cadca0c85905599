#pragma once
// The user's special folders and the running program's own file.
#include <string>

namespace ws {

// Special-folder identifiers with the platform's values.
inline constexpr int kCsidlDesktopDirectory = 0x0010;
inline constexpr int kCsidlPrograms = 0x0002;
inline constexpr int kCsidlCommonPrograms = 0x0017;
inline constexpr int kCsidlCommonDesktopDirectory = 0x0019;
inline constexpr int kCsidlAppData = 0x001A;
inline constexpr int kCsidlLocalAppData = 0x001C;
inline constexpr int kCsidlFlagCreate = 0x8000;
// The system's and the user's well-known folders.
inline constexpr int kCsidlPersonal = 0x0005;
inline constexpr int kCsidlStartup = 0x0007;
inline constexpr int kCsidlStartMenu = 0x000B;
inline constexpr int kCsidlMyMusic = 0x000D;
inline constexpr int kCsidlMyVideo = 0x000E;
inline constexpr int kCsidlCommonStartMenu = 0x0016;
inline constexpr int kCsidlCommonStartup = 0x0018;
inline constexpr int kCsidlCommonAppData = 0x0023;
inline constexpr int kCsidlWindows = 0x0024;
inline constexpr int kCsidlSystem = 0x0025;
inline constexpr int kCsidlProgramFiles = 0x0026;
inline constexpr int kCsidlMyPictures = 0x0027;
inline constexpr int kCsidlProfile = 0x0028;
inline constexpr int kCsidlProgramFilesX86 = 0x002A;
inline constexpr int kCsidlProgramFilesCommon = 0x002B;
inline constexpr int kCsidlProgramFilesCommonX86 = 0x002C;
inline constexpr int kCsidlCommonDocuments = 0x002E;
inline constexpr int kCsidlCommonMusic = 0x0035;
inline constexpr int kCsidlCommonPictures = 0x0036;
inline constexpr int kCsidlCommonVideo = 0x0037;

inline constexpr wchar_t kMsgAppDataDirError[] = L"Error get getSysAppDataDir";
inline constexpr wchar_t kMsgSystemDirError[] = L"The system folder cannot be found";

class ISystemFolders {
public:
  virtual ~ISystemFolders() = default;
  // SHGetFolderPathW (no owner, no token, SHGFP_TYPE_CURRENT); empty on failure.
  virtual std::wstring specialFolder(int csidl) = 0;
  // Full path of the running program file.
  virtual std::wstring moduleFileName() = 0;
};

// Created when missing, returned without trailing backslash; an empty answer
// raises "Error get getSysAppDataDir".
std::wstring getLocalAppDataDir(ISystemFolders& folders);
std::wstring getRoamingAppDataDir(ISystemFolders& folders);
// The system folder, where the system's programs are started from by their
// full path; without trailing backslash. An empty answer raises an error.
std::wstring getSystemDir(ISystemFolders& folders);
// Directory with its trailing backslash, and name with extension.
std::wstring getExeDir(ISystemFolders& folders);
std::wstring getExeFileName(ISystemFolders& folders);

// Path splitting the way the platform does it ("\", "/" and the drive colon).
std::wstring extractFileDir(const std::wstring& path);   // with trailing separator
std::wstring extractFileName(const std::wstring& path);

}  // namespace ws
