#pragma once
// Archives for the package tests: a temporary folder, a source tree, archives
// made by the real tools (zip, 7z) and small hand-made ones for hostile cases.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ws::testing {

namespace fs = std::filesystem;

class TTempDir {
public:
  TTempDir();
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

private:
  fs::path path_;
};

void writeBytes(const fs::path& path, const std::string& data);
std::string readBytes(const fs::path& path);
// Every file below `root`, by relative path with "/", with its content (long
// contents as size and CRC, so a failing comparison stays readable).
std::map<std::string, std::string> readTree(const fs::path& root);
std::map<std::string, std::string> digest(const std::map<std::string, std::string>& files);
// Runs a shell command; true when it exited with 0.
bool run(const std::string& command);

// The tree the tool-made archives hold: nested folders, text, incompressible
// data, an empty file.
std::map<std::string, std::string> sampleTree();
void writeTree(const fs::path& root, const std::map<std::string, std::string>& files);

std::string rawDeflate(const std::string& data);
std::uint32_t crcOf(const std::string& data);

struct TEntrySpec {
  std::string name;
  std::string data;
  bool deflate = false;
  std::uint16_t flags = 0;
  std::uint32_t attributes = 0;
  std::optional<std::uint32_t> crc;          // defaults to the data's
  std::optional<std::uint64_t> declaredSize;  // defaults to the data's
  std::optional<std::string> stored;          // bytes stored instead of the (compressed) data
  bool zip64 = false;                         // sizes and offset in a ZIP64 extra field
  std::uint8_t host = 0;                      // "version made by": 0 MS-DOS, 3 Unix
  std::string centralExtra;                   // more extra fields in the central header
  std::optional<std::uint16_t> method;        // defaults to 8 when deflated, else 0
};

// Info-ZIP's Unicode path field for an entry whose stored name is `rawName`.
std::string unicodePathField(const std::string& rawName, const std::string& utf8Name);

// A whole archive; `zip64End` adds the ZIP64 end records with saturated counts.
std::string buildZip(const std::vector<TEntrySpec>& entries, bool zip64End = false);

}  // namespace ws::testing
