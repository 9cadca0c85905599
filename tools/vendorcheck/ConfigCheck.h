#pragma once
// Validation of a product configuration (a flat JSON object). The build and
// the packer run the same checks and print the same messages.
#include <filesystem>
#include <string>
#include <vector>

namespace ws::vendor {

struct TConfigProblem {
  bool isError;
  std::string text;  // without the file name
};

struct TConfigCheck {
  std::string document;  // the file's bytes, as they are embedded
  std::vector<TConfigProblem> problems;
  bool ok() const;
};

TConfigCheck checkConfigText(const std::string& document);
TConfigCheck checkConfigFile(const std::filesystem::path& file);

// "<file>: error: <problem>" or "<file>: warning: <problem>".
std::string formatProblem(const std::string& fileName, const TConfigProblem& problem);

// A path as the user typed it, for messages.
std::string displayPath(const std::filesystem::path& path);

}  // namespace ws::vendor
