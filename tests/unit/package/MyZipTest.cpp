/*
 * Tests TMyZip, which reads a zip's central directory and then extracts entries, using archives
 * that buildZip makes in memory and TMemoryArchive serves. Each test builds a TReader and calls
 * readDirectory before it uses entries() or extract. It then checks the decoded names, the folder
 * flags, the text a TStringSink received, or the result code. TMemoryArchive records the largest
 * single read and the fake dispatcher counts its calls, so block size and dispatching can be
 * asserted. The hostile cases patch bytes of a good archive and expect rejection instead of an
 * out-of-range read.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "ZipFixtures.h"
#include "fakes/FakeMessageDispatcher.h"
#include "package/MyZip.h"

namespace ws {
namespace {

using testing::buildZip;
using testing::TEntrySpec;

// Serves byte ranges from a string. readAt fails on any range not wholly inside the data without
// copying part of it, so offset 10 with count 5 on 12 bytes fails. largestRead counts failed
// requests too.
class TMemoryArchive final : public IArchiveFile {
public:
  explicit TMemoryArchive(std::string data) : data_(std::move(data)) {}
  std::uint64_t size() const override { return data_.size(); }
  bool readAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t count) override {
    largestRead = std::max(largestRead, count);
    // Testing offset first keeps data_.size() - offset from wrapping, and comparing count against
    // the remainder avoids overflow in offset + count.
    if (offset > data_.size() || count > data_.size() - offset) return false;
    std::memcpy(buffer, data_.data() + offset, count);
    return true;
  }
  std::size_t largestRead = 0;

private:
  std::string data_;
};

class TStringSink final : public IEntrySink {
public:
  // Sets opened and returns true; tests read opened to prove extract never opened the sink when it
  // failed before any data.
  bool open() override { return opened = true; }
  bool write(const std::uint8_t* data, std::size_t count) override {
    text.append(reinterpret_cast<const char*>(data), count);
    return true;
  }
  bool opened = false;
  std::string text;
};

// Members are built in declaration order, so file and messages exist before zip receives
// references to them; reordering would hand zip unconstructed objects.
struct TReader {
  explicit TReader(std::string archive) : file(std::move(archive)) {}
  TMemoryArchive file;
  fakes::FakeMessageDispatcher messages;
  TMyZip zip{file, messages};
};

TEST(MyZip, DecodesNamesByFlagFieldAndHost) {
  const std::string utf8 = "caf\xC3\xA9.txt";
  const std::string oem = "\x81" "ber\xE1" ".txt";
  // Each case pairs an entry with its expected wide name. 0x0800 is the general-purpose UTF-8 flag
  // bit and host 3 marks Unix. The stale field's CRC is taken over "other" rather than the stored
  // name, so it must be ignored.
  const struct { const char* what; TEntrySpec entry; const wchar_t* name; } cases[] = {
      {"code page 437 from MS-DOS", {.name = oem}, L"\u00FCber\u00DF.txt"},
      {"UTF-8 flag", {.name = utf8, .flags = 0x0800}, L"caf\u00E9.txt"},
      {"Unix bytes that are UTF-8", {.name = utf8, .host = 3}, L"caf\u00E9.txt"},
      {"Unix bytes that are not UTF-8", {.name = oem, .host = 3}, L"\u00FCber\u00DF.txt"},
      {"Unicode path field", {.name = oem, .centralExtra = testing::unicodePathField(oem, utf8)}, L"caf\u00E9.txt"},
      {"stale Unicode path field", {.name = oem, .centralExtra = testing::unicodePathField("other", utf8)},
       L"\u00FCber\u00DF.txt"},
  };
  for (const auto& c : cases) {
    TReader r(buildZip({c.entry}));
    ASSERT_TRUE(r.zip.readDirectory()) << c.what;
    EXPECT_EQ(r.zip.entries()[0].name, c.name) << c.what;
  }
}

TEST(MyZip, FindsTheDirectoryBehindAnArchiveComment) {
  std::string archive = buildZip({{.name = "a.txt", .data = "alpha"}});
  // A comment that itself looks like the start of an end record.
  const std::string comment = "PK\x05\x06 not the end record";
  // The last two bytes of the 22-byte end record are its comment length, written as zero by
  // buildZip; the low byte now gives the comment's size so the record still spans to the file's
  // end.
  archive[archive.size() - 2] = static_cast<char>(comment.size());
  archive += comment;
  TReader r(archive);
  ASSERT_TRUE(r.zip.readDirectory());
  ASSERT_EQ(r.zip.entries().size(), 1u);
  TStringSink sink;
  EXPECT_EQ(r.zip.extract(r.zip.entries()[0], "", sink), TEntryResult::Done);
  EXPECT_EQ(sink.text, "alpha");
}

// zip64 entries carry 0xFFFFFFFF in their 32-bit size and offset fields, so the 5000-byte size can
// only come from the ZIP64 extra field.
TEST(MyZip, ReadsZip64RecordsAndFields) {
  const std::string data(5000, 'z');
  TReader r(buildZip({{.name = "a.txt", .data = "alpha", .zip64 = true},
                      {.name = "b.txt", .data = data, .deflate = true, .zip64 = true}},
                     true));
  ASSERT_TRUE(r.zip.readDirectory());
  ASSERT_EQ(r.zip.entries().size(), 2u);
  EXPECT_EQ(r.zip.entries()[1].size, data.size());
  TStringSink sink;
  EXPECT_EQ(r.zip.extract(r.zip.entries()[1], "", sink), TEntryResult::Done);
  EXPECT_EQ(sink.text, data);
}

TEST(MyZip, CountsEntriesBeyondTheSixteenBitField) {
  // 70000 exceeds the 65535 a 16-bit count holds; buildZip's true writes 0xFFFF there, so the
  // count must come from the ZIP64 end record.
  std::vector<TEntrySpec> many(70000);
  for (std::size_t i = 0; i < many.size(); ++i) many[i].name = "f" + std::to_string(i);
  TReader r(buildZip(many, true));
  ASSERT_TRUE(r.zip.readDirectory());
  ASSERT_EQ(r.zip.entries().size(), many.size());
  EXPECT_EQ(r.zip.entries().back().name, L"f69999");
}

TEST(MyZip, FolderEntriesAreRecognised) {
  // Three ways to mark a folder: a trailing '/', a trailing backslash, and attribute bit 0x10 in
  // the external attributes.
  TReader r(buildZip({{.name = "dir/"}, {.name = "win\\"}, {.name = "dos", .attributes = 0x10}, {.name = "file"}}));
  ASSERT_TRUE(r.zip.readDirectory());
  const auto& e = r.zip.entries();
  EXPECT_TRUE(e[0].isFolder && e[1].isFolder && e[2].isFolder);
  EXPECT_FALSE(e[3].isFolder);
}

// Directories that lie about sizes and offsets end as "not an archive",
// never as a read outside the file or a huge allocation.
TEST(MyZip, RejectsDamagedDirectories) {
  const std::string good = buildZip({{.name = "a.txt", .data = "alpha"}});
  // Offset of the 22-byte end record, which has no comment here; its entry count is at +10, the
  // directory size at +12 and the directory offset at +16.
  const std::size_t end = good.size() - 22;
  const auto patched = [&](std::size_t at, std::uint32_t value, int bytes) {
    std::string s = good;
    // Writes value little-endian over `bytes` bytes starting at `at`.
    for (int i = 0; i < bytes; ++i) s[at + i] = static_cast<char>(value >> (8 * i));
    return s;
  };
  const struct { const char* what; std::string archive; } cases[] = {
      {"empty file", ""},
      {"no end record", std::string(100, 'x')},
      {"cut inside the directory", good.substr(0, good.size() - 30)},
      {"directory offset past the file", patched(end + 16, 0x7FFFFFF0, 4)},
      {"directory size past the end record", patched(end + 12, 0x10000, 4)},
      {"more entries than the directory holds", patched(end + 10, 0xFFFF, 2)},
      {"name longer than the directory", patched(end - 51 + 28, 0xFFFF, 2)},
  };
  for (const auto& c : cases) {
    TReader r(c.archive);
    EXPECT_FALSE(r.zip.readDirectory()) << c.what;
  }
}

// Never more output than declared.
TEST(MyZip, EntryDataThatLiesIsDamaged) {
  const std::string text(300000, 'q');
  const struct { const char* what; TEntrySpec entry; } cases[] = {
      {"inflates past its declared size", {.name = "a", .data = text, .deflate = true, .declaredSize = 100}},
      {"inflates short of its declared size", {.name = "a", .data = text, .deflate = true, .declaredSize = 400000}},
      {"deflate stream that does not decode", {.name = "a", .data = text, .deflate = true, .stored = std::string(70000, '\xFF')}},
      {"deflate stream cut short", {.name = "a", .data = text, .deflate = true, .stored = testing::rawDeflate(text).substr(0, 10)}},
      {"stored data longer than declared", {.name = "a", .data = text, .declaredSize = 200000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TReader r(buildZip({c.entry}));
    ASSERT_TRUE(r.zip.readDirectory());
    TStringSink sink;
    EXPECT_EQ(r.zip.extract(r.zip.entries()[0], "", sink), TEntryResult::Damaged);
    // With no declaredSize the bound is the real 300000 bytes.
    EXPECT_LE(sink.text.size(), c.entry.declaredSize.value_or(text.size()));
  }
}

TEST(MyZip, LocalHeaderOutsideTheDataIsDamaged) {
  std::string archive = buildZip({{.name = "a.txt", .data = "alpha"}});
  // Byte 0 is the first byte of the only entry's local header signature.
  archive[0] = 'X';  // local header signature
  TReader r(archive);
  ASSERT_TRUE(r.zip.readDirectory());
  TStringSink sink;
  EXPECT_EQ(r.zip.extract(r.zip.entries()[0], "", sink), TEntryResult::Damaged);
  EXPECT_FALSE(sink.opened);
}

TEST(MyZip, UnknownMethodsAreUnsupported) {
  std::string archive = buildZip({{.name = "a.txt", .data = "alpha"}});
  // Offset 8 of a local header and offset 10 of a central header both hold the compression method;
  // both are changed so the directory and the local header agree.
  archive[8] = 14;  // LZMA, in the local header
  const std::size_t central = archive.find("PK\x01\x02");
  archive[central + 10] = 14;
  TReader r(archive);
  ASSERT_TRUE(r.zip.readDirectory());
  TStringSink sink;
  EXPECT_EQ(r.zip.extract(r.zip.entries()[0], "", sink), TEntryResult::Unsupported);
  EXPECT_FALSE(sink.opened);
}

TEST(MyZip, ReadsInBlocksOfAtMost32KAndDispatchesForEach) {
  std::string data(200000, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 31 + (i >> 9));
  for (const bool deflate : {false, true}) {
    SCOPED_TRACE(deflate ? "deflated" : "stored");
    TReader r(buildZip({{.name = "big.bin", .data = data, .deflate = deflate}}));
    ASSERT_TRUE(r.zip.readDirectory());
    // Dispatches made while reading the directory are set aside, so only those made during
    // extraction are compared.
    const int afterHeaders = r.messages.calls;
    EXPECT_GE(afterHeaders, 1);
    TStringSink sink;
    ASSERT_EQ(r.zip.extract(r.zip.entries()[0], "", sink), TEntryResult::Done);
    EXPECT_EQ(sink.text, data);
    EXPECT_LE(r.file.largestRead, TMyZip::kReadBlock);
    const std::size_t stored = r.zip.entries()[0].compressedSize;
    // For example, with a kReadBlock of 32768 bytes a 200000-byte stored entry needs at least 6
    // dispatches.
    EXPECT_GE(r.messages.calls - afterHeaders, static_cast<int>(stored / TMyZip::kReadBlock));
  }
}

// Entry runs of one archive on threads of their own, each with its own
// dispatcher, decode the same data the archive's own reader does.
TEST(MyZip, ReadersOnSeveralThreadsGiveTheSameData) {
  std::vector<TEntrySpec> specs;
  for (int i = 0; i < 8; ++i) {
    std::string data(50000 + i * 1000, '\0');
    for (std::size_t k = 0; k < data.size(); ++k) data[k] = static_cast<char>((k * (i + 3)) >> 3);
    specs.push_back({.name = "f" + std::to_string(i), .data = data, .deflate = i % 2 == 0});
  }
  TReader r(buildZip(specs));
  ASSERT_TRUE(r.zip.readDirectory());
  // Sized before the threads start, so each thread writes only its own slots and needs no lock.
  std::vector<std::string> got(specs.size());
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t) {
    // Thread 0 takes the even entries and thread 1 the odd ones. Each builds its own TEntryRun and
    // dispatcher over the shared r.zip.
    threads.emplace_back([&, t] {
      fakes::FakeMessageDispatcher messages;
      TMyZip::TEntryRun reader(r.zip, messages);
      for (std::size_t i = t; i < specs.size(); i += 2) {
        TStringSink sink;
        // A result other than Done leaves the slot empty, which fails the comparison below.
        if (reader.extract(r.zip.entries()[i], "", sink) == TEntryResult::Done) got[i] = sink.text;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (std::size_t i = 0; i < specs.size(); ++i) EXPECT_EQ(got[i], specs[i].data) << i;
}

}  // namespace
}  // namespace ws
