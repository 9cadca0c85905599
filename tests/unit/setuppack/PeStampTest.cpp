// Rebuilding a program's resource section: what moves, what stays byte for
// byte, and the programs the packer must refuse rather than damage.
#include <gtest/gtest.h>

#include <random>

#include "FakeProgram.h"
#include "setup-pack/StampImage.h"

namespace ws::pack {
namespace {

using testing::TFakeProgram;
using testing::TScratch;

TEST(PeChecksum, MatchesTheWordByWordSumForAnyLengthAndSplit) {
  std::mt19937 random(7);
  // Odd lengths such as 0x201 and 0x203 end in a partial word, and pieces of 1, 3 and 7 bytes
  // split words across add calls, so finish must match the whole-image reference however the bytes
  // arrive.
  for (std::size_t length : {0x200u, 0x201u, 0x203u, 4097u, 100003u}) {
    TBytes image(length);
    for (auto& b : image) b = static_cast<std::uint8_t>(random());
    put32(image.data() + 0x3c, 0x100);  // where the reference looks for the checksum field
    // The checksum field lies 24 bytes past the PE header at 0x100 (4 for the signature, 20 for
    // the file header), plus its offset in the optional header. Zeroing it gives both sums the
    // same field.
    put32(image.data() + 0x100 + 24 + opt::kCheckSum, 0);
    for (std::size_t chunk : {1u, 3u, 7u, 4096u}) {
      TPeChecksum sum;
      for (std::size_t at = 0; at < image.size(); at += chunk) sum.add(image.data() + at, std::min(chunk, image.size() - at));
      EXPECT_EQ(sum.finish(), testing::wordByWordChecksum(image)) << length << " bytes in pieces of " << chunk;
    }
  }
}

// The file resources include two LOGO entries that differ only in language, one set to 1033, and
// the manifest is numbered with its own language and code page, so names, ids, languages and code
// pages are all checked on read-back.
std::vector<TResource> sampleResources() {
  std::vector<TResource> r = {testing::fileResource(L"CONFIGFILE", "{\"SoftId\":\"a\"}"),
                              testing::fileResource(L"LOGO", "logo"), testing::fileResource(L"LOGO", "logo-en", 1033)};
  TResource manifest;
  manifest.type = TResId::ofId(kTypeManifest);
  manifest.name = TResId::ofId(1);
  manifest.language = 2052;
  manifest.codePage = 1252;
  manifest.data = TBlob::ofBytes(TBytes{'<', 'x', '/', '>'});
  r.push_back(manifest);
  return r;
}

struct TReadBack {
  TPeImage image;
  std::vector<TResource> resources;
};

// readResources takes the file by shared pointer together with the parsed image, so the image is
// read first.
TReadBack readBack(const std::filesystem::path& file) {
  auto in = std::make_shared<TInputFile>(file);
  TReadBack back{readPeImage(*in), {}};
  back.resources = readResources(in, back.image);
  return back;
}

// expected is taken by value and sorted with sortResources, so callers may pass it in any order;
// actual must already come back in that sorted order.
void expectSameResources(const std::vector<TResource>& actual, std::vector<TResource> expected) {
  sortResources(expected);
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) {
    EXPECT_TRUE(actual[i].type == expected[i].type) << i;
    EXPECT_TRUE(actual[i].name == expected[i].name) << i;
    EXPECT_EQ(actual[i].language, expected[i].language) << i;
    EXPECT_EQ(actual[i].codePage, expected[i].codePage) << i;
    EXPECT_EQ(actual[i].data.load(), expected[i].data.load()) << i;
  }
}

TEST(ResourceDirectory, ReadsBackWhatItLaysOutWithNamesBeforeIds) {
  TScratch scratch;
  const auto resources = sampleResources();
  const auto back = readBack(scratch.write("p.exe", testing::buildProgram({resources})));
  expectSameResources(back.resources, resources);
  // The first resource read back has a named type, so named types precede numbered ones in the
  // laid-out directory.
  EXPECT_TRUE(back.resources.front().type.isName()) << "named types come first";
}

TEST(ResourceDirectory, DamageIsRefusedNotFollowed) {
  struct Case {
    const char* what;
    std::uint32_t offset;  // into the resource section
    std::uint32_t value;
  };
  // The root table's header is 16 bytes, with the numbered-entry count at offset 14, so offset 16
  // is the first type entry's name word and 16 + 4 is its offset word. The high bit marks a name
  // or a subdirectory: 0x8FFFFFF0 points far past the section, and 0x10 lacks the subdirectory
  // bit.
  const Case cases[] = {
      {"a table with more entries than the section holds", 14, 0xFFFF},
      {"a type entry that is not a subdirectory", 16 + 4, 0x00000010},
      {"a subdirectory beyond the section", 16 + 4, 0x8FFFFFF0},
      {"a name beyond the section", 16, 0x8FFFFFF0},
  };
  for (const auto& c : cases) {
    TScratch scratch;
    TBytes program = testing::buildProgram({sampleResources()});
    // In the built program the resource section starts at file offset 0x800, and each case
    // overwrites one 32-bit word there.
    put32(program.data() + 0x800 + c.offset, c.value);
    const auto file = scratch.write("p.exe", program);
    // Reading back must end in a refusal containing "error:", not follow the bad value.
    EXPECT_NE(testing::refusalOf([&] { readBack(file); }).find("error:"), std::string::npos) << c.what;
  }
}

struct TStampCase {
  const char* what;
  TFakeProgram stub;
  std::size_t addedBytes;  // to the resources
};

TEST(StampedImage, MovesWhatFollowsAndKeepsEverythingElse) {
  const TBytes overlay = {'t', 'a', 'i', 'l'};
  const TBytes signature(300, 0x5A);
  // The second field decides whether a .reloc section follows the resources, and the last two
  // append an overlay and a signature after the sections. Three pages plus 5 bytes forces the
  // section across page boundaries, while 17 bytes stays within its last page.
  const TStampCase cases[] = {
      {"growing past a page", {sampleResources()}, 3 * testing::kSectionAlignment + 5},
      {"growing within the page", {sampleResources()}, 17},
      {"resources last", {sampleResources(), false}, 70000},
      {"a signed program", {sampleResources(), true, true, {}, signature}, 100},
      {"bytes after the sections and a signature", {sampleResources(), true, true, overlay, signature}, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TScratch scratch;
    const auto stubFile = scratch.write("stub.exe", testing::buildProgram(c.stub));
    auto stub = std::make_shared<TInputFile>(stubFile);
    const TPeImage image = readPeImage(*stub);
    std::vector<TResource> resources = readResources(stub, image);
    resources.push_back(testing::fileResource(L"ZIPFILE", std::string(c.addedBytes, 'z')));
    // The list is sorted the way the directory lays it out, so it can be compared with what
    // readBack returns.
    sortResources(resources);
    writeStampedImage(*stub, image, resources, scratch.path("out.exe"));

    const TBytes out = scratch.read("out.exe");
    const auto back = readBack(scratch.path("out.exe"));
    expectSameResources(back.resources, resources);
    const TSection& rsrc = back.image.sections[1];
    // The resource directory's size must equal the rebuilt section's virtual size, and the raw
    // size must stay a whole number of file-alignment units.
    EXPECT_EQ(back.image.directory(kDirResources).size, rsrc.virtualSize);
    EXPECT_EQ(rsrc.rawSize % testing::kFileAlignment, 0u);
    EXPECT_EQ(TBytes(out.begin() + 0x400, out.begin() + 0x700), testing::codeBytes()) << "code stays where it was";
    // The end of .rsrc is rounded up to the next section-alignment boundary, which is where .reloc
    // must start; the test's relocations fit in one page, so one more page gives SizeOfImage.
    std::uint64_t imageEnd = alignUp(rsrc.virtualAddress + rsrc.virtualSize, testing::kSectionAlignment);
    if (c.stub.relocations) {
      const TSection& reloc = back.image.sections[2];
      EXPECT_EQ(reloc.virtualAddress, imageEnd) << "relocations follow the resources' last page";
      EXPECT_EQ(reloc.rawPointer, rsrc.rawPointer + rsrc.rawSize);
      EXPECT_EQ(back.image.directory(kDirRelocations).address, reloc.virtualAddress);
      const TBytes moved(out.begin() + reloc.rawPointer, out.begin() + reloc.rawPointer + 12);
      EXPECT_EQ(moved, testing::relocationBytes());
      imageEnd += testing::kSectionAlignment;
    }
    EXPECT_EQ(get32(back.image.headers.data() + testing::kOptionalHeader + opt::kSizeOfImage), imageEnd);
    EXPECT_EQ(back.image.directory(kDirSecurity).address, 0u);
    EXPECT_EQ(back.image.directory(kDirSecurity).size, 0u);
    // The signature goes along with the security directory, so the file ends at the last section's
    // end plus the overlay, and the overlay must be the file's final bytes.
    EXPECT_EQ(out.size(), back.image.endOfSections() + c.stub.overlay.size()) << "the signature is gone, the rest kept";
    EXPECT_TRUE(std::equal(c.stub.overlay.rbegin(), c.stub.overlay.rend(), out.rbegin()));
    // The stored checksum must equal a fresh word-by-word sum over the file as written.
    EXPECT_EQ(get32(out.data() + testing::kOptionalHeader + opt::kCheckSum), testing::wordByWordChecksum(out));
  }
}

TEST(StampedImage, ShrinksWithSmallerResources) {
  TScratch scratch;
  auto resources = sampleResources();
  // The 50000-byte ZIPFILE is in the stub but left out of the new list, so the output must be more
  // than 40000 bytes smaller.
  resources.push_back(testing::fileResource(L"ZIPFILE", std::string(50000, 'z')));
  const auto stubFile = scratch.write("stub.exe", testing::buildProgram({resources}));
  auto stub = std::make_shared<TInputFile>(stubFile);
  const TPeImage image = readPeImage(*stub);
  auto smaller = sampleResources();
  sortResources(smaller);
  writeStampedImage(*stub, image, smaller, scratch.path("out.exe"));
  const auto back = readBack(scratch.path("out.exe"));
  expectSameResources(back.resources, smaller);
  EXPECT_LT(std::filesystem::file_size(scratch.path("out.exe")) + 40000, std::filesystem::file_size(stubFile));
  // With the small list the resources fit in one page again, so .reloc moves back to the page
  // right after the resource section's start.
  EXPECT_EQ(back.image.sections[2].virtualAddress, testing::kResourceRva + testing::kSectionAlignment);
}

TEST(StampedImage, RefusesWhatItCannotRebuild) {
  struct Case {
    const char* what;
    std::function<void(TBytes&)> damage;
    const char* says;
  };
  // Each case breaks one header field of a sound program: the MZ mark, the optional-header magic
  // (0x20b being the 64-bit form), the file header's characteristics and machine words, and
  // SizeOfHeaders at optional-header offset 60.
  const Case cases[] = {
      {"no MZ header", [](TBytes& p) { p[0] = 'X'; }, "not a Windows program"},
      {"a 64-bit program", [](TBytes& p) { put16(p.data() + testing::kOptionalHeader, 0x20b); }, "64-bit"},
      {"a library", [](TBytes& p) { put16(p.data() + testing::kPeOffset + 22, 0x2102); }, "library"},
      {"another processor", [](TBytes& p) { put16(p.data() + testing::kPeOffset + 4, 0x1c0); }, "not a 32-bit x86"},
      {"headers larger than the file", [](TBytes& p) { put32(p.data() + testing::kOptionalHeader + 60, 0x7FFFFFFF); },
       "damaged program headers"},
  };
  for (const auto& c : cases) {
    TScratch scratch;
    TBytes program = testing::buildProgram({sampleResources()});
    c.damage(program);
    const auto file = scratch.write("stub.exe", program);
    EXPECT_NE(testing::refusalOf([&] { TInputFile in(file); readPeImage(in); }).find(c.says), std::string::npos) << c.what;
  }

  TScratch scratch;
  TFakeProgram pinned{sampleResources()};
  // A .reloc section that is not marked discardable sits after the resources; writeStampedImage
  // must refuse it before creating out.exe, as the last check confirms.
  pinned.discardableAfter = false;
  auto stub = std::make_shared<TInputFile>(scratch.write("stub.exe", testing::buildProgram(pinned)));
  const TPeImage image = readPeImage(*stub);
  const auto resources = readResources(stub, image);
  EXPECT_NE(testing::refusalOf([&] { writeStampedImage(*stub, image, resources, scratch.path("out.exe")); })
                .find("section .reloc follows the resources and cannot be moved"),
            std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(scratch.path("out.exe")));
}

}  // namespace
}  // namespace ws::pack
