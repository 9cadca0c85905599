/*
 * Validates a product configuration by parsing it as JSON and running checks in a fixed order,
 * returning at the first error found. Each failing check appends one error to a TConfigCheck that
 * still carries the original text unchanged. Only a document that passes every check reaches the
 * last pass, which adds warnings for unrecognized keys. checkConfigFile reads a file's raw bytes
 * and hands them to checkConfigText.
 */
#include "vendorcheck/ConfigCheck.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "common/SafeNames.h"
#include "common/TextHelpers.h"

namespace ws::vendor {
namespace {

// Top-level keys the configuration may hold; any other key only produces a warning, never an
// error.
const std::set<std::string> kKnownKeys = {
    "SoftId", "Title", "Version", "FromSource", "BigTitle", "Description", "MainProg", "MainProgPath",
    "ShortcutName", "OpenWebsiteAfterInstall", "OpenWebsiteAfterUninstall", "ProgramDirName", "XPSupported",
    "RegDllName", "RegDllName2", "RegDllName3", "ProductURL", "RunAsAdmin", "RunAtStartup",
    "ServiceExeFileName", "StartupByService", "ServiceName", "ServiceDisplayName", "AfterInstBat1",
    "AfterInstBat2", "AfterUninstallBat", "RunParamForSetting", "DotNetCheck", "DotNetVerRequired",
    "UninstallGenRegKey", "ConfigPathForUinstall", "ConfigFileDeletedBeforeInstall", "AssociatedExts",
    "ProtocalRootKeyName", "Protocalname", "AutoStartInstall", "AllowDowngrade",
    "TitleEn", "BigTitleEn", "DescriptionEn", "ShortcutNameEn"};

// Takes the check by value and hands it back with one error appended, so each caller can end with
// return failed(std::move(check), ...).
TConfigCheck failed(TConfigCheck check, std::string problem) {
  check.problems.push_back({true, std::move(problem)});
  return check;
}

}  // namespace

// Warnings alone, such as unknown keys, leave the check passing; an empty problem list also counts
// as ok.
bool TConfigCheck::ok() const {
  return std::none_of(problems.begin(), problems.end(), [](const TConfigProblem& p) { return p.isError; });
}

TConfigCheck checkConfigText(const std::string& document) {
  // The document is stored before parsing, so it is kept even when parsing fails.
  TConfigCheck check{document, {}};
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(document);
  } catch (const nlohmann::json::exception& e) {
    return failed(std::move(check), std::string("not JSON: ") + e.what());
  }
  if (!doc.is_object()) return failed(std::move(check), "not a JSON object");
  for (const auto& [key, value] : doc.items()) {
    if (value.is_object() || value.is_array())
      return failed(std::move(check), "not a flat object: \"" + key + "\" holds a nested value");
  }
  // Both keys must be present, but only SoftId's type and content are checked next.
  for (const char* required : {"SoftId", "XPSupported"}) {
    if (!doc.contains(required)) return failed(std::move(check), std::string("no \"") + required + "\" key");
  }
  if (!doc["SoftId"].is_string() || doc["SoftId"].get<std::string>().empty())
    return failed(std::move(check), "\"SoftId\" is not a non-empty string");
  // Names whose key is absent or holds a non-string are skipped; for the rest, the value is
  // converted from UTF-8 to wide text, and any non-empty message from configNameProblem becomes
  // the error.
  for (const TConfigName& name : kConfigNames) {
    const auto it = doc.find(name.key);
    if (it == doc.end() || !it->is_string()) continue;
    const std::string problem = configNameProblem(name, utf8ToWide(it->get<std::string>()));
    if (!problem.empty()) return failed(std::move(check), problem);
  }
  // The program takes only JSON true for it; anything else would read as a mistake.
  if (doc.contains("AllowDowngrade") && !doc["AllowDowngrade"].is_boolean())
    return failed(std::move(check), "\"AllowDowngrade\" is not true or false");
  // Reached only when no error was found, so a failing document never gets these warnings.
  for (const auto& [key, value] : doc.items()) {
    if (!kKnownKeys.count(key)) check.problems.push_back({false, "unknown key \"" + key + "\" is ignored"});
  }
  return check;
}

TConfigCheck checkConfigFile(const std::filesystem::path& file) {
  // Binary mode keeps the bytes exactly as stored, with no newline translation, since they are
  // what gets embedded.
  std::ifstream in(file, std::ios::binary);
  if (!in) return failed(TConfigCheck{}, "cannot be read");
  std::stringstream text;
  text << in.rdbuf();
  return checkConfigText(text.str());
}

std::string formatProblem(const std::string& fileName, const TConfigProblem& problem) {
  return fileName + (problem.isError ? ": error: " : ": warning: ") + problem.text;
}

// On Windows the wide form is converted to UTF-8 so that names outside the narrow code page still
// print correctly.
std::string displayPath(const std::filesystem::path& path) {
#ifdef _WIN32
  return wideToUtf8(path.wstring());
#else
  return path.string();
#endif
}

}  // namespace ws::vendor
