#pragma once
// A program's resources as a flat list, read from and laid out as the
// three-level resource directory (type, name, language) of a PE image.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "setup-pack/Bytes.h"
#include "setup-pack/Files.h"
#include "setup-pack/PeImage.h"

namespace ws::pack {

// Standard resource types.
constexpr std::uint16_t kTypeIcon = 3;
constexpr std::uint16_t kTypeGroupIcon = 14;
constexpr std::uint16_t kTypeVersion = 16;
constexpr std::uint16_t kTypeManifest = 24;

// A numeric id, or a name when `name` is not empty.
struct TResId {
  std::uint16_t id = 0;
  std::wstring name;

  static TResId ofId(std::uint16_t id) { return {id, {}}; }
  static TResId ofName(std::wstring name) { return {0, std::move(name)}; }
  bool isName() const { return !name.empty(); }
  bool operator==(const TResId& other) const { return id == other.id && name == other.name; }
  // The directory's order: names first (by their UTF-16 units), then ids.
  bool operator<(const TResId& other) const;
};

// A resource's bytes: in memory, or a range of an input file copied when the
// output is written (a package may be hundreds of megabytes).
struct TBlob {
  TBytes bytes;
  std::shared_ptr<TInputFile> file;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;

  static TBlob ofBytes(TBytes bytes) { return {std::move(bytes), nullptr, 0, 0}; }
  static TBlob ofFile(std::shared_ptr<TInputFile> file);
  std::uint64_t length() const { return file ? size : bytes.size(); }
  TBytes load() const;
};

struct TResource {
  TResId type;
  TResId name;
  std::uint16_t language = 0;
  std::uint32_t codePage = 0;
  TBlob data;
};

bool sameKey(const TResource& a, const TResource& b);
void sortResources(std::vector<TResource>& resources);

// Refuses a damaged directory; a program without resources gives an empty list.
std::vector<TResource> readResources(const std::shared_ptr<TInputFile>& file, const TPeImage& image);

// The directory tables, data entries and names (`head`), followed by each
// resource's data at its offset. Offsets are from the start of the section.
struct TResourceLayout {
  TBytes head;
  std::vector<std::pair<std::uint32_t, const TBlob*>> data;
  std::uint32_t size = 0;
};

// `resources` must be sorted and stay alive while the layout is used.
TResourceLayout layoutResources(const std::vector<TResource>& resources, std::uint32_t sectionRva);
void writeResources(TOutputFile& out, const TResourceLayout& layout);

}  // namespace ws::pack
