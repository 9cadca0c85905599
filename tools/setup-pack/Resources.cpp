/*
 * Reads a program's resource directory, a three-level tree of type, name and language tables, into
 * a flat TResource list. The data stay in the file as blob references. The module also lays such a
 * list out again as a new resource section. The list must be sorted with sortResources before
 * layoutResources, since the builder groups adjacent equal types and names into one table each.
 * layoutResources gives the directory bytes and each blob's offset for a section at a given RVA,
 * and writeResources writes the directory and copies each blob to its offset. The list must
 * therefore outlive the layout, which points into it.
 */
#include "setup-pack/Resources.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "common/AppError.h"
#include "common/TextHelpers.h"

namespace ws::pack {
namespace {

constexpr std::uint32_t kSubdirectory = 0x80000000;
constexpr std::uint32_t kTableHeader = 16;
constexpr std::uint32_t kTableEntry = 8;
constexpr std::uint32_t kDataEntry = 16;
constexpr std::uint32_t kDataAlignment = 8;
// Far more than any program carries; a directory whose entries point back at
// shared tables must not multiply into millions.
constexpr std::size_t kMostResources = 65536;

// Reads the directory within the bounds of the resource section.
class TTreeReader {
public:
  TTreeReader(TInputFile& file, std::uint64_t base, std::uint64_t limit) : file_(file), base_(base), limit_(limit) {}

  // Checked as two comparisons so offset + count cannot overflow; every read of the tree stays
  // within the resource section's raw data.
  TBytes bytes(std::uint32_t offset, std::uint32_t count) {
    if (offset > limit_ || count > limit_ - offset) damaged();
    return file_.read(base_ + offset, count);
  }

  // The entries of one table: (id, offset field).
  std::vector<std::pair<TResId, std::uint32_t>> table(std::uint32_t offset) {
    const TBytes header = bytes(offset, kTableHeader);
    // A table counts its named and its numbered entries separately, at offsets 12 and 14, and all
    // entries follow the 16-byte header.
    const std::uint32_t count = std::uint32_t{get16(header.data() + 12)} + get16(header.data() + 14);
    const TBytes entries = bytes(offset + kTableHeader, count * kTableEntry);
    std::vector<std::pair<TResId, std::uint32_t>> result;
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint8_t* e = entries.data() + i * kTableEntry;
      result.emplace_back(idOf(get32(e)), get32(e + 4));
    }
    return result;
  }

  [[noreturn]] void damaged() { refuse(file_.path(), "its resource directory is damaged"); }

private:
  TResId idOf(std::uint32_t field) {
    // A clear top bit means a 16-bit id. A set one gives the offset of a name: a 16-bit length in
    // UTF-16 units, then the units.
    if (!(field & kSubdirectory)) return TResId::ofId(static_cast<std::uint16_t>(field));
    const std::uint32_t at = field & ~kSubdirectory;
    const TBytes length = bytes(at, 2);
    const TBytes units = bytes(at + 2, 2u * get16(length.data()));
    std::wstring name = utf16LeToWide(units.data(), units.size());
    // An empty name counts as damage.
    if (name.empty()) damaged();
    return TResId::ofName(std::move(name));
  }

  TInputFile& file_;
  std::uint64_t base_;
  std::uint64_t limit_;
};

std::uint32_t subdirectory(TTreeReader& reader, std::uint32_t field) {
  // Type and name entries must point at further tables, which the top bit marks.
  if (!(field & kSubdirectory)) reader.damaged();
  return field & ~kSubdirectory;
}

TResource readLeaf(TTreeReader& reader, const std::shared_ptr<TInputFile>& file, const TPeImage& image,
                   std::uint32_t entryOffset) {
  // A language entry must point at a data entry, so its top bit must be clear.
  if (entryOffset & kSubdirectory) reader.damaged();
  const TBytes entry = reader.bytes(entryOffset, kDataEntry);
  const std::uint32_t rva = get32(entry.data());
  const std::uint32_t size = get32(entry.data() + 4);
  // The data must lie within some section's raw data, or the file is refused. The bytes are not
  // read; the blob only records where they are.
  const auto at = image.fileOffsetOf(rva, size);
  if (!at) reader.damaged();
  TResource r;
  r.codePage = get32(entry.data() + 8);
  r.data.file = file;
  r.data.offset = *at;
  r.data.size = size;
  return r;
}

// Lays the tables out breadth-first: the root, the type tables, the name
// tables; then the data entries, the names and the data.
class TLayoutBuilder {
public:
  TLayoutBuilder(const std::vector<TResource>& resources, std::uint32_t rva) : resources_(resources), rva_(rva) {
    group();
  }

  TResourceLayout build() {
    // placeTables fixes every offset before anything is written into the zero-filled head.
    placeTables();
    TResourceLayout layout;
    layout.head.assign(namesEnd_, 0);
    writeTables(layout.head);
    writeNames(layout.head);
    // Data start on an 8-byte boundary after the names, and each later blob starts on the next
    // boundary. The last is not padded, so size ends at the last byte of data.
    std::uint64_t at = alignUp(namesEnd_, kDataAlignment);
    for (std::size_t i = 0; i < resources_.size(); ++i) {
      writeDataEntry(layout.head, i, static_cast<std::uint32_t>(at));
      layout.data.emplace_back(static_cast<std::uint32_t>(at), &resources_[i].data);
      at += resources_[i].data.length();
      if (i + 1 < resources_.size()) at = alignUp(at, kDataAlignment);
      // Data entries hold rva_ + offset in 32 bits, so the end must not pass 4 GiB counted from
      // the section's RVA.
      if (at > 0xffffffffull - rva_) raiseError(L"the resources do not fit in a Windows program (4 GiB)");
    }
    // An empty list gives just the root table: 16 bytes with both counts zero.
    layout.size = static_cast<std::uint32_t>(resources_.empty() ? namesEnd_ : at);
    return layout;
  }

private:
  struct TName {
    TResId id;
    std::vector<std::size_t> languages;  // indexes into resources_
    std::uint32_t table = 0;
  };
  struct TType {
    TResId id;
    std::vector<TName> names;
    std::uint32_t table = 0;
  };

  // Relies on the list being sorted: only adjacent resources with equal type, and then equal name,
  // share a table.
  void group() {
    for (std::size_t i = 0; i < resources_.size(); ++i) {
      const TResource& r = resources_[i];
      if (types_.empty() || !(types_.back().id == r.type)) types_.push_back({r.type, {}, 0});
      auto& names = types_.back().names;
      if (names.empty() || !(names.back().id == r.name)) names.push_back({r.name, {}, 0});
      names.back().languages.push_back(i);
    }
  }

  static std::uint32_t tableSize(std::size_t entries) {
    return kTableHeader + kTableEntry * static_cast<std::uint32_t>(entries);
  }

  // Each distinct name is stored once and shared by every entry that uses it; it takes its UTF-16
  // bytes plus a 2-byte length.
  void placeName(const TResId& id) {
    if (id.isName() && !nameOffsets_.count(id.name)) {
      nameOffsets_[id.name] = namesEnd_;
      namesEnd_ += static_cast<std::uint32_t>(wideToUtf16Le(id.name, false).size()) + 2;
    }
  }

  // Take two types, the first with one name in two languages and the second with one name in one
  // language. The root ends at 32, the type tables lie at 32 and 56, and the name tables at 80 and
  // 112. The data entries start at 136 and the names at 136 + 3 * 16 = 184.
  void placeTables() {
    std::uint32_t at = tableSize(types_.size());
    for (TType& t : types_) {
      t.table = at;
      at += tableSize(t.names.size());
    }
    for (TType& t : types_) {
      for (TName& n : t.names) {
        n.table = at;
        at += tableSize(n.languages.size());
      }
    }
    dataEntries_ = at;
    namesEnd_ = dataEntries_ + kDataEntry * static_cast<std::uint32_t>(resources_.size());
    for (const TType& t : types_) {
      placeName(t.id);
      for (const TName& n : t.names) placeName(n.id);
    }
  }

  std::uint32_t idField(const TResId& id) const {
    return id.isName() ? (kSubdirectory | nameOffsets_.at(id.name)) : id.id;
  }

  // Only the counts are written; the rest of the header stays zero. Sorting puts named ids before
  // numbered ones, so the first `named` entries are the named ones, as the counts say.
  static void writeHeader(TBytes& out, std::uint32_t at, const std::vector<TResId>& ids) {
    const auto named = std::count_if(ids.begin(), ids.end(), [](const TResId& id) { return id.isName(); });
    put16(out.data() + at + 12, static_cast<std::uint32_t>(named));
    put16(out.data() + at + 14, static_cast<std::uint32_t>(ids.size() - named));
  }

  void writeEntry(TBytes& out, std::uint32_t at, const TResId& id, std::uint32_t target) const {
    put32(out.data() + at, idField(id));
    put32(out.data() + at + 4, target);
  }

  void writeTables(TBytes& out) const {
    std::vector<TResId> typeIds;
    for (const TType& t : types_) typeIds.push_back(t.id);
    writeHeader(out, 0, typeIds);
    for (std::size_t i = 0; i < types_.size(); ++i) {
      const TType& t = types_[i];
      // tableSize(i) equals the header plus i entries, so it is also the offset of entry i within
      // a table.
      writeEntry(out, tableSize(i), t.id, kSubdirectory | t.table);
      std::vector<TResId> nameIds;
      for (const TName& n : t.names) nameIds.push_back(n.id);
      writeHeader(out, t.table, nameIds);
      for (std::size_t j = 0; j < t.names.size(); ++j) {
        const TName& n = t.names[j];
        writeEntry(out, t.table + tableSize(j), n.id, kSubdirectory | n.table);
        writeLanguages(out, n);
      }
    }
  }

  void writeLanguages(TBytes& out, const TName& n) const {
    // Languages are always numbered, so the named count stays zero.
    put16(out.data() + n.table + 14, static_cast<std::uint32_t>(n.languages.size()));
    for (std::size_t k = 0; k < n.languages.size(); ++k) {
      const std::size_t index = n.languages[k];
      // The target has no top bit, marking a data entry, and is found by the resource's index in
      // the list.
      writeEntry(out, n.table + tableSize(k), TResId::ofId(resources_[index].language),
                 dataEntries_ + kDataEntry * static_cast<std::uint32_t>(index));
    }
  }

  void writeNames(TBytes& out) const {
    // Map order does not matter: each name goes to the offset placeName gave it.
    for (const auto& [name, at] : nameOffsets_) {
      const TBytes units = wideToUtf16Le(name, false);
      put16(out.data() + at, static_cast<std::uint32_t>(units.size() / 2));
      std::copy(units.begin(), units.end(), out.begin() + at + 2);
    }
  }

  void writeDataEntry(TBytes& out, std::size_t index, std::uint32_t dataOffset) const {
    std::uint8_t* e = out.data() + dataEntries_ + kDataEntry * index;
    put32(e, rva_ + dataOffset);
    put32(e + 4, static_cast<std::uint32_t>(resources_[index].data.length()));
    // The last 4 bytes of the 16-byte entry stay zero.
    put32(e + 8, resources_[index].codePage);
  }

  const std::vector<TResource>& resources_;
  std::uint32_t rva_;
  std::vector<TType> types_;
  std::map<std::wstring, std::uint32_t> nameOffsets_;
  std::uint32_t dataEntries_ = 0;
  std::uint32_t namesEnd_ = 0;
};

}  // namespace

bool TResId::operator<(const TResId& other) const {
  // A name sorts before any numbered id; names compare as wide strings, ids by value.
  if (isName() != other.isName()) return isName();
  return isName() ? name < other.name : id < other.id;
}

TBlob TBlob::ofFile(std::shared_ptr<TInputFile> file) {
  const std::uint64_t size = file->size();
  return {{}, std::move(file), 0, size};
}

TBytes TBlob::load() const {
  // Without a file, the blob holds its bytes in memory.
  if (!file) return bytes;
  return file->read(offset, static_cast<std::size_t>(size));
}

bool sameKey(const TResource& a, const TResource& b) {
  return a.type == b.type && a.name == b.name && a.language == b.language;
}

void sortResources(std::vector<TResource>& resources) {
  // Stable, so resources with equal keys keep their order, and duplicates are kept rather than
  // merged.
  std::stable_sort(resources.begin(), resources.end(), [](const TResource& a, const TResource& b) {
    if (!(a.type == b.type)) return a.type < b.type;
    if (!(a.name == b.name)) return a.name < b.name;
    return a.language < b.language;
  });
}

std::vector<TResource> readResources(const std::shared_ptr<TInputFile>& file, const TPeImage& image) {
  std::vector<TResource> resources;
  const TDirectoryEntry dir = image.directory(kDirResources);
  // A program without a resource directory yields an empty list.
  if (dir.address == 0 || dir.size == 0) return resources;
  const auto section = image.sectionOf(dir.address);
  if (!section) refuse(file->path(), "its resource directory lies outside its sections");
  const TSection& s = image.sections[*section];
  const std::uint32_t within = dir.address - s.virtualAddress;
  if (within >= s.rawSize) refuse(file->path(), "its resource directory lies outside its sections");
  // The reader's window is the rest of that section's raw data, from the directory's start.
  TTreeReader reader(*file, std::uint64_t{s.rawPointer} + within, s.rawSize - within);
  for (const auto& [type, typeField] : reader.table(0)) {
    for (const auto& [name, nameField] : reader.table(subdirectory(reader, typeField))) {
      for (const auto& [language, leafField] : reader.table(subdirectory(reader, nameField))) {
        if (language.isName()) reader.damaged();
        TResource r = readLeaf(reader, file, image, leafField);
        r.type = type;
        r.name = name;
        r.language = language.id;
        resources.push_back(std::move(r));
        if (resources.size() > kMostResources) reader.damaged();
      }
    }
  }
  return resources;
}

TResourceLayout layoutResources(const std::vector<TResource>& resources, std::uint32_t sectionRva) {
  return TLayoutBuilder(resources, sectionRva).build();
}

void writeResources(TOutputFile& out, const TResourceLayout& layout) {
  const std::uint64_t start = out.position();
  out.write(layout.head);
  for (const auto& [offset, blob] : layout.data) {
    // Offsets count from where the section starts in the output, so the gap before each blob is
    // padded.
    out.padTo(start + offset);
    if (blob->file) {
      out.copy(*blob->file, blob->offset, blob->size);
    } else {
      out.write(blob->bytes);
    }
  }
}

}  // namespace ws::pack
