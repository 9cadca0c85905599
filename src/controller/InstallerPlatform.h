#pragma once
// Everything the main window and its workflows reach the platform through.
// The Win32 entry fills it with the real adapters, the tests with fakes.
#include <memory>
#include <string>

#include "common/EmbeddedResources.h"
#include "common/Folders.h"
#include "common/Registry.h"
#include "controller/ControllerPlatform.h"
#include "controller/Startup.h"
#include "package/MessageDispatcher.h"
#include "package/MyZip.h"
#include "package/PackageExtract.h"
#include "package/PackageFileSystem.h"
#include "system/DeviceCode.h"
#include "system/FilesInUse.h"
#include "system/FileSystem.h"
#include "system/Firewall.h"
#include "system/MessageBoxes.h"
#include "system/PathResolver.h"
#include "system/Processes.h"
#include "system/Services.h"
#include "system/Shell.h"
#include "ui/Form.h"
#include "webapi/HttpDownload.h"
#include "webapi/HttpUtils.h"
#include "webapi/PackageSignature.h"
#include "webapi/WebsiteRedirect.h"

namespace ws {

struct TInstallerPlatform {
  IRegistry& registry;
  IResources& resources;
  ISystemFolders& folders;
  IFileSystem& files;
  IShell& shell;
  IProcesses& processes;
  IServiceControl& services;
  IFirewall& firewall;
  IMessageBoxes& boxes;
  IGuidGenerator& guids;
  IUrlOpener& urls;
  IFileStore& fileStore;
  IFileStore& logFiles;  // where the run's log goes (written from request threads too)
  IPathResolver& paths;
  IPackageFileSystem& packageFiles;
  IMessageDispatcher& extractionMessages;
  IClock& clock;
  IFolderBrowser& folderBrowser;
  IApplication& app;
  ui::IWindowSystem& windows;
  // API requests: the reports and the download address.
  THttpServices http;
  // The package download.
  std::shared_ptr<IHttpTransport> downloadTransport;
  TZipNameDecoder decodeOemName = cp437ToWide;
  unsigned extractionThreads = 1;   // entries extracted at once
  TNameKey nameKey = nullptr;       // how the install folder's file system tells names apart
  std::wstring apiBase;       // scheme and host of the vendor API
  std::wstring redirectBase;  // scheme and host of the vendor's web pages
  TBuildData build;
  // The program's command line, without the program name.
  std::vector<std::wstring> arguments;
  // Checks the signature of a download answer against the package keys.
  std::shared_ptr<ISignatureVerifier> signatures = makePlatformSignatureVerifier();
  // Tells which processes hold files of the install folder; null where there is none.
  std::shared_ptr<IRestartManager> restartManager = makePlatformRestartManager();
};

}  // namespace ws
