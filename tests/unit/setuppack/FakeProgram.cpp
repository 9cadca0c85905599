/*
 * Builds a small 32-bit PE image in memory for setup-pack tests. It consists of a 0x400-byte
 * header area, a patterned .text section, a .rsrc section produced by the real resource writer,
 * and optionally a .reloc section. An overlay and a certificate named by the security directory
 * can follow. refusalOf turns an EAppError into UTF-8 text, and wordByWordChecksum sums 16-bit
 * words with end-around carry. fileResource makes FILE-type resources, and TScratch gives each
 * test a temporary folder named after its suite and test.
 */
#include "FakeProgram.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "common/AppError.h"
#include "common/TextHelpers.h"
#include "setup-pack/Files.h"

namespace ws::pack::testing {
namespace {

void putSection(TBytes& h, int index, const char* name, std::uint32_t virtualSize, std::uint32_t rva,
                std::uint32_t rawSize, std::uint32_t rawPointer, std::uint32_t characteristics) {
  // The section table follows the 0xE0-byte optional header declared at kPeOffset + 20, one
  // 40-byte entry per section.
  std::uint8_t* s = h.data() + kOptionalHeader + 0xE0 + 40 * index;
  // Copies without a terminator into the already zeroed 8-byte name field.
  for (int i = 0; name[i]; ++i) s[i] = static_cast<std::uint8_t>(name[i]);
  put32(s + 8, virtualSize);
  put32(s + 12, rva);
  put32(s + 16, rawSize);
  put32(s + 20, rawPointer);
  put32(s + 36, characteristics);
}

TBytes resourceSection(const std::vector<TResource>& resources) {
  // Sorts and lays out the resources at kResourceRva, writes them to a scratch file, then reads
  // them back. The inner block closes the file before the read. The resize makes the section
  // exactly the layout's size.
  TScratch scratch("rsrc");
  std::vector<TResource> sorted = resources;
  sortResources(sorted);
  const TResourceLayout layout = layoutResources(sorted, kResourceRva);
  {
    TOutputFile out(scratch.path("rsrc"));
    writeResources(out, layout);
    out.finish(0);
  }
  TBytes bytes = scratch.read("rsrc");
  bytes.resize(layout.size);
  return bytes;
}

}  // namespace

TBytes codeBytes() {
  TBytes code(0x300);
  for (std::size_t i = 0; i < code.size(); ++i) code[i] = static_cast<std::uint8_t>(i * 7 + 1);
  return code;
}

TBytes relocationBytes() { return {0x00, 0x10, 0, 0, 0x0C, 0, 0, 0, 0x10, 0x30, 0, 0}; }

TBytes buildProgram(const TFakeProgram& program) {
  const TBytes code = codeBytes();
  const TBytes rsrc = resourceSection(program.resources);
  const TBytes reloc = relocationBytes();
  // A 0x350-byte resource section gives rsrcRaw 0x400 and relocRva alignUp(0x2350, 0x1000) =
  // 0x3000.
  const std::uint32_t rsrcRaw = static_cast<std::uint32_t>(alignUp(rsrc.size(), kFileAlignment));
  const std::uint32_t relocRva = static_cast<std::uint32_t>(alignUp(kResourceRva + rsrc.size(), kSectionAlignment));
  const int sections = program.relocations ? 3 : 2;

  TBytes image(0x400, 0);
  image[0] = 'M';
  image[1] = 'Z';
  // The 32-bit value at 0x3c points to the PE signature at kPeOffset.
  put32(image.data() + 0x3c, kPeOffset);
  put32(image.data() + kPeOffset, 0x00004550);
  put16(image.data() + kPeOffset + 4, 0x14c);
  // The section count must match the entries putSection writes below.
  put16(image.data() + kPeOffset + 6, sections);
  put16(image.data() + kPeOffset + 20, 0xE0);
  put16(image.data() + kPeOffset + 22, 0x0102);
  std::uint8_t* o = image.data() + kOptionalHeader;
  put16(o, 0x10b);
  // Initialized data covers the raw sizes of .rsrc and .reloc.
  put32(o + 8, rsrcRaw + (program.relocations ? kFileAlignment : 0));
  put32(o + 16, 0x1000);
  put32(o + 28, 0x400000);
  put32(o + 32, kSectionAlignment);
  put32(o + 36, kFileAlignment);
  // The image size ends after .reloc's page, or at relocRva when there is no .reloc.
  put32(o + 56, program.relocations ? relocRva + kSectionAlignment : relocRva);
  put32(o + 60, 0x400);
  put16(o + 68, 2);
  put32(o + 92, 16);
  // Data directories start at optional header + 96, 8 bytes each: index 2 is resources, 5 base
  // relocations, 4 security.
  put32(o + 96 + 8 * 2, kResourceRva);
  put32(o + 96 + 8 * 2 + 4, static_cast<std::uint32_t>(rsrc.size()));
  // .text sits at file offset 0x400 and .rsrc at 0x800, matching the order of the append calls
  // below.
  putSection(image, 0, ".text", 0x300, 0x1000, 0x400, 0x400, 0x60000020);
  putSection(image, 1, ".rsrc", static_cast<std::uint32_t>(rsrc.size()), kResourceRva, rsrcRaw, 0x800, 0xC0000040);
  if (program.relocations) {
    put32(o + 96 + 8 * 5, relocRva);
    put32(o + 96 + 8 * 5 + 4, static_cast<std::uint32_t>(reloc.size()));
    putSection(image, 2, ".reloc", static_cast<std::uint32_t>(reloc.size()), relocRva, kFileAlignment,
               0x800 + rsrcRaw, 0x40000040 | (program.discardableAfter ? kSectionDiscardable : 0));
  }
  // Pads each section with zeros to its raw size, its content first.
  const auto append = [&image](const TBytes& bytes, std::size_t raw) {
    const std::size_t at = image.size();
    image.resize(at + raw, 0);
    std::copy(bytes.begin(), bytes.end(), image.begin() + at);
  };
  append(code, 0x400);
  append(rsrc, rsrcRaw);
  if (program.relocations) append(reloc, kFileAlignment);
  image.insert(image.end(), program.overlay.begin(), program.overlay.end());
  if (!program.certificate.empty()) {
    // The certificate starts at an 8-byte-aligned file offset; the security entry holds that file
    // offset and the certificate's length.
    image.resize(alignUp(image.size(), 8), 0);
    std::uint8_t* security = image.data() + kOptionalHeader + 96 + 8 * 4;
    put32(security, static_cast<std::uint32_t>(image.size()));
    put32(security + 4, static_cast<std::uint32_t>(program.certificate.size()));
    image.insert(image.end(), program.certificate.begin(), program.certificate.end());
  }
  return image;
}

std::string refusalOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const EAppError& e) {
    return wideToUtf8(e.message());
  }
  return "";
}

std::uint32_t wordByWordChecksum(TBytes image) {
  const std::uint32_t pe = get32(image.data() + 0x3c);
  // Zeroes the checksum field at optional header + 64 before summing. length keeps the size before
  // any odd-byte padding.
  put32(image.data() + pe + 24 + 64, 0);
  const std::size_t length = image.size();
  if (image.size() % 2) image.push_back(0);
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < image.size(); i += 2) {
    sum += get16(image.data() + i);
    // Folds the carry back in after every word; the result is folded once more and the file length
    // added.
    sum = (sum & 0xffff) + (sum >> 16);
  }
  return static_cast<std::uint32_t>((sum & 0xffff) + (sum >> 16) + length);
}

TResource fileResource(const std::wstring& name, const std::string& text, std::uint16_t language) {
  TResource r;
  r.type = TResId::ofName(L"FILE");
  r.name = TResId::ofName(name);
  r.language = language;
  r.data = TBlob::ofBytes(TBytes(text.begin(), text.end()));
  return r;
}

TScratch::TScratch(const std::string& tag) {
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  // Built from suite, test and tag; '/' becomes '_' so the name is a single path component. Any
  // leftover folder is removed before use.
  std::string name = std::string("setuppack-") + test->test_suite_name() + "-" + test->name() + tag;
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  dir_ = std::filesystem::temp_directory_path() / name;
  std::filesystem::remove_all(dir_);
  std::filesystem::create_directories(dir_);
}

TScratch::~TScratch() {
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

std::filesystem::path TScratch::write(const std::string& name, const TBytes& bytes) const {
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // path returns.
  std::ofstream(dir_ / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return dir_ / name;
}

TBytes TScratch::read(const std::string& name) const {
  std::ifstream in(dir_ / name, std::ios::binary);
  return TBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace ws::pack::testing
