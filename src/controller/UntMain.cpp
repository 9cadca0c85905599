/*
 * The installer's main window and its control flow. design creates every control by name in code;
 * bindComponents looks them up again into members and wires the handlers; FormCreate runs
 * start-up. Start-up reads the embedded configuration, claims the product, opens the log, creates
 * the service objects, then shows the first page or ends the run through endStartup. The install
 * and uninstall workflows start from button clicks or the auto-install timer and report back
 * through the window methods at the end. running_ decides how close requests, session end and
 * errors are treated.
 */
#include "controller/UntMain.h"

#include "common/AppError.h"
#include "common/TextHelpers.h"
#include "common/AES.h"
#include "controller/DesignPictureData.h"
#include "controller/InstallPath.h"
#include "controller/InstallTransaction.h"
#include "controller/InstallWorkflow.h"
#include "controller/InstallerTexts.h"
#include "controller/StartupChecks.h"
#include "controller/UninstallWorkflow.h"
#include "ui/DialogParts.h"
#include "ui/EmbeddedPictures.h"
#include "ui/UntConfirmbox.h"
#include "system/FolderAccess.h"
#include "system/FolderGuard.h"
#include "system/ShellFiles.h"
#include "ui/UntMsgBox.h"

namespace ws {

using namespace ui;
using namespace maintext;

namespace {

constexpr TColor kGreyText = rgb(0x4F, 0x4F, 0x4F);
constexpr TColor kLightText = rgb(0x8C, 0x8C, 0x8C);
constexpr TColor kLinkText = rgb(0x0F, 0x87, 0xFF);
constexpr TColor kWarningText = rgb(0xE0, 0x3C, 0x31);
constexpr TColor kFrameLine = rgb(0xD8, 0xD8, 0xD8);

// A picture of the window's own, with the one drawn at twice its size.
TPicture designPicture(std::span<const unsigned char> png, std::span<const unsigned char> png2x) {
  // The double-size picture is decoded separately and attached to the normal one, so each design
  // picture needs both PNGs.
  TPicture picture = TPicture::decodePng(std::span<const std::uint8_t>(png.data(), png.size()));
  picture.setDoubleSize(TPicture::decodePng(std::span<const std::uint8_t>(png2x.data(), png2x.size())));
  return picture;
}

template <class T>
T& child(TForm& f, TWinControl& parent, const std::wstring& name, TRect bounds) {
  // The name given here is the one bindComponents later passes to find, so the two lists must
  // agree.
  T& c = f.add<T>(name);
  c.setParent(&parent);
  c.setBounds(bounds.left, bounds.top, bounds.width(), bounds.height());
  return c;
}

TLabel& label(TForm& f, TWinControl& parent, const std::wstring& name, int left, int top, const std::wstring& caption,
              const TFont& font) {
  TLabel& l = addLabel(f, name, left, top, caption, font);
  l.setParent(&parent);
  return l;
}

// A label of fixed width whose text is centred in it.
TLabel& centredLabel(TForm& f, TWinControl& parent, const std::wstring& name, TRect bounds,
                     const std::wstring& caption, const TFont& font) {
  TLabel& l = label(f, parent, name, bounds.left, bounds.top, caption, font);
  // AutoSize is turned off before the bounds are set; otherwise the label would shrink to its text
  // and the centring would have no width to work in.
  l.setAutoSize(false);
  l.setAlignment(TAlignment::Center);
  l.setBounds(bounds.left, bounds.top, bounds.width(), bounds.height());
  return l;
}

// The four big buttons: a stretched picture under a white caption.
TTextImageButton& bigButton(TForm& f, TWinControl& parent, const std::wstring& name, TRect bounds,
                            const std::wstring& caption, int fontHeight) {
  TTextImageButton& b = addButton(f, name, bounds, caption, yaHei(fontHeight, kColorWhite));
  b.setParent(&parent);
  b.setDefault(true);  // the one on the page shown is what Enter presses
  b.setAutoSize(false);
  b.setStretch(true);
  b.setPicSplitNum(0);
  b.setBitmap(designPicture(design::kBigButton, design::kBigButton2x));
  b.setBounds(bounds.left, bounds.top, bounds.width(), bounds.height());
  return b;
}

TTabSheet& page(TForm& f, TPageControl& pages, const std::wstring& name) {
  TTabSheet& p = f.add<TTabSheet>(name);
  p.setParent(&pages);
  p.setColor(kColorWhite);
  return p;
}

void frameLine(TForm& f, const std::wstring& name, TRect bounds) {
  TPanel& line = child<TPanel>(f, f, name, bounds);
  line.setColor(kFrameLine);
}

void designHeader(TForm& f) {
  TPanel& pnl1 = child<TPanel>(f, f, L"pnl1", makeBounds(0, 0, kMainWidth, 253));
  pnl1.setAlign(TAlign::Top);
  pnl1.setColor(kColorWhite);
  TImage& bg = child<TImage>(f, pnl1, L"imgMain", makeBounds(0, 0, kMainWidth, 400));
  bg.setTransparent(true);
  child<TImage>(f, pnl1, L"imgMiniLogo", makeBounds(14, 9, 25, 25));
  TLabel& title = label(f, pnl1, L"lblTitle", 45, 10, L"", yaHei(13, kColorWhite));
  title.setVisible(false);
  TImage& logo = child<TImage>(f, pnl1, L"imgLogo", makeBounds(66, 85, 102, 102));
  logo.setAutoSize(true);
  label(f, pnl1, L"lblNameFromExe", 199, 54, L"", yaHei(21, kColorWhite));
  TLabel& big = label(f, pnl1, L"lblBigTitle", 199, 90, L"", yaHei(27, kColorWhite));
  big.setAutoSize(false);
  big.setWordWrap(true);
  big.setBounds(199, 90, 324, 66);
  label(f, pnl1, L"lblDescription", 199, 162, L"", yaHei(19, kColorWhite));
  TLabel& version = label(f, pnl1, L"lblVersion", 496, 55, L"", yaHei(13, kColorWhite));
  version.setAutoSize(false);
  version.setBounds(496, 55, 69, 27);
  version.setVisible(false);
  TImgBtnEx& close = addCloseButton(f, 580, true);
  close.setParent(&pnl1);
  close.setLeft(580);
  close.setTabOrder(1);  // the last stop of the keyboard, after the page's controls
}

void designInstallPages(TForm& f, TPageControl& pages) {
  TTabSheet& install = page(f, pages, L"tbInstall");
  bigButton(f, install, L"btnInstall", makeBounds(200, 45, 200, 48), kInstallButton, 17);
  TPanel& strip = child<TPanel>(f, install, L"pnlOptions", makeBounds(0, 116, 590, 22));
  strip.setColor(kColorWhite);
  label(f, strip, L"lblDesOptions", 510, 0, kCustomOptions, yaHei(13, kGreyText));
  using TPng = std::span<const unsigned char>;
  // Both arrows share the same bounds, and only one is visible at a time; imgOptionsMouseDown
  // swaps them when the options are toggled.
  for (const auto& [name, png, png2x, shown] :
       {std::tuple{L"imgDown", TPng(design::kArrowDown), TPng(design::kArrowDown2x), true},
        std::tuple{L"imgUp", TPng(design::kArrowUp), TPng(design::kArrowUp2x), false}}) {
    TImage& arrow = child<TImage>(f, strip, name, makeBounds(490, 0, 80, 19));
    arrow.setPicture(designPicture(png, png2x));
    arrow.setCursor(TCursor::HandPoint);
    arrow.setTabStop(true);
    arrow.setHint(kCustomOptions);
    arrow.setVisible(shown);
  }

  TTabSheet& process = page(f, pages, L"tbProcess");
  label(f, process, L"lblDesInstalling", 28, 17, kInstalling, yaHei(14, kGreyText));
  label(f, process, L"lblWaitingInfo", 28, 41, L"", yaHei(12, kLightText));
  TProgressBar& bar = child<TProgressBar>(f, process, L"pbProgress", makeBounds(30, 62, 510, 8));
  bar.setPosition(10);
  bar.setHint(kInstallProgress);
  // Starts at 0% while the bar starts at 10; pbProgressChange brings the label in line at the
  // bar's first change.
  label(f, process, L"lblPercentNum", 550, 58, L"0%", yaHei(12, kGreyText));
  TLabel& contact = label(f, process, L"lblContact", 408, 18, kContact, yaHei(12, kLinkText));
  contact.setCursor(TCursor::HandPoint);
  contact.setTabStop(true);

  TTabSheet& finish = page(f, pages, L"tbFinish");
  centredLabel(f, finish, L"lblDesInstallComplete", makeBounds(3, 15, 572, 28), kInstalled, yaHei(20, kGreyText));
  bigButton(f, finish, L"btnInstallExit", makeBounds(201, 54, 175, 45), kInstallDone, 17);
}

void designUninstallPages(TForm& f, TPageControl& pages) {
  TTabSheet& uninstall = page(f, pages, L"tbUninstall");
  bigButton(f, uninstall, L"btnUninstall", makeBounds(189, 41, 175, 45), kUninstallButton, 17);

  TTabSheet& process = page(f, pages, L"tbUninProcess");
  centredLabel(f, process, L"lblDesUninstalling", makeBounds(25, 16, 556, 24), kUninstalling, yaHei(14, kGreyText));
  TProgressBar& bar = child<TProgressBar>(f, process, L"pbUninstall", makeBounds(30, 60, 510, 12));
  bar.setPosition(5);
  bar.setHint(kUninstallProgress);

  TTabSheet& finish = page(f, pages, L"tbUninFinish");
  TImage& done = child<TImage>(f, finish, L"Image1", makeBounds(12, 4, 36, 36));
  done.setPicture(designPicture(design::kUninstallDone, design::kUninstallDone2x));
  label(f, finish, L"lblDesUninstallComplete", 63, 14, kUninstalled, yaHei(14, kGreyText));
  bigButton(f, finish, L"btnUninExit", makeBounds(201, 48, 175, 45), kExit, 17);
}

void designPathRow(TForm& f) {
  addLabel(f, L"lblPath", 32, 421, kInstallPath, yaHei(13, kGreyText));
  // Stays hidden until edtPathChange finds a problem with the path; installPathAccepted reads this
  // visibility.
  addLabel(f, L"lblPathError", 100, 421, L"", yaHei(13, kWarningText)).setVisible(false);
  TEdit& path = child<TEdit>(f, f, L"edtPath", makeBounds(32, 442, 468, 22));
  path.setHint(kInstallPath);
  TFont arial;
  arial.name = kFontArial;
  arial.height = 13;
  path.setFont(arial);
  TTextImageButton& change =
      addButton(f, L"btnChangeInstall", makeBounds(511, 441, 77, 26), kChangeFolder, yaHei(13, kGreyText));
  change.setAutoSize(false);
  change.setStretch(true);
  change.setPicSplitNum(0);
  change.setBitmap(designPicture(design::kChangeButton, design::kChangeButton2x));
  change.setBounds(511, 441, 77, 26);
}

void designFrame(TForm& f) {
  frameLine(f, L"pnlSeparator", makeBounds(0, 405, kMainWidth, 4));
  frameLine(f, L"pnlLeftBorder", makeBounds(0, 0, 1, kHeightExpanded));
  frameLine(f, L"pnlRightBorder", makeBounds(kMainWidth - 1, 0, 1, kHeightExpanded));
  frameLine(f, L"pnlBottomBorder", makeBounds(0, kHeightExpanded - 1, kMainWidth, 1));
}

}  // namespace

void TFrmCommInst::design(TForm& f) {
  f.setName(L"FrmCommInst");
  f.setBorderStyle(TBorderStyle::None);
  f.setPosition(TPosition::ScreenCenter);
  f.setColor(kColorWhite);
  f.setFormFont(kFontYaHei, 9);
  f.setBounds(0, 0, kMainWidth, kHeightCollapsed);
  designHeader(f);
  TPageControl& pages = child<TPageControl>(f, f, L"cnMain", makeBounds(14, 262, 590, 138));
  pages.setColor(kColorWhite);
  designInstallPages(f, pages);
  designUninstallPages(f, pages);
  designPathRow(f);
  designFrame(f);
  // Created disabled; start-up enables it for a silent run or an automatic start, and it fires
  // once.
  TTimer& timer = f.add<TTimer>(L"tmrAutoInst");
  timer.setEnabled(false);
  timer.setInterval(kAutoInstallIntervalMs);
}

TFrmCommInst::TFrmCommInst(TInstallerPlatform& platform, TUiContext& ui, TInstallLog& log)
    : TCommLangForm(ui, nullptr, &TFrmCommInst::design), p_(platform), ui_(ui), log_(log) {
  // The controls exist once the base constructor has run design, so binding must come before
  // FormCreate uses any member. FormCreate may already end the run by posting quit.
  bindComponents();
  FormCreate();
}

void TFrmCommInst::bindComponents() {
  pnl1 = find<TPanel>(L"pnl1");
  imgMain = find<TImage>(L"imgMain");
  imgMiniLogo = find<TImage>(L"imgMiniLogo");
  lblTitle = find<TLabel>(L"lblTitle");
  imgLogo = find<TImage>(L"imgLogo");
  lblNameFromExe = find<TLabel>(L"lblNameFromExe");
  lblBigTitle = find<TLabel>(L"lblBigTitle");
  lblDescription = find<TLabel>(L"lblDescription");
  lblVersion = find<TLabel>(L"lblVersion");
  imgbtnClose = find<TImgBtnEx>(L"imgbtnClose");
  cnMain = find<TPageControl>(L"cnMain");
  tbInstall = find<TTabSheet>(L"tbInstall");
  tbProcess = find<TTabSheet>(L"tbProcess");
  tbFinish = find<TTabSheet>(L"tbFinish");
  tbUninstall = find<TTabSheet>(L"tbUninstall");
  tbUninProcess = find<TTabSheet>(L"tbUninProcess");
  tbUninFinish = find<TTabSheet>(L"tbUninFinish");
  btnInstall = find<TTextImageButton>(L"btnInstall");
  lblDesOptions = find<TLabel>(L"lblDesOptions");
  imgDown = find<TImage>(L"imgDown");
  imgUp = find<TImage>(L"imgUp");
  lblDesInstalling = find<TLabel>(L"lblDesInstalling");
  lblWaitingInfo = find<TLabel>(L"lblWaitingInfo");
  pbProgress = find<TProgressBar>(L"pbProgress");
  lblPercentNum = find<TLabel>(L"lblPercentNum");
  lblContact = find<TLabel>(L"lblContact");
  lblDesInstallComplete = find<TLabel>(L"lblDesInstallComplete");
  btnInstallExit = find<TTextImageButton>(L"btnInstallExit");
  btnUninstall = find<TTextImageButton>(L"btnUninstall");
  lblDesUninstalling = find<TLabel>(L"lblDesUninstalling");
  pbUninstall = find<TProgressBar>(L"pbUninstall");
  Image1 = find<TImage>(L"Image1");
  lblDesUninstallComplete = find<TLabel>(L"lblDesUninstallComplete");
  btnUninExit = find<TTextImageButton>(L"btnUninExit");
  lblPath = find<TLabel>(L"lblPath");
  lblPathError = find<TLabel>(L"lblPathError");
  edtPath = find<TEdit>(L"edtPath");
  btnChangeInstall = find<TTextImageButton>(L"btnChangeInstall");
  tmrAutoInst = find<TTimer>(L"tmrAutoInst");

  onShow = [this](TComponent* s) { FormShow(s); };
  onClose = [this](TComponent* s) { FormClose(s); };
  onCloseRequest = [this](TComponent* s) { FormCloseRequest(s); };
  onQueryEndSession = [this] { return FormQueryEndSession(); };
  edtPath->onChange = [this](TComponent* s) { edtPathChange(s); };
  // Key preview lets the form see Esc before the focused control does; setting key to 0 consumes
  // it so the control never gets it.
  setKeyPreview(true);
  onKeyPress = [this](TComponent*, wchar_t& key) {
    if (key != kKeyEscape) return;
    key = 0;
    closeButtonPressed();
  };
  tmrAutoInst->onTimer = [this](TComponent* s) { tmrAutoInstTimer(s); };
  btnInstall->onClick = [this](TComponent* s) { btnInstallClick(s); };
  btnChangeInstall->onClick = [this](TComponent* s) { btnChangeInstallClick(s); };
  btnInstallExit->onClick = [this](TComponent* s) { btnInstallExitClick(s); };
  imgbtnClose->onClick = [this](TComponent* s) { imgbtnCloseClick(s); };
  lblContact->onClick = [this](TComponent* s) { lblContactClick(s); };
  pbProgress->onChange = [this](TComponent* s) { pbProgressChange(s); };
  btnUninstall->onClick = [this](TComponent* s) { btnUninstallClick(s); };
  btnUninExit->onClick = [this](TComponent* s) { btnUninExitClick(s); };
}

// ---- start-up ----

void TFrmCommInst::FormCreate() {
  // Start-up failures are caught here, so they end the run with an exit code rather than leaving a
  // half-built window.
  try {
    runStartup();
  } catch (const EAppError& e) {
    // What the framework's default error box would show; the run cannot go on.
    log_.line(L"start: " + e.message());
    if (!state_.FbAutoInst) p_.boxes.showAppMessage(e.message(), kMbOk);
    // A null FConfigFile means the configuration itself could not be built, which gets its own
    // exit code.
    endStartup(FConfigFile ? exitcode::kStartupError : exitcode::kConfigUnreadable);
  } catch (...) {
    // Not one of ours (out of memory, say): nothing to tell the user, but the log says what.
    log_.line(L"start: " + describeException(std::current_exception()));
    endStartup(exitcode::kStartupError);
  }
}

void TFrmCommInst::runStartup() {
  setApplicationTitle(kInitialCaption);                               // 1
  state_.FImgDown = false;                                            // 2
  // The window starts with the options collapsed, matching FImgDown set just above.
  setHeight(kHeightCollapsed);
  setbMouseDownToMoveClient(true);
  // Both arrows share one handler, which toggles the options whichever arrow was pressed.
  imgDown->onMouseDown = imgUp->onMouseDown = [this](TComponent* s, TMouseButton b, TShiftState sh, int x, int y) {
    imgOptionsMouseDown(s, b, sh, x, y);
  };
  // Until the command line is parsed, the run counts as not silent, so a message raised before
  // then would show a box.
  state_.FbAutoInst = false;                                          // 3
  state_.FInstallStatus = kInstallNotStarted;
  const std::wstring base = getLocalAppDataDir(p_.folders);           // 4
  const TStartupOptions options = parseCommandLine(p_.arguments, base);  // 5
  state_.FbAutoInst = options.silent;
  // The language is set before the skin and the configuration load, so their messages and the
  // window text already use it.
  useLanguage(chooseLanguage(options, p_.windows.userInterfaceLanguage()));
  loadSkin();                                                         // 6
  // A false result means endStartup has already run; nothing more may be set up.
  if (!loadConfiguration(options)) return;                            // 7 to 10
  recoverInterruptedInstallation(p_, FConfigFile->SoftId, log_);      // before anything changes
  createServiceObjects();                                             // 11
  if (state_.FbInstallMode) {                                         // 12
    if (!runInstallerChecks()) return;
    chooseAutomaticStart(options);
    showFirstInstallPage(options);
    // The pre-install report is sent only once the checks have passed and the first page is
    // showing.
    objects_.api->ReportPreInstall();
  } else {
    showPage(TInstallerPage::Uninstall);
  }
  // Runs in both modes, so neither workflow meets a running main program.
  stopRunningMainProgram(p_.processes, *FConfigFile, log_);           // 13
  setTitles();                                                        // 14, 15
  placeHeader();                                                      // 16
  // In install mode chooseAutomaticStart may already have enabled the timer; a silent run enables
  // it in either mode.
  if (state_.FbAutoInst) tmrAutoInst->setEnabled(true);               // 17
}

// The window, its dialogs and messages in the user's language; the log tells
// which once it is open.
void TFrmCommInst::useLanguage(TLanguage lang) {
  ui_.setLanguage(lang);
  translateTo(lang);
}

void TFrmCommInst::loadSkin() {
  IResources& r = p_.resources;
  // Every skin resource is optional; a missing one leaves the design picture in place.
  const auto loadImage = [&r](TImage& image, const wchar_t* name) {
    if (resourceExists(r, name, kResourceTypeFile)) loadResourceImage(r, image, name, kResourceTypeFile);
  };
  loadImage(*imgLogo, res::kLogo);
  loadImage(*imgMiniLogo, res::kMiniLogo);
  loadImage(*imgMain, res::kBgPic);
  // All four big buttons take their normal, hover and pressed pictures from the same three
  // resources.
  for (TTextImageButton* b : {btnInstall, btnInstallExit, btnUninstall, btnUninExit}) {
    const std::pair<const wchar_t*, TPicture*> looks[] = {
        {res::kBtnInst01, &b->bitmap()}, {res::kBtnInst02, &b->bitmapOver()}, {res::kBtnInst03, &b->bitmapDown()}};
    for (const auto& [name, picture] : looks)
      if (resourceExists(r, name, kResourceTypeFile)) loadResourcePicture(r, *picture, name, kResourceTypeFile);
  }
}

bool TFrmCommInst::loadConfiguration(const TStartupOptions& options) {
  const std::wstring text = loadConfigurationText(p_.resources);       // 7
  const std::wstring exeName = getExeFileName(p_.folders);
  if (text.empty()) {
    // No SoftId is known yet, so the log is named after the executable.
    openLog(options, exeName, kInstallLogSuffix);
    log_.line(L"start: the embedded configuration is missing or empty");
    showMessageBox(kMsgConfigDataEmpty);
    endStartup(exitcode::kConfigUnreadable);
    return false;
  }
  state_.ownDir = getExeDir(p_.folders);                                // 8
  // The mode comes from the executable's file name alone.
  state_.FbInstallMode = isInstallerFileName(exeName);                  // 9
  try {
    FConfigFile = std::make_unique<TConfigFile>(text, state_.FbInstallMode, p_.registry, p_.folders);  // 10
  } catch (const EAppError&) {
    // The log is opened before rethrowing so that FormCreate can write the error to it.
    // FConfigFile stays null, which selects the unreadable-configuration exit code.
    openLog(options, exeName, kInstallLogSuffix);
    throw;
  }
  // One run of a product at a time: two would share the install directory,
  // the registry entries and the log.
  productClaim_ = p_.app.claimProduct(FConfigFile->SoftId);
  // A run that fails to claim the product logs under the busy suffix, so it does not write into
  // the log of the run holding the claim.
  const std::wstring suffix =
      !productClaim_ ? kBusyLogSuffix : state_.FbInstallMode ? kInstallLogSuffix : kUninstallLogSuffix;
  openLog(options, FConfigFile->SoftId, suffix);
  logStartupFacts(options);
  if (!productClaim_) {
    leaveToTheOtherRun();
    return false;
  }
  return true;
}

void TFrmCommInst::leaveToTheOtherRun() {
  log_.line(L"start: another installation or uninstallation of " + FConfigFile->SoftId + L" is running");
  // A silent run just ends as already running. With a window, the other run's window is raised and
  // this run ends with success.
  if (state_.FbAutoInst) return endStartup(exitcode::kAlreadyRunning);
  // Started with a window: the user meets the one that is there already.
  const bool shown = p_.app.bringToFront(FConfigFile->Title);
  log_.line(shown ? L"start: its window was brought to the front" : L"start: it has no window to show");
  endStartup(exitcode::kSuccess);
}

void TFrmCommInst::openLog(const TStartupOptions& options, const std::wstring& name, const std::wstring& suffix) {
  const std::wstring tempDir = getTempDir(p_.files);
  const std::wstring path = installLogPath(options.logFile, tempDir, name, suffix);
  long error = 0;
  // When the log opens where asked, nothing more is needed; the fallback below handles a refused
  // path.
  if (log_.open(p_.logFiles, path, &error)) return;
  // A log that would have to be written through a link (or over a file with
  // other names) is not: the run logs to its usual place instead and says why.
  const std::wstring refusal = refusalText(error);
  // A refusal text, when one exists, explains the error; otherwise the file system's text for the
  // error code is used.
  const std::wstring why = L"log: " + path + L" not written: " + (refusal.empty() ? p_.files.errorText(error) : refusal);
  const std::wstring usual = installLogPath(L"", tempDir, name, suffix);
  // The usual place is tried only when it differs from the refused path. Either way the reason is
  // written as the first line.
  if (usual != path) log_.open(p_.logFiles, usual);
  log_.line(why);
}

void TFrmCommInst::logStartupFacts(const TStartupOptions& options) {
  const TConfigFile& c = *FConfigFile;
  log_.line(L"start: " + p_.folders.moduleFileName() + L", mode " +
            (state_.FbInstallMode ? L"install" : L"uninstall") + L", silent " + (options.silent ? L"yes" : L"no") +
            L", language " + (ui_.language == TLanguage::Lang_CH ? kLanguageChinese : kLanguageEnglish));
  log_.line(L"start: product " + c.SoftId + L" version \"" + c.Version + L"\", source \"" + c.FromSource +
            L"\", keyword \"" + c.FromKeywordID + L"\"");
}

void TFrmCommInst::createServiceObjects() {
  const TConfigFile& c = *FConfigFile;
  // Product data is kept under the current user's hive, at the product key of SoftId.
  objects_.softInfo = std::make_unique<TRegSoftInfo>(p_.registry, HKeyRoot::CurrentUser, productKeyPath(c.SoftId));
  objects_.api = std::make_unique<TAPI>(TApiServices{p_.registry, p_.guids, p_.http, p_.apiBase}, c.FromSource,
                                        c.SoftId, c.Version, c.FromKeywordID);
  objects_.api->OnNote = [this](const std::wstring& note) { log_.line(L"api: " + note); };
  objects_.redirect = std::make_unique<TWebsiteRedirect>(p_.urls, p_.redirectBase, c.SoftId);
  // The downloader is kept apart from objects_ and is handed to each install workflow.
  FIdHttpDown = std::make_unique<THttpDownloader>(p_.downloadTransport, p_.fileStore);
  log_.line(L"start: device code " + objects_.api->deviceCode());
}

bool TFrmCommInst::runInstallerChecks() {
  if (!windowsVersionAccepted(p_.processes, *FConfigFile)) {                    // 12.1
    log_.line(L"start: Windows " + std::to_wstring(p_.processes.majorVersion()) + L" refused");
    showMessageBox(kMsgWindowsTooOld);
    endStartup(exitcode::kWindowsVersion);
    return false;
  }
  // A silent run always reinstalls. OpenInstalled has already started the installed program, so
  // the run ends with success.
  const auto existing = checkExistingInstallation(p_, ui_, *FConfigFile, state_.FbAutoInst, log_);  // 12.2
  if (existing == TExistingInstallation::OpenInstalled) {
    endStartup(exitcode::kSuccess);
    return false;
  }
  return true;
}

void TFrmCommInst::chooseAutomaticStart(const TStartupOptions& options) {
  // AutoStartInstall starts the install only with a valid source; the token test below enables the
  // timer regardless of it. For example, with AutoStartInstall set, no valid source, but a first
  // argument equal to the token, the timer ends up enabled.
  if (FConfigFile->AutoStartInstall) {                                          // 12.3
    tmrAutoInst->setEnabled(true);
    if (!FConfigFile->isValidSourceFound()) tmrAutoInst->setEnabled(false);
  }
  if (options.firstArgument == decodeConstant(p_.build.autoInstallTokenHex))  // 12.4
    tmrAutoInst->setEnabled(true);
}

void TFrmCommInst::showFirstInstallPage(const TStartupOptions& options) {
  showPage(TInstallerPage::Install);                                            // 12.5
  // For example, base folder D:\Apps and ProgramDirName Tool give D:\Apps\Tool.
  edtPath->setText(options.baseFolder + L"\\" + FConfigFile->ProgramDirName);
  log_.line(L"start: install directory " + edtPath->text());
  // installPathAccepted reads lblPathError's visibility, which edtPathChange sets from the path's
  // check.
  if (!installPathAccepted()) {
    // Never made where it would land relative to some current folder; the
    // path row shows why and the install button waits for a usable path.
    log_.line(L"start: the install directory is refused: " + lblPathError->caption());
    // The options are expanded so the refused path and its reason can be seen, unless they are
    // already open or nobody is watching.
    if (!state_.FImgDown && !state_.FbAutoInst) imgOptionsMouseDown(imgDown, TMouseButton::Left, 0, 0, 0);
    return;
  }
  // A folder that cannot be made (a read-only base, say), or may not be used,
  // is not reported here: the installation meets it later. Made outside the
  // profile, it is for administrators only.
  prepareElevatedFolder(p_.files, p_.paths, p_.folders.specialFolder(kCsidlProfile), edtPath->text(), false);
}

void TFrmCommInst::setTitles() {
  // The English texts must replace the configuration's before any caption below is read from it.
  if (ui_.language != TLanguage::Lang_CH) FConfigFile->useEnglishTexts();
  const TConfigFile& c = *FConfigFile;
  setApplicationTitle(c.Title);                                                 // 14
  lblTitle->setCaption(c.Title);
  lblVersion->setCaption(c.Version);
  lblDescription->setCaption(c.Description);
  lblBigTitle->setCaption(c.BigTitle);
  state_.nameFromExe = getNameFromExe(c, p_.build);                             // 15
  lblNameFromExe->setCaption(state_.nameFromExe);
  // A name from the executable replaces the title and the shortcut name, hides the big title and
  // takes its place in the header.
  if (state_.nameFromExe.empty()) return;
  lblTitle->setCaption(state_.nameFromExe);
  FConfigFile->ShortcutName = state_.nameFromExe;
  lblBigTitle->setVisible(false);
  lblNameFromExe->setTop(lblBigTitle->top());
}

void TFrmCommInst::placeHeader() {
  // The version label sits 10 px right of the big title, using the title's width as designed.
  lblVersion->setLeft(lblBigTitle->left() + lblBigTitle->width() + 10);
  // Hiding the tabs leaves showPage as the only way to switch pages.
  for (TTabSheet* p : cnMain->pages()) {                                        // 16
    p->setCaption(L"");
    p->setTabVisible(false);
  }
  cnMain->setActivePage(cnMain->activePage());
  imgLogo->setVisible(true);
  // With the designed logo at left 66 and width 102, the texts start at 228; a skin logo of
  // another size, auto-sized, moves them too.
  const int right = imgLogo->left() + imgLogo->width() + 60;
  lblDescription->setLeft(right);
  lblBigTitle->setLeft(right);
  // The description is moved 15 px up from its designed top.
  lblDescription->setTop(lblDescription->top() - 15);
  lblTitle->setFontColor(kColorWhite);
  lblTitle->setVisible(true);
}

void TFrmCommInst::endStartup(int exitCode) {
  // Keeps the main window from being shown, since start-up ended the run.
  showMainForm_ = false;
  state_.decideExitCode(exitCode);
  log_.line(L"exit: code " + std::to_wstring(state_.exitCode));
  postQuit(state_.exitCode);
}

// ---- handlers ----

void TFrmCommInst::FormShow(TComponent*) {}

void TFrmCommInst::FormClose(TComponent*) {
  // A second close does nothing, so the install-end report is sent at most once.
  if (closed_) return;
  closed_ = true;
  // Out of sight first: the report may wait for the network, and a window
  // that stays without answering meanwhile looks hung.
  if (host()) host()->hide();
  // The install-end report is sent only in install mode, and only when the API object was created.
  if (state_.FbInstallMode && objects_.api) objects_.api->ReportInstallEnd();
  log_.line(L"exit: window closed, code " + std::to_wstring(state_.exitCode));
  postQuit(state_.exitCode);
}

void TFrmCommInst::FormCloseRequest(TComponent*) {
  // Close requests are ignored during an uninstallation. During an install the user is asked
  // whether to stop. Otherwise they behave like the close button.
  if (running_ == TRunning::Uninstall) {
    log_.line(L"window: close request ignored: the uninstallation runs to its end");
    return;
  }
  // A second request while the exit question is open adds nothing.
  if (closeQuestionOpen_) return;
  closeQuestionOpen_ = true;
  if (running_ == TRunning::Install) askToStopInstallation();
  else imgbtnCloseClick(imgbtnClose);
  closeQuestionOpen_ = false;
}

void TFrmCommInst::askToStopInstallation() {
  // Once registration has begun, the installation can no longer be stopped by the user.
  if (state_.registrationBegun) {
    log_.line(L"window: close request ignored: the product is being registered, the installation runs to its end");
    return;
  }
  // An already requested stop is not asked about again. A yes only sets the flag; the workflow
  // checks it between its steps.
  if (state_.cancelRequested || !confirmQuit()) return;
  state_.cancelRequested = true;
  log_.line(L"window: the user left during the installation; it stops at its next step");
}

bool TFrmCommInst::confirmQuit() {
  // In a silent run nobody can answer, so the request is taken as a yes.
  if (!state_.FbAutoInst) return confirmBox(kMsgConfirmQuit, false);
  log_.line(L"window: close request in a silent run: nobody to ask, taken as meant");
  return true;
}

std::wstring TFrmCommInst::FormQueryEndSession() {
  const wchar_t* reason = running_ == TRunning::Install     ? kInstalling
                          : running_ == TRunning::Uninstall ? kUninstalling
                                                            : nullptr;
  log_.line(reason ? L"window: the session is ending; asked to wait for the running workflow"
                   : L"window: the session is ending");
  // Non-empty text asks the session to wait for the running workflow; an empty string lets it end.
  return reason ? text(reason) : L"";
}

void TFrmCommInst::unexpectedError(const std::wstring& what) {
  log_.line(L"error: " + what);
  // The exit code follows what was running when the error came.
  state_.decideExitCode(running_ == TRunning::Install     ? exitcode::kRegistrationError
                        : running_ == TRunning::Uninstall ? exitcode::kUninstallError
                                                          : exitcode::kStartupError);
  // A running install sees this flag and stops at its next step.
  state_.cancelRequested = true;
  log_.line(L"exit: code " + std::to_wstring(state_.exitCode));
  postQuit(state_.exitCode);
}

void TFrmCommInst::tmrAutoInstTimer(TComponent*) {
  // Disabled first: the workflows pump messages, and a timer still enabled would fire again in the
  // middle of them.
  tmrAutoInst->setEnabled(false);
  // A silent uninstallation that fails gets no self-delete, so the uninstaller stays for another
  // try. The window is closed in every case.
  if (state_.FbInstallMode) {
    btnInstallClick(btnInstall);
  } else if (uninstall()) {
    // A quiet uninstallation: no farewell page, but the uninstaller goes too.
    deleteOwnFileLater();
  }
  closeWindow();
}

void TFrmCommInst::btnInstallClick(TComponent*) {
  // The workflow runs to its end within this call, pumping messages through processMessages.
  TInstallWorkflow(p_, *FConfigFile, state_, objects_, *FIdHttpDown, *this, log_).run();
  // Only a run stopped on request goes on here; a finished run leaves the window on its finish
  // page.
  if (!state_.cancelRequested) return;
  // Stopped between two steps as asked: the run ends as the exit question's yes would have ended it.
  if (!state_.registrationBegun) log_.line(L"install: stopped between two steps; nothing is registered");
  state_.decideExitCode(exitcode::kCancelled);
  closeWindow();
}

void TFrmCommInst::btnChangeInstallClick(TComponent*) {
  // An empty result means the user cancelled, and the path is left as it was.
  const auto folder = p_.folderBrowser.browseForFolder(handle(), text(installtext::kTitleChooseFolder));
  if (!folder) return;
  const std::wstring separator = folder->ends_with(L"\\") ? L"" : L"\\";
  edtPath->setText(*folder + separator + FConfigFile->ProgramDirName);
  log_.line(L"window: install directory changed to " + edtPath->text());
}

void TFrmCommInst::openWebsite(const std::wstring& address, bool withSource) {
  if (address.empty()) return;
  std::wstring url = replaceAllText(address, kPlaceholderVersion, FConfigFile->Version, false);
  // The source is put into the address only when asked; the after-uninstall website gets only the
  // version.
  if (withSource) url = replaceAllText(url, kPlaceholderFrom, FConfigFile->FromSource, false);
  openUrlMaximized(p_.shell, url);
  log_.line(L"window: opened " + url);
}

void TFrmCommInst::btnInstallExitClick(TComponent*) {
  openWebsite(FConfigFile->OpenWebsiteAfterInstall, true);
  closeWindow();
}

void TFrmCommInst::imgbtnCloseClick(TComponent*) {
  // Uninstall mode simply closes. A finished install acts as the exit button, website included.
  // Otherwise the user must confirm, and the run ends as cancelled.
  if (!state_.FbInstallMode) {
    closeWindow();
  } else if (state_.FInstallStatus == kInstallFinished) {
    btnInstallExitClick(imgbtnClose);
  } else if (confirmQuit()) {
    state_.decideExitCode(exitcode::kCancelled);
    log_.line(L"window: the user left before the installation finished");
    closeWindow();
  }
}

// Esc and Alt+F4 are a close request: the close button's behaviour, and
// while a workflow runs never a cut through it.
void TFrmCommInst::closeButtonPressed() { requestClose(); }

void TFrmCommInst::wndProc(TMessage& m) {
  // The system close command (Alt+F4 or the window menu) is masked and then compared; it is routed
  // to the close request instead of closing the window directly.
  if (m.msg == WM_SYSCOMMAND_ && (m.wParam & kSysCommandMask) == kSysCommandClose) {
    // Marks the message handled; the base procedure is not called, so the window is never closed
    // by default.
    m.result = 0;
    closeButtonPressed();
    return;
  }
  TCommLangForm::wndProc(m);
}

void TFrmCommInst::lblContactClick(TComponent*) { objects_.redirect->openInstallError_CustomerService(); }

void TFrmCommInst::imgOptionsMouseDown(TComponent*, TMouseButton, TShiftState, int, int) {
  // FImgDown records whether the options are expanded, and it chooses the height below.
  state_.FImgDown = !state_.FImgDown;
  // The keyboard stays on the toggle: from the arrow that goes to the one that comes.
  TImage* const shown = imgDown->visible() ? imgUp : imgDown;
  // For example, with imgDown visible and focused, shown is imgUp and hadFocus is true; after the
  // swap imgUp takes the focus.
  const bool hadFocus = focusedControl() == (shown == imgUp ? imgDown : imgUp);
  imgDown->setVisible(!imgDown->visible());
  imgUp->setVisible(!imgUp->visible());
  if (hadFocus) setFocusedControl(shown);
  if (state_.FImgDown) {
    setHeight(kHeightExpanded);
    edtPath->setSelection(-1, -1);
  } else {
    setHeight(kHeightCollapsed);
  }
}

void TFrmCommInst::btnUninstallClick(TComponent*) { uninstall(); }

bool TFrmCommInst::uninstall() {
  // The refusal check is bound to this form, so each folder the workflow would empty is checked
  // against the protected folders.
  TUninstallWorkflow workflow(p_, *FConfigFile, state_, objects_, *this, log_,
                              [this](const std::wstring& folder) { return folderRefusal(folder); });
  // Only EAppError is turned into an exit code and a message; any other exception passes on to the
  // caller.
  try {
    workflow.run();
    return true;
  } catch (const EAppError& e) {
    log_.line(L"uninstall: a step failed: " + e.message());
    state_.decideExitCode(exitcode::kUninstallError);
    showMessageBox(e.message());
    return false;
  }
}

void TFrmCommInst::btnUninExitClick(TComponent*) {
  openWebsite(FConfigFile->OpenWebsiteAfterUninstall, false);
  closeWindow();
  // The self-delete is scheduled after the close; a failure to schedule it is only logged.
  deleteOwnFileLater();
}

void TFrmCommInst::deleteOwnFileLater() {
  try {
    scheduleSelfDelete(p_.files, p_.processes, p_.folders);
    log_.line(L"uninstall: the uninstaller is deleted once it has ended");
  } catch (const EAppError& e) {
    log_.line(L"uninstall: the uninstaller cannot be deleted: " + e.message());
  }
}

void TFrmCommInst::edtPathChange(TComponent*) {
  // The configuration may not exist yet when the text changes; with no configuration, nothing is
  // checked.
  if (!FConfigFile) return;
  const std::wstring why = text(installPathProblemText(checkInstallPath(edtPath->text(), *FConfigFile)));
  lblPathError->setCaption(why);
  lblPathError->setVisible(!why.empty());
  // Install is possible only with an accepted path and no workflow running.
  btnInstall->setEnabled(why.empty() && running_ == TRunning::None);
}

// Depends on edtPathChange having run for the current text.
bool TFrmCommInst::installPathAccepted() const { return !lblPathError->visible(); }

void TFrmCommInst::pbProgressChange(TComponent*) {
  lblPercentNum->setCaption(std::to_wstring(pbProgress->position()) + L"%");
}

TFrmCommInst::~TFrmCommInst() {
  // FormDestroy: the service objects, then the configuration.
  objects_.softInfo.reset();
  objects_.redirect.reset();
  objects_.api.reset();
  FConfigFile.reset();
}

std::wstring TFrmCommInst::folderRefusal(const std::wstring& folder) {
  // The protected folders are gathered afresh on each call, once for each folder the workflow
  // would empty.
  const TFolderVerdict verdict = checkFolderToEmpty(folder, gatherProtectedFolders(p_.folders, p_.files), p_.paths);
  return verdict.allowed() ? std::wstring() : describe(verdict);
}

// ---- what the workflows see ----

void TFrmCommInst::showPage(TInstallerPage page) {
  // The array follows TInstallerPage's order; a page value is used directly as the index.
  TTabSheet* const pages[] = {tbInstall, tbProcess, tbFinish, tbUninstall, tbUninProcess, tbUninFinish};
  cnMain->setActivePage(pages[static_cast<int>(page)]);
  // Repainting at once shows the new page even while a workflow keeps the message loop busy.
  repaint();
}

void TFrmCommInst::setStatus(const std::wstring& status) { lblWaitingInfo->setCaption(text(status)); }

void TFrmCommInst::setProgress(int position) { pbProgress->setPosition(position); }

int TFrmCommInst::progress() const { return pbProgress->position(); }

void TFrmCommInst::setUninstallProgress(int position) { pbUninstall->setPosition(position); }

std::wstring TFrmCommInst::installPath() const { return edtPath->text(); }

// A running install hides the close button entirely, while an uninstall only disables it.
void TFrmCommInst::setInstallRunning(bool running) {
  running_ = running ? TRunning::Install : TRunning::None;
  imgbtnClose->setEnabled(!running);
  imgbtnClose->setVisible(!running);
  // When the install ends, the button comes back only if the path is still accepted.
  btnInstall->setEnabled(!running && installPathAccepted());
}

void TFrmCommInst::setUninstallRunning(bool running) {
  running_ = running ? TRunning::Uninstall : TRunning::None;
  imgbtnClose->setEnabled(!running);
}

void TFrmCommInst::setApplicationTitle(const std::wstring& title) {
  setCaption(title);
  p_.boxes.setTitle(title);
}

void TFrmCommInst::showMessageBox(const std::wstring& msg) {
  const std::wstring shown = text(msg);
  logMessage(log_, state_.FbAutoInst, shown);
  // The message is always logged; only a run with a window shows the box.
  if (state_.FbAutoInst) return;
  TFrmMsgBox box(ui_, shown);
  box.showModal();
}

bool TFrmCommInst::confirmBox(const std::wstring& msg, bool btnYesDefault) {
  const std::wstring asked = text(msg);
  const bool yes = ui::confirmBox(ui_, asked, btnYesDefault);
  // Each question and its answer are logged, so a silent or remote run can be followed later.
  log_.line(L"question: " + asked + (yes ? L" -> yes" : L" -> no"));
  return yes;
}

std::wstring TFrmCommInst::text(const std::wstring& chinese) const { return localText(ui_, chinese); }

// Zero when the form has no host window.
std::uintptr_t TFrmCommInst::handle() const { return host() ? host()->handle() : 0; }

void TFrmCommInst::processMessages() { p_.app.processMessages(); }

void TFrmCommInst::postQuit(int exitCode) { p_.app.postQuit(exitCode); }

void TFrmCommInst::closeWindow() { close(); }

}  // namespace ws
