#pragma once
// A small 32-bit Windows program made in memory: code, a resource section and,
// when asked, relocations after it, bytes after the sections and a signature.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "setup-pack/Bytes.h"
#include "setup-pack/Resources.h"

namespace ws::pack::testing {

struct TFakeProgram {
  std::vector<TResource> resources;
  bool relocations = true;        // a .reloc section after the resources
  bool discardableAfter = true;   // whether that section may be moved
  TBytes overlay;                 // after the sections
  TBytes certificate;             // appended and named by the security directory
};

constexpr std::uint32_t kFileAlignment = 0x200;
constexpr std::uint32_t kSectionAlignment = 0x1000;
constexpr std::uint32_t kResourceRva = 0x2000;
constexpr std::uint32_t kPeOffset = 0x80;
constexpr std::uint32_t kOptionalHeader = kPeOffset + 24;

TBytes buildProgram(const TFakeProgram& program);
TBytes codeBytes();        // the .text section's content
TBytes relocationBytes();  // the .reloc section's content

// The one line an action refuses with; empty when it succeeds.
std::string refusalOf(const std::function<void()>& action);

// The PE checksum as the documented word-by-word loop computes it.
std::uint32_t wordByWordChecksum(TBytes image);

TResource fileResource(const std::wstring& name, const std::string& text, std::uint16_t language = 2052);

// A folder of its own for each test, removed afterwards.
class TScratch {
public:
  explicit TScratch(const std::string& tag = "");
  ~TScratch();
  std::filesystem::path write(const std::string& name, const TBytes& bytes) const;
  std::filesystem::path path(const std::string& name) const { return dir_ / name; }
  TBytes read(const std::string& name) const;

private:
  std::filesystem::path dir_;
};

}  // namespace ws::pack::testing
