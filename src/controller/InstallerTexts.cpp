/*
 * Translates the installer's own Chinese texts into the interface language. installerMessages
 * pairs each text with its "TranMsg" key. localText finds a text in that table and asks the UI's
 * message table for the key. TLocalMessageBoxes runs box texts and captions through localText
 * before calling the wrapped boxes.
 */
#include "controller/InstallerTexts.h"

#include "controller/InstallPath.h"
#include "controller/InstallSteps.h"
#include "controller/InstallWorkflow.h"
#include "controller/Startup.h"
#include "controller/StartupChecks.h"
#include "controller/UntMain.h"

namespace ws {

std::span<const TMessageKey> installerMessages() {
  using namespace installtext;
  // Function-local static storage, so the returned span stays valid for the whole program; the
  // entries come from several headers (maintext, pathtext as well as installtext).
  static const TMessageKey table[] = {
      {L"StatusReadingPackage", kStatusReadingPackage},
      {L"StatusCheckingEnvironment", kStatusCheckingEnvironment},
      {L"StatusStarting", kStatusStarting},
      {L"StatusAskingAddress", kStatusAskingAddress},
      {L"StatusDownloading", kStatusDownloading},
      {L"StatusRegistering", kStatusRegistering},
      {L"MsgConfigDataEmpty", kMsgConfigDataEmpty},
      {L"MsgWindowsTooOld", kMsgWindowsTooOld},
      {L"MsgAlreadyInstalled", kMsgAlreadyInstalled},
      {L"MsgConfirmQuit", maintext::kMsgConfirmQuit},
      {L"MsgInstallFailed", kMsgInstallFailed},
      {L"MsgExtractionFailed", kMsgExtractionFailed},
      {L"MsgPackageDamaged", kMsgPackageDamaged},
      {L"MsgNoDiskSpace", kMsgNoDiskSpace},
      {L"MsgRetryNetwork", kMsgRetryNetwork},
      {L"MsgStartFailed", kMsgStartFailed},
      {L"MsgServiceNameMissing", kMsgServiceNameMissing},
      {L"CaptionWarning", kCaptionWarning},
      {L"TitleChooseFolder", kTitleChooseFolder},
      {L"PathEmpty", pathtext::kEmpty},
      {L"PathRelative", pathtext::kRelative},
      {L"PathBareDrive", pathtext::kBareDrive},
      {L"PathTooLong", pathtext::kTooLong},
  };
  return table;
}

std::wstring localText(const ui::TUiContext& ui, const std::wstring& chinese) {
  // Linear search on the whole text, first match wins; the Chinese text is passed along with the
  // key to the message table.
  for (const TMessageKey& m : installerMessages())
    if (chinese == m.chinese) return ui.messages.text(m.key, chinese);
  // A text not in the table, such as a passed-on system error, comes back unchanged.
  return chinese;
}

int TLocalMessageBoxes::showAppMessage(const std::wstring& text, unsigned style) {
  return boxes_.showAppMessage(localText(ui_, text), style);
}

int TLocalMessageBoxes::show(std::uintptr_t owner, const std::wstring& text, const std::wstring& caption,
                             unsigned style) {
  // Both text and caption are translated; owner and style pass through untouched.
  return boxes_.show(owner, localText(ui_, text), localText(ui_, caption), style);
}

}  // namespace ws
