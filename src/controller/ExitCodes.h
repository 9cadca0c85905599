#pragma once
// What the program's exit code tells whoever started it (a deployment tool, a
// script, the tests): 0 only when the product is installed, or when the user
// chose to open the installation that was already there.

namespace ws::exitcode {

inline constexpr int kSuccess = 0;
inline constexpr int kConfigUnreadable = 1;      // no embedded configuration, or not a JSON object
inline constexpr int kCancelled = 2;             // the exit question answered yes before the end
inline constexpr int kWindowsVersion = 3;        // Windows version refused
inline constexpr int kNoDiskSpace = 4;           // no drive with enough free space
inline constexpr int kCreateResFile = 5;
inline constexpr int kGetSoftDownloadInfo = 6;
inline constexpr int kUrlEmpty = 7;
inline constexpr int kDownloadZipFail = 8;       // also a package whose hash, signature or version is refused
inline constexpr int kZipFileNotExist = 9;
inline constexpr int kUnzipFailed = 10;
inline constexpr int kRunExeFailed = 11;         // installed, but the product did not start
inline constexpr int kRegistrationError = 12;    // a registration step raised an error
inline constexpr int kStartupError = 13;         // start-up raised an error (registry, device code)
inline constexpr int kUninstallError = 14;       // an uninstall step raised an error
inline constexpr int kUnsafeFolder = 15;         // a folder other accounts can write would hold what runs elevated
inline constexpr int kAlreadyRunning = 16;       // another installation of this product is running
inline constexpr int kInvalidInstallPath = 17;   // the install path is empty, relative, a bare drive or too long
inline constexpr int kUninstallIncomplete = 18;  // a quiet uninstallation left entries behind
inline constexpr int kRestartNeeded = 3010;      // installed; files in use are replaced at the next restart

}  // namespace ws::exitcode
