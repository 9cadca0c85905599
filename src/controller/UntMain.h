#pragma once
// The main window and controller of both workflows: it builds the pages,
// runs start-up in its creation handler and forwards its buttons to the
// workflows, which live in units of their own.
#include <memory>

#include "config/ConfigFile.h"
#include "controller/InstallLog.h"
#include "controller/InstallerPlatform.h"
#include "controller/InstallerWindow.h"
#include "ui/ImgBtnEx.h"
#include "ui/Obj_CommLangForm.h"
#include "ui/TextImageButton.h"
#include "webapi/HttpDownload.h"

namespace ws {

namespace maintext {
inline constexpr wchar_t kInitialCaption[] = L"Install";
inline constexpr wchar_t kInstallButton[] = L"\u4E00\u952E\u5B89\u88C5";                 // 一键安装
inline constexpr wchar_t kCustomOptions[] = L"\u81EA\u5B9A\u4E49\u5B89\u88C5";            // 自定义安装
inline constexpr wchar_t kInstallPath[] = L"\u5B89\u88C5\u8DEF\u5F84";                    // 安装路径
inline constexpr wchar_t kChangeFolder[] = L"\u66F4\u6539\u76EE\u5F55";                   // 更改目录
inline constexpr wchar_t kInstalling[] =                                                  // 软件正在安装，请耐心等候......
    L"\u8F6F\u4EF6\u6B63\u5728\u5B89\u88C5\uFF0C\u8BF7\u8010\u5FC3\u7B49\u5019......";
inline constexpr wchar_t kContact[] =                                                     // 安装遇到问题？联系我们
    L"\u5B89\u88C5\u9047\u5230\u95EE\u9898\uFF1F\u8054\u7CFB\u6211\u4EEC";
inline constexpr wchar_t kInstalled[] = L"\u606D\u559C\uFF01\u8F6F\u4EF6\u5DF2\u5B89\u88C5\u6210\u529F";  // 恭喜！软件已安装成功
inline constexpr wchar_t kInstallDone[] = L"\u5B89\u88C5\u5B8C\u6210";                    // 安装完成
inline constexpr wchar_t kUninstallButton[] = L"\u5378\u8F7D\u8F6F\u4EF6";                // 卸载软件
inline constexpr wchar_t kUninstalling[] =                                                // 软件正在卸载，请耐心等候......
    L"\u8F6F\u4EF6\u6B63\u5728\u5378\u8F7D\uFF0C\u8BF7\u8010\u5FC3\u7B49\u5019......";
inline constexpr wchar_t kUninstalled[] =  // 软件已经卸载完成！如果关于软件使用有任何问题欢迎再与我们联系！
    L"\u8F6F\u4EF6\u5DF2\u7ECF\u5378\u8F7D\u5B8C\u6210\uFF01\u5982\u679C\u5173\u4E8E\u8F6F\u4EF6\u4F7F\u7528"
    L"\u6709\u4EFB\u4F55\u95EE\u9898\u6B22\u8FCE\u518D\u4E0E\u6211\u4EEC\u8054\u7CFB\uFF01";
inline constexpr wchar_t kExit[] = L"\u9000\u51FA";  // 退出
inline constexpr wchar_t kInstallProgress[] = L"\u5B89\u88C5\u8FDB\u5EA6";    // 安装进度
inline constexpr wchar_t kUninstallProgress[] = L"\u5378\u8F7D\u8FDB\u5EA6";  // 卸载进度
// "您确定要退出安装程序吗?"
inline constexpr wchar_t kMsgConfirmQuit[] = L"\u60A8\u786E\u5B9A\u8981\u9000\u51FA\u5B89\u88C5\u7A0B\u5E8F\u5417?";
inline constexpr wchar_t kPlaceholderVersion[] = L"[Version]";
inline constexpr wchar_t kPlaceholderFrom[] = L"[from]";
}  // namespace maintext

inline constexpr int kMainWidth = 620;
inline constexpr int kHeightCollapsed = 408;
inline constexpr int kHeightExpanded = 484;
inline constexpr unsigned kAutoInstallIntervalMs = 100;

class TFrmCommInst final : public ui::TCommLangForm, public IInstallerWindow {
public:
  // Builds the window and runs start-up (FormCreate).
  TFrmCommInst(TInstallerPlatform& platform, ui::TUiContext& ui, TInstallLog& log);
  ~TFrmCommInst() override;  // FormDestroy

  static void design(ui::TForm& f);

  // False when start-up ended before the window was to be offered.
  bool showMainForm() const { return showMainForm_; }
  const TInstallerState& state() const { return state_; }
  TConfigFile* config() const { return FConfigFile.get(); }
  const TServiceObjects& serviceObjects() const { return objects_; }

  // Handlers.
  void FormShow(ui::TComponent* sender);
  void FormClose(ui::TComponent* sender);
  void tmrAutoInstTimer(ui::TComponent* sender);
  void btnInstallClick(ui::TComponent* sender);
  void btnChangeInstallClick(ui::TComponent* sender);
  void btnInstallExitClick(ui::TComponent* sender);
  void imgbtnCloseClick(ui::TComponent* sender);
  void lblContactClick(ui::TComponent* sender);
  void imgOptionsMouseDown(ui::TComponent* sender, ui::TMouseButton button, ui::TShiftState shift, int x, int y);
  void pbProgressChange(ui::TComponent* sender);
  void btnUninstallClick(ui::TComponent* sender);
  void btnUninExitClick(ui::TComponent* sender);
  void edtPathChange(ui::TComponent* sender);
  // A close asked for from outside (WM_CLOSE: Alt+F4, the taskbar's Close,
  // another program; requestClose() of the form): the close button's
  // behaviour, and while a workflow runs never a cut through it. The
  // installation is asked about and stops at its next step boundary; the
  // uninstallation is not stopped.
  void FormCloseRequest(ui::TComponent* sender);
  // The session is ending: why it should wait (a workflow runs), or empty.
  std::wstring FormQueryEndSession();
  // An exception that escaped a handler: logged, the running workflow stopped
  // at its next step boundary, and the run ends with the code of what was under way.
  void unexpectedError(const std::wstring& what);
  // Esc and Alt+F4: a close request, as above.
  void closeButtonPressed();
  void wndProc(ui::TMessage& m) override;

  // IInstallerWindow
  void showPage(TInstallerPage page) override;
  void setStatus(const std::wstring& text) override;
  void setProgress(int position) override;
  int progress() const override;
  void setUninstallProgress(int position) override;
  std::wstring installPath() const override;
  void setInstallRunning(bool running) override;
  void setUninstallRunning(bool running) override;
  void showMessageBox(const std::wstring& msg) override;
  bool confirmBox(const std::wstring& msg, bool btnYesDefault) override;
  std::uintptr_t handle() const override;
  void processMessages() override;
  void postQuit(int exitCode) override;
  void closeWindow() override;
  std::wstring text(const std::wstring& chinese) const override;

  ui::TPanel* pnl1;
  ui::TImage* imgMain;
  ui::TImage* imgMiniLogo;
  ui::TLabel* lblTitle;
  ui::TImage* imgLogo;
  ui::TLabel* lblNameFromExe;
  ui::TLabel* lblBigTitle;
  ui::TLabel* lblDescription;
  ui::TLabel* lblVersion;
  ui::TImgBtnEx* imgbtnClose;
  ui::TPageControl* cnMain;
  ui::TTabSheet* tbInstall;
  ui::TTabSheet* tbProcess;
  ui::TTabSheet* tbFinish;
  ui::TTabSheet* tbUninstall;
  ui::TTabSheet* tbUninProcess;
  ui::TTabSheet* tbUninFinish;
  ui::TTextImageButton* btnInstall;
  ui::TLabel* lblDesOptions;
  ui::TImage* imgDown;
  ui::TImage* imgUp;
  ui::TLabel* lblDesInstalling;
  ui::TLabel* lblWaitingInfo;
  ui::TProgressBar* pbProgress;
  ui::TLabel* lblPercentNum;
  ui::TLabel* lblContact;
  ui::TLabel* lblDesInstallComplete;
  ui::TTextImageButton* btnInstallExit;
  ui::TTextImageButton* btnUninstall;
  ui::TLabel* lblDesUninstalling;
  ui::TProgressBar* pbUninstall;
  ui::TImage* Image1;
  ui::TLabel* lblDesUninstallComplete;
  ui::TTextImageButton* btnUninExit;
  ui::TLabel* lblPath;
  ui::TLabel* lblPathError;
  ui::TEdit* edtPath;
  ui::TTextImageButton* btnChangeInstall;
  ui::TTimer* tmrAutoInst;

private:
  void bindComponents();
  void FormCreate();
  void runStartup();
  bool loadConfiguration(const TStartupOptions& options);
  void createServiceObjects();
  bool runInstallerChecks();
  void chooseAutomaticStart(const TStartupOptions& options);
  void showFirstInstallPage(const TStartupOptions& options);
  void setTitles();
  void useLanguage(ui::TLanguage lang);
  void loadSkin();
  void placeHeader();
  void endStartup(int exitCode);
  // A finish button's page: "[Version]" (any letter case) filled in, and "[from]" too when asked.
  void openWebsite(const std::wstring& address, bool withSource);
  void logStartupFacts(const TStartupOptions& options);
  // The run's log at /log= or in the temporary folder.
  void openLog(const TStartupOptions& options, const std::wstring& name, const std::wstring& suffix);
  void leaveToTheOtherRun();
  // The removal, in the window or quietly; false when a step raised an error.
  bool uninstall();
  void deleteOwnFileLater();
  std::wstring folderRefusal(const std::wstring& folder);
  void setApplicationTitle(const std::wstring& title);
  bool installPathAccepted() const;
  void askToStopInstallation();
  // The exit question; a silent run has nobody to ask and takes a close request as meant.
  bool confirmQuit();

  TInstallerPlatform& p_;
  ui::TUiContext& ui_;
  TInstallLog& log_;
  TInstallerState state_;
  std::unique_ptr<TConfigFile> FConfigFile;
  TServiceObjects objects_;
  std::unique_ptr<THttpDownloader> FIdHttpDown;
  std::shared_ptr<void> productClaim_;  // kept for the whole run
  bool showMainForm_ = true;
  enum class TRunning { None, Install, Uninstall };
  TRunning running_ = TRunning::None;
  bool closeQuestionOpen_ = false;
  bool closed_ = false;
};

}  // namespace ws
