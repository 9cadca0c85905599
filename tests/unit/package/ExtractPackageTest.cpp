/*
 * Exercises extractPackage from end to end on real folders. Archives come from two places:
 * ToolArchives, built once per process by running the zip and 7z command-line tools over a sample
 * tree, and buildZip, which makes small hand-shaped archives with wrong checksums, damaged data,
 * odd names or forged sizes. The fixture's extract records every progress percent and every
 * reported failure, and checks that both callbacks run on the calling thread even when `threads`
 * asks for several workers. Some tests pass wrapper file systems that delay or fail file creation
 * and writes, to show when extraction stops and what it leaves behind. Results are compared
 * through readTree with expected trees, in the same form the digest helper gives.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <random>
#include <thread>

#include "ZipFixtures.h"
#include "common/TextHelpers.h"
#include "fakes/FakeMessageDispatcher.h"
#include "package/PackageExtract.h"
#include "package/PosixFileSystem.h"

namespace ws {
namespace {

using namespace ws::testing;

// The same password the tool commands below give with -P and -p.
const std::wstring kPassword = L"415263";

// The extractor takes wide strings, so paths go through UTF-8 to wide.
std::wstring wide(const fs::path& p) { return utf8ToWide(p.string()); }

// Archives made once by the real tools from the sample tree.
class ToolArchives {
public:
  // A function-local static, so the tools run once on first use and later tests reuse the
  // archives; if the constructor throws, the next call tries again.
  static ToolArchives& get() {
    static ToolArchives archives;
    return archives;
  }
  // Only builds the path dir_/name.zip; nothing checks that a command made it.
  fs::path operator[](const std::string& name) const { return dir_ / (name + ".zip"); }
  // source is declared before tree, so it is filled first; tree digests it into the form readTree
  // gives.
  const std::map<std::string, std::string> source = sampleTree();
  const std::map<std::string, std::string> tree = digest(source);

private:
  ToolArchives() {
    // dir_ is already made when the constructor body runs, although it is declared after source
    // and tree.
    const fs::path src = dir_ / "src";
    writeTree(src, source);
    // Each command first changes into the source folder, so the archives store relative names; the
    // single quotes keep spaces in the path in one shell word.
    const std::string cd = "cd '" + src.string() + "' && ";
    // Listed files only, so 7z archives built from this list hold no folder entries.
    const std::string files = "top.txt empty.txt docs/readme.txt docs/deep/inner/noise.bin";
    const auto out = [&](const std::string& name) { return "'" + (*this)[name].string() + "'"; };
    // zip -D leaves out folder entries; "-" writes the archive to standard output, so it is
    // written as a stream; -fz forces Zip64; for 7z, -mem picks ZipCrypto or AES of a key size,
    // and -mm=Copy stores without compression.
    const std::string commands[] = {
        cd + "zip -qr -P 415263 " + out("zip-p") + " .",
        cd + "zip -qrD -P 415263 " + out("zip-p-files") + " .",
        cd + "zip -qr -P 415263 - . > " + out("zip-p-stream"),
        cd + "zip -qrD -P 415263 - . > " + out("zip-p-stream-files"),
        cd + "zip -qr " + out("plain") + " .",
        cd + "zip -qr -fz " + out("zip64") + " .",
        cd + "7z a -tzip -mem=ZipCrypto -p415263 " + out("7z-zipcrypto") + " " + files,
        cd + "7z a -tzip -mem=AES128 -p415263 " + out("7z-aes128") + " " + files,
        cd + "7z a -tzip -mem=AES192 -p415263 " + out("7z-aes192") + " " + files,
        cd + "7z a -tzip -mem=AES256 -p415263 " + out("7z-aes256") + " " + files,
        cd + "7z a -tzip -mem=AES256 -mm=Copy -p415263 " + out("7z-aes256-stored") + " " + files,
        cd + "7z a -tzip -mem=AES256 -p415263 " + out("7z-aes-one") + " docs/readme.txt",
        cd + "7z a -tzip -mem=AES256 -p415263 " + out("7z-aes-tree") + " .",
        cd + "7z a -tzip -mem=ZipCrypto -p415263 " + out("7z-zipcrypto-tree") + " .",
    };
    for (const auto& command : commands)
      if (!run(command)) throw std::runtime_error("fixture failed: " + command);
  }
  TTempDir dir_;
};

using TFailureList = std::vector<std::pair<std::string, TExtractFailure>>;

class ExtractPackage : public ::testing::Test {
protected:
  // Extracts through the real POSIX file system.
  bool extract(const fs::path& archive, const std::wstring& password = kPassword) {
    return extract(archive, files, password);
  }
  bool extract(const fs::path& archive, IPackageFileSystem& through, const std::wstring& password = kPassword) {
    // Cleared first, so the checks after a call see only that call's reports.
    percents.clear();
    failures.clear();
    // Both callbacks compare their thread with this one, so a worker that reported progress or a
    // failure directly would fail the test.
    const auto caller = std::this_thread::get_id();
    TExtractServices services{through, messages};
    // threads and nameKey come from fixture fields that a test may set before calling extract.
    services.threads = threads;
    services.nameKey = nameKey;
    services.failed = [this, caller](const std::wstring& entry, TExtractFailure failure) {
      EXPECT_EQ(std::this_thread::get_id(), caller);
      failures.emplace_back(wideToUtf8(entry), failure);
    };
    // The progress callback ignores its void* argument; onProgress, when set, runs after the
    // percent is recorded, so a throwing handler still leaves its percent in the list.
    return extractPackage(wide(archive), wide(out), password,
                          [this, caller](void*, int p) {
                            EXPECT_EQ(std::this_thread::get_id(), caller);
                            percents.push_back(p);
                            if (onProgress) onProgress(p);
                          },
                          services);
  }
  // Needs at least one report, the last being 100, and never a decrease between neighbours, for
  // example 0, 40, 40, 100.
  void expectProgressEndsAt100() const {
    ASSERT_FALSE(percents.empty());
    EXPECT_EQ(percents.back(), 100);
    for (std::size_t i = 1; i < percents.size(); ++i) EXPECT_LE(percents[i - 1], percents[i]);
  }

  TTempDir tmp;
  fs::path out = tmp / "out";
  TPosixPackageFileSystem files;
  fakes::FakeMessageDispatcher messages;
  std::vector<int> percents;
  TFailureList failures;  // as told, in order
  std::function<void(int)> onProgress;
  // One worker unless a test raises it.
  unsigned threads = 1;
  // A null key, as the extractor gets it unless a test sets one.
  TNameKey nameKey = nullptr;
};

// One thread, and as many as the tests ask for.
const unsigned kThreadCounts[] = {1, 2, 5};

// On one thread or several: the same tree, the progress reported on the
// calling thread, messages dispatched there while the work goes on.
TEST_F(ExtractPackage, RecreatesTheTreeFromEveryKindOfArchive) {
  // Ten archive kinds on each of three thread counts: thirty extractions into a cleared
  // destination.
  for (const unsigned count : kThreadCounts) {
    threads = count;
    for (const char* kind : {"zip-p", "zip-p-stream", "plain", "zip64", "7z-zipcrypto", "7z-aes128", "7z-aes192",
                             "7z-aes256", "7z-aes256-stored", "7z-aes-tree"}) {
      SCOPED_TRACE(std::string(kind) + ", threads " + std::to_string(count));
      fs::remove_all(out);
      // Counts only the dispatches made during this extraction.
      messages.calls = 0;
      EXPECT_TRUE(extract(ToolArchives::get()[kind]));
      EXPECT_EQ(readTree(out), ToolArchives::get().tree);
      expectProgressEndsAt100();
      // With one thread more than five dispatches are needed; with several, at least one.
      EXPECT_GT(messages.calls, count == 1 ? 5 : 0);
    }
  }
}

TEST_F(ExtractPackage, ReplacesExistingFiles) {
  // Older files already in place; the top one is longer than the archive's version, so leftover
  // bytes of it would show in the comparison.
  writeBytes(out / "top.txt", "an older, longer version of the file");
  writeBytes(out / "docs/readme.txt", "old");
  EXPECT_TRUE(extract(ToolArchives::get()["zip-p"]));
  EXPECT_EQ(readTree(out), ToolArchives::get().tree);
}

TEST_F(ExtractPackage, UnencryptedArchiveIgnoresThePassword) {
  // Neither the empty nor an arbitrary password may stop an archive without encryption.
  for (const std::wstring password : {L"", L"whatever"}) {
    fs::remove_all(out);
    EXPECT_TRUE(extract(ToolArchives::get()["plain"], password));
    EXPECT_EQ(readTree(out), ToolArchives::get().tree);
  }
}

// Archives with folder entries (zip -r, 7z of a folder) and without (zip -D,
// 7z of files): the unencrypted folders coming out is no success.
TEST_F(ExtractPackage, WrongPasswordWritesNoFileAndGivesFalse) {
  // Each archive kind is run on one thread and on two.
  for (const unsigned count : {1u, 2u}) {
    threads = count;
    for (const char* kind : {"zip-p", "zip-p-files", "zip-p-stream", "zip-p-stream-files", "7z-zipcrypto",
                             "7z-zipcrypto-tree", "7z-aes256", "7z-aes-tree"}) {
      SCOPED_TRACE(std::string(kind) + ", threads " + std::to_string(count));
      fs::remove_all(out);
      EXPECT_FALSE(extract(ToolArchives::get()[kind], L"wrong"));
      // An empty file passes a wrong password in one case of 256 (one check
      // byte is all it has); nothing with content comes out.
      for (const auto& [name, content] : readTree(out)) EXPECT_EQ(content, "") << name;
    }
  }
}

TEST_F(ExtractPackage, MissingTruncatedOrForeignArchiveGivesFalse) {
  // Cutting the archive in half drops the end of the file, where a ZIP keeps its central
  // directory.
  const std::string whole = readBytes(ToolArchives::get()["zip-p"]);
  writeBytes(tmp / "half.zip", whole.substr(0, whole.size() / 2));
  writeBytes(tmp / "text.zip", "this is not an archive");
  // A valid archive with no entries is told apart from a file that is not an archive.
  writeBytes(tmp / "none.zip", buildZip({}));
  const struct { const char* name; TExtractFailure failure; } cases[] = {
      {"missing.zip", TExtractFailure::NotAnArchive}, {"half.zip", TExtractFailure::NotAnArchive},
      {"text.zip", TExtractFailure::NotAnArchive},    {"none.zip", TExtractFailure::NoEntries},
      {"", TExtractFailure::NotAnArchive},  // a folder
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(extract(tmp / c.name));
    // Package-level failures are reported once with an empty entry name.
    EXPECT_EQ(failures, (TFailureList{{"", c.failure}}));
  }
  // None of these cases creates the destination folder.
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(ExtractPackage, DestinationThatCannotBeMadeGivesFalse) {
  writeBytes(tmp / "one.zip", buildZip({{.name = "a.txt", .data = "a"}}));
  // A plain file sits where the destination folder must go, so it cannot be made.
  writeBytes(out, "a file where the folder goes");
  EXPECT_FALSE(extract(tmp / "one.zip"));
  EXPECT_EQ(failures, (TFailureList{{"", TExtractFailure::DestinationUnusable}}));
}

TEST_F(ExtractPackage, FolderOnlyArchiveGivesTrueWithAnyPassword) {
  // Names ending in a slash are folder entries; with no file data, no password is ever checked, so
  // every password gives true.
  writeBytes(tmp / "folders.zip", buildZip({{.name = "a/"}, {.name = "a/b/"}}));
  for (const std::wstring& password : {kPassword, std::wstring(L"wrong"), std::wstring()}) {
    fs::remove_all(out);
    EXPECT_TRUE(extract(tmp / "folders.zip", password));
    EXPECT_TRUE(fs::is_directory(out / "a/b"));
    expectProgressEndsAt100();
  }
}

// A package comes out whole or is a failure: one bad entry among good ones
// gives false, names the entry and its cause, and leaves no file of it. What
// can be told from the directory alone fails before anything is written;
// otherwise the files finished before the failure stay whole.
TEST_F(ExtractPackage, OneBadEntryFailsThePackageAndIsNamed) {
  // 70000 bytes, enough for the deflated entries below to have real compressed data behind them.
  const std::string text(70000, 't');
  const struct {
    const char* what;
    TEntrySpec bad;
    TExtractFailure failure;
    std::function<void(const fs::path& out)> arrange;  // what is in the destination before
    // Left out in most rows, so it is false there; true only where the method or the name alone
    // decides the failure.
    bool foundBeforeWriting;
  } cases[] = {
      {"CRC mismatch", {.name = "bad.txt", .data = "payload", .crc = 1234}, TExtractFailure::ChecksumMismatch},
      {"CRC mismatch of deflated data", {.name = "bad.txt", .data = text, .deflate = true, .crc = 99},
       TExtractFailure::ChecksumMismatch},
      {"damaged data", {.name = "bad.txt", .data = text, .deflate = true, .stored = std::string(5000, '\xFF')},
       TExtractFailure::Damaged},
      {"unsupported method (LZMA)", {.name = "bad.txt", .data = "payload", .method = 14}, TExtractFailure::Unsupported,
       nullptr, true},
      {"refused name", {.name = "sub/../../bad.txt", .data = "payload"}, TExtractFailure::RefusedName, nullptr, true},
      {"device name", {.name = "sub/aux.txt", .data = "payload"}, TExtractFailure::RefusedName, nullptr, true},
      {"a folder where the file goes", {.name = "bad.txt", .data = "payload"}, TExtractFailure::Unwritable,
       [](const fs::path& out) { writeBytes(out / "bad.txt" / "inner.txt", "in the way"); }},
      {"a read-only file", {.name = "bad.txt", .data = "payload"}, TExtractFailure::Unwritable,
       [](const fs::path& out) {
         writeBytes(out / "bad.txt", "kept");
         // Owner-read only, so the existing file cannot be opened for writing.
         fs::permissions(out / "bad.txt", fs::perms::owner_read);
       }},
      {"a file where its folder goes", {.name = "bad.txt/inner.txt", .data = "payload"}, TExtractFailure::Unwritable,
       [](const fs::path& out) { writeBytes(out / "bad.txt", "in the way"); }},
      {"a folder entry where a file is", {.name = "bad.txt/"}, TExtractFailure::Unwritable,
       [](const fs::path& out) { writeBytes(out / "bad.txt", "in the way"); }},
  };
  const std::map<std::string, std::string> good = {{"first.txt", "first"}, {"z/last.txt", "last"}};
  for (const auto& c : cases) {
    // Each case on one thread and on three.
    for (const unsigned count : {1u, 3u}) {
      SCOPED_TRACE(std::string(c.what) + ", threads " + std::to_string(count));
      threads = count;
      fs::remove_all(out);
      fs::create_directories(out);
      if (c.arrange) c.arrange(out);
      const auto before = readTree(out);
      // The bad entry sits between a good first file and a deflated last file in a subfolder, so
      // on several threads the last can already be under way.
      writeBytes(tmp / "bad.zip", buildZip({{.name = "first.txt", .data = "first"}, c.bad,
                                            {.name = "z/last.txt", .data = "last", .deflate = true}}));
      EXPECT_FALSE(extract(tmp / "bad.zip"));
      // Only the bad entry is named, with its own cause.
      EXPECT_EQ(failures, (TFailureList{{c.bad.name, c.failure}}));
      const auto after = readTree(out);
      // Failures found from the directory leave the destination exactly as it was, which here is
      // empty, since these cases arrange nothing.
      if (c.foundBeforeWriting) {
        EXPECT_EQ(after, before);
        EXPECT_TRUE(fs::is_empty(out));
        continue;
      }
      // Every file after the run is either unchanged from before or one of the good files with
      // exactly its content; first.txt and z/last.txt may or may not be there, depending on how
      // far the run got.
      for (const auto& [name, content] : after) {
        const auto earlier = before.find(name);
        EXPECT_TRUE(earlier != before.end() ? content == earlier->second : good.count(name) && good.at(name) == content)
            << name << ": " << content;
      }
      // Nothing that was there before is removed, such as the read-only bad.txt and its "kept"
      // text.
      for (const auto& [name, content] : before) EXPECT_EQ(after.count(name), 1u) << name << " is gone";
    }
  }
}

// Passes everything to the real files; each file made after a failed one
// takes a while, so a run that goes on after the failure is plain to see.
class TSlowAfterFailure final : public IPackageFileSystem {
public:
  // The relative name whose creation fails; every file made after it costs 5 ms.
  explicit TSlowAfterFailure(std::wstring failing) : failing_(std::move(failing)) {}
  std::unique_ptr<IArchiveFile> openArchive(const std::wstring& p) override { return real_.openArchive(p); }
  std::unique_ptr<IOutputTree> openTree(const std::wstring& p) override {
    class TTree final : public IOutputTree {
    public:
      TTree(std::unique_ptr<IOutputTree> tree, TSlowAfterFailure& owner) : tree_(std::move(tree)), owner_(owner) {}
      bool createFolder(const std::wstring& r) override { return tree_->createFolder(r); }
      bool setFolderAttributes(const std::wstring& r, std::uint32_t a) override { return tree_->setFolderAttributes(r, a); }
      std::unique_ptr<IExtractedFile> createFile(const std::wstring& r) override {
        // Returning no file makes the extractor report the entry, as Unwritable in the test below.
        if (r == owner_.failing_) {
          owner_.failed_ = true;
          return nullptr;
        }
        // failed_ and madeAfter are atomic because several workers call createFile at the same
        // time.
        if (owner_.failed_) {
          ++owner_.madeAfter;
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return tree_->createFile(r);
      }

    private:
      std::unique_ptr<IOutputTree> tree_;
      TSlowAfterFailure& owner_;
    };
    auto tree = real_.openTree(p);
    // A tree that cannot be opened passes through as null.
    return tree ? std::make_unique<TTree>(std::move(tree), *this) : nullptr;
  }
  std::atomic<int> madeAfter{0};

private:
  TPosixPackageFileSystem real_;
  std::wstring failing_;
  std::atomic<bool> failed_{false};
};

// The rest of a large package is not extracted for nothing once an entry
// failed, on one thread or several.
TEST_F(ExtractPackage, StopsSoonAfterAFailure) {
  std::vector<TEntrySpec> specs;
  // A thousand small entries, so a run that did not stop after f10.txt would make close to 990
  // more files.
  for (int i = 0; i < 1000; ++i) specs.push_back({.name = "f" + std::to_string(i) + ".txt", .data = "data"});
  writeBytes(tmp / "many.zip", buildZip(specs));
  for (const unsigned count : {1u, 3u}) {
    SCOPED_TRACE(count);
    threads = count;
    fs::remove_all(out);
    TSlowAfterFailure slow(L"f10.txt");
    EXPECT_FALSE(extract(tmp / "many.zip", slow));
    // Only the file that could not be created is reported.
    EXPECT_EQ(failures, (TFailureList{{"f10.txt", TExtractFailure::Unwritable}}));
    // The entries already under way when it failed, a few on each thread.
    EXPECT_LT(slow.madeAfter, 40);
  }
}

TEST_F(ExtractPackage, TamperedAesAuthenticationCodeFailsAndDeletesTheFile) {
  std::string archive = readBytes(ToolArchives::get()["7z-aes-one"]);
  // With no archive comment, the end-of-central-directory record is the last 22 bytes, and bytes
  // 16 to 19 of it hold the central directory's offset, little-endian.
  const std::size_t end = archive.size() - 22;
  // The three low bytes are enough for an archive this small: 0x34, 0x12, 0x00 give 0x1234.
  const std::size_t dirOffset = static_cast<std::uint8_t>(archive[end + 16]) | (static_cast<std::uint8_t>(archive[end + 17]) << 8) |
                                (static_cast<std::uint8_t>(archive[end + 18]) << 16);
  // The byte just before the central directory ends the single entry's data.
  archive[dirOffset - 1] ^= 0x01;  // last byte of the entry's 10-byte code
  writeBytes(tmp / "tampered.zip", archive);
  EXPECT_FALSE(extract(tmp / "tampered.zip"));
  EXPECT_EQ(failures, (TFailureList{{"docs/readme.txt", TExtractFailure::AuthenticationFailed}}));
  // The file whose code failed to match is not left in the destination.
  EXPECT_TRUE(readTree(out).empty());
}

TEST_F(ExtractPackage, DamagedEntryAbortsButKeepsWhatCameOutBefore) {
  const std::string text(10000, 'd');
  writeBytes(tmp / "damaged.zip",
             buildZip({{.name = "first.txt", .data = "one"},
                       {.name = "second.txt", .data = text, .deflate = true, .stored = std::string(40, '\xFF')},
                       {.name = "third.txt", .data = "three"}}));
  EXPECT_FALSE(extract(tmp / "damaged.zip"));
  // On one thread the first file stays and the third is never reached.
  EXPECT_EQ(readTree(out), (std::map<std::string, std::string>{{"first.txt", "one"}}));
}

// Several threads: what came out before the damaged entry was met stays, and
// no file is left half-written, the damaged one nor those under way.
TEST_F(ExtractPackage, DamagedEntryAbortsEveryThreadWithNothingHalfWritten) {
  std::vector<TEntrySpec> specs;
  std::map<std::string, std::string> whole;
  for (int i = 0; i < 12; ++i) {
    const std::string name = "f" + std::to_string(i) + ".bin";
    // 400000 + i bytes following (k*7+i)>>4, so each file differs and still deflates.
    std::string data(400000 + i, '\0');
    for (std::size_t k = 0; k < data.size(); ++k) data[k] = static_cast<char>((k * 7 + i) >> 4);
    whole[name] = data;
    specs.push_back({.name = name, .data = data, .deflate = true});
  }
  // f5.bin keeps the first 3000 bytes of its real deflate stream and then 3000 bytes of 0xFF, so
  // its decompression starts well and fails only after output has begun.
  specs[5].stored = testing::rawDeflate(specs[5].data).substr(0, 3000) + std::string(3000, '\xFF');
  writeBytes(tmp / "damaged.zip", buildZip(specs));
  for (const unsigned count : {2u, 5u}) {
    SCOPED_TRACE(count);
    threads = count;
    fs::remove_all(out);
    EXPECT_FALSE(extract(tmp / "damaged.zip"));
    const auto written = readTree(out);
    EXPECT_FALSE(written.count("f5.bin"));
    // Each file that came out must equal its full data, compared through digest in the form
    // readTree gives; a truncated file would not match.
    for (const auto& [name, content] : written) EXPECT_EQ(content, digest({{name, whole[name]}})[name]) << name;
  }
}

TEST_F(ExtractPackage, DataLongerThanDeclaredStopsAtTheDeclaredSize) {
  // A megabyte of zeros deflates to very little, but the entry declares only 1000 bytes.
  writeBytes(tmp / "bomb.zip", buildZip({{.name = "bomb.bin", .data = std::string(1 << 20, '\0'), .deflate = true,
                                          .declaredSize = 1000}}));
  EXPECT_FALSE(extract(tmp / "bomb.zip"));
  // The oversized entry fails the package and leaves no file behind.
  EXPECT_FALSE(fs::exists(out / "bomb.bin"));
}

// Lowers the process's limit of open descriptors while it lives.
class TDescriptorLimit {
public:
  // Only the soft limit is changed, and only downwards: a limit of 1024 becomes 256, one of 100
  // stays 100. Return values of getrlimit and setrlimit are not checked.
  explicit TDescriptorLimit(rlim_t most) {
    ::getrlimit(RLIMIT_NOFILE, &before_);
    rlimit lowered = before_;
    lowered.rlim_cur = std::min(most, before_.rlim_cur);
    ::setrlimit(RLIMIT_NOFILE, &lowered);
  }
  // Restores the saved limit when the scope ends, also when extract throws.
  ~TDescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &before_); }
  // A copy would restore the limit a second time.
  TDescriptorLimit(const TDescriptorLimit&) = delete;
  TDescriptorLimit& operator=(const TDescriptorLimit&) = delete;

private:
  rlimit before_{};
};

// However many folders a package has, only a few of them are open at a time:
// 25,000 folders of one file each come out under a limit of 256 descriptors.
TEST_F(ExtractPackage, ManyFoldersComeOutWholeWithFewDescriptors) {
  std::vector<TEntrySpec> specs;
  std::map<std::string, std::string> expected;
  for (int i = 0; i < 25000; ++i) {
    // Folders d0 to d24999, each with one file named by i % 7: i = 9 gives d9/f2.txt.
    const std::string name = "d" + std::to_string(i) + "/f" + std::to_string(i % 7) + ".txt";
    specs.push_back({.name = name, .data = std::to_string(i)});
    expected[name] = std::to_string(i);
  }
  // One entry nine folders deep.
  specs.push_back({.name = "deep/a/b/c/d/e/f/g/h/last.txt", .data = "deep"});
  expected["deep/a/b/c/d/e/f/g/h/last.txt"] = "deep";
  writeBytes(tmp / "folders.zip", buildZip(specs));
  for (const unsigned count : {1u, 4u}) {
    SCOPED_TRACE(count);
    threads = count;
    fs::remove_all(out);
    bool whole = false;
    {
      // The low limit covers only the extraction, not readTree or the checks after it.
      TDescriptorLimit limit(256);
      whole = extract(tmp / "folders.zip");
    }
    EXPECT_TRUE(whole);
    EXPECT_TRUE(failures.empty());
    const auto got = readTree(out);
    std::vector<std::string> wrong;
    for (const auto& [name, content] : expected)
      if (!got.count(name) || got.at(name) != content) wrong.push_back(name);
    EXPECT_EQ(got.size(), expected.size());
    // The listing names only the first missing or wrong file, with the count.
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " files missing or wrong, the first " << wrong.front();
  }
}

TEST_F(ExtractPackage, AppliesTheStoredReadOnlyAttribute) {
  // DOS attribute bits as stored in the entries: 0x01 read-only, 0x20 archive.
  writeBytes(tmp / "ro.zip", buildZip({{.name = "ro.txt", .data = "r", .attributes = 0x01},
                                       {.name = "rw.txt", .data = "w", .attributes = 0x20}}));
  EXPECT_TRUE(extract(tmp / "ro.zip"));
  struct stat ro {}, rw {};
  ASSERT_EQ(::stat((out / "ro.txt").c_str(), &ro), 0);
  ASSERT_EQ(::stat((out / "rw.txt").c_str(), &rw), 0);
  // The read-only file loses every write bit (0222); the other keeps the owner's write bit.
  EXPECT_EQ(ro.st_mode & 0222, 0u);
  EXPECT_NE(rw.st_mode & 0200, 0u);
}

// Passes everything to the real files, but writes fail after a budget.
class TFullDisk final : public IPackageFileSystem {
public:
  std::unique_ptr<IArchiveFile> openArchive(const std::wstring& p) override { return real.openArchive(p); }
  std::unique_ptr<IOutputTree> openTree(const std::wstring& p) override {
    class TTree final : public IOutputTree {
    public:
      TTree(std::unique_ptr<IOutputTree> tree, std::atomic<long long>& left) : tree_(std::move(tree)), left_(left) {}
      bool createFolder(const std::wstring& r) override { return tree_->createFolder(r); }
      bool setFolderAttributes(const std::wstring& r, std::uint32_t a) override { return tree_->setFolderAttributes(r, a); }
      std::unique_ptr<IExtractedFile> createFile(const std::wstring& r) override {
        class TFailing final : public IExtractedFile {
        public:
          TFailing(std::unique_ptr<IExtractedFile> f, std::atomic<long long>& left) : f_(std::move(f)), left_(left) {}
          bool write(const std::uint8_t* d, std::size_t n) override {
            // The budget is shared by every file and thread; each write subtracts first and fails
            // once nothing is left, so with 100000 left, writes of 65536 succeed once and fail on
            // the second, at -31072.
            return (left_ -= static_cast<long long>(n)) > 0 && f_->write(d, n);
          }
          bool commit(std::uint32_t a) override { return f_->commit(a); }
          std::unique_ptr<IExtractedFile> f_;
          std::atomic<long long>& left_;
        };
        auto f = tree_->createFile(r);
        return f ? std::make_unique<TFailing>(std::move(f), left_) : nullptr;
      }
      std::unique_ptr<IOutputTree> tree_;
      std::atomic<long long>& left_;
    };
    auto tree = real.openTree(p);
    // The wrapper shares the one budget counter with every tree it opens.
    return tree ? std::make_unique<TTree>(std::move(tree), left) : nullptr;
  }
  TPosixPackageFileSystem real;
  // More than the one-byte small.txt needs and less than big.bin's 300000 bytes, so the writes
  // fail inside big.bin.
  std::atomic<long long> left{100000};
};

// A disk that fills up ends the extraction; the half-written file goes.
TEST_F(ExtractPackage, WriteFailureAbortsAndRemovesThePartialFile) {
  writeBytes(tmp / "big.zip", buildZip({{.name = "small.txt", .data = "s"},
                                        {.name = "big.bin", .data = std::string(300000, 'b'), .deflate = true},
                                        {.name = "after.txt", .data = "a"}}));
  TFullDisk fullDisk;
  EXPECT_FALSE(extract(tmp / "big.zip", fullDisk));
  EXPECT_EQ(failures, (TFailureList{{"big.bin", TExtractFailure::WriteFailed}}));
  // small.txt stays, big.bin is removed half-written, and after.txt is never written.
  EXPECT_EQ(readTree(out), (std::map<std::string, std::string>{{"small.txt", "s"}}));
}

// Whatever way an entry ends, its file is whole or gone: here the caller's
// progress handler throws half way through a large entry.
TEST_F(ExtractPackage, ThrowingProgressHandlerLeavesNoPartialFile) {
  // A fixed seed, so the data and the point of failure are the same on every run.
  std::mt19937 random(7);
  std::string large(3000000, '\0');
  // Values 0 to 63 spread at random leave deflate little to remove, so progress passes 25 percent
  // while large.bin is still being written.
  for (char& c : large) c = static_cast<char>(random() % 64);  // compresses to most of its size
  writeBytes(tmp / "large.zip", buildZip({{.name = "large.bin", .data = large, .deflate = true},
                                          {.name = "other.bin", .data = large.substr(1000), .deflate = true}}));
  for (const unsigned count : {1u, 2u}) {
    SCOPED_TRACE(count);
    threads = count;
    fs::remove_all(out);
    // The first report of 25 percent or more throws out of the caller's handler.
    onProgress = [](int percent) {
      if (percent >= 25) throw std::runtime_error("handler failed");
    };
    EXPECT_FALSE(extract(tmp / "large.zip"));
    // An exception from the handler is reported as one package-level Interrupted failure.
    EXPECT_EQ(failures, (TFailureList{{"", TExtractFailure::Interrupted}}));
    onProgress = nullptr;
    const auto written = readTree(out);
    EXPECT_FALSE(written.count("large.bin"));
    // On two threads other.bin may have finished first; if it is there it must be whole.
    if (written.count("other.bin")) {
      EXPECT_EQ(written.at("other.bin"), digest({{"o", large.substr(1000)}})["o"]);
    }
  }
}

// Links another program planted in the destination are replaced by real
// folders and files; nothing is written where they pointed.
TEST_F(ExtractPackage, LinksInTheDestinationAreNotFollowed) {
  writeBytes(tmp / "links.zip", buildZip({{.name = "linked/evil.txt", .data = "package"},
                                          {.name = "linked/sub/deep.txt", .data = "deep"},
                                          {.name = "top.txt", .data = "new top"},
                                          {.name = "hard.txt", .data = "new hard"}}));
  const fs::path outside = tmp / "outside";
  for (const unsigned count : {1u, 2u}) {
    SCOPED_TRACE(count);
    threads = count;
    fs::remove_all(out);
    fs::remove_all(outside);
    writeBytes(outside / "victim.txt", "precious");
    writeBytes(outside / "hard-victim.txt", "precious too");
    fs::create_directories(out);
    // A folder link, a file link and a hard link planted in the destination, all leading to files
    // outside it.
    fs::create_directory_symlink(outside, out / "linked");
    fs::create_symlink(outside / "victim.txt", out / "top.txt");
    fs::create_hard_link(outside / "hard-victim.txt", out / "hard.txt");
    EXPECT_TRUE(extract(tmp / "links.zip"));
    // The files outside keep their content: even the hard-linked one was replaced, not written
    // through.
    EXPECT_EQ(readTree(outside), (std::map<std::string, std::string>{{"hard-victim.txt", "precious too"},
                                                                      {"victim.txt", "precious"}}));
    EXPECT_FALSE(fs::is_symlink(out / "linked"));
    EXPECT_FALSE(fs::is_symlink(out / "top.txt"));
    EXPECT_EQ(readTree(out), (std::map<std::string, std::string>{{"hard.txt", "new hard"},
                                                                  {"linked/evil.txt", "package"},
                                                                  {"linked/sub/deep.txt", "deep"},
                                                                  {"top.txt", "new top"}}));
  }
}

TEST_F(ExtractPackage, DestinationThatIsALinkBecomesARealFolder) {
  const fs::path outside = tmp / "outside";
  fs::create_directories(outside);
  // The destination itself is a link to an outside folder.
  fs::create_directory_symlink(outside, out);
  writeBytes(tmp / "one.zip", buildZip({{.name = "a.txt", .data = "a"}}));
  EXPECT_TRUE(extract(tmp / "one.zip"));
  // The link is replaced by a real folder, and nothing lands in the folder it pointed to.
  EXPECT_TRUE(fs::is_empty(outside));
  EXPECT_FALSE(fs::is_symlink(out));
  EXPECT_EQ(readTree(out), (std::map<std::string, std::string>{{"a.txt", "a"}}));
}

// Entries whose outcome hangs on their order (one name twice, a file where a
// folder is needed) come out as they do on one thread: the later entry wins,
// or the later one cannot be written and the package fails.
TEST_F(ExtractPackage, EntriesForTheSameNameKeepTheirOrderOnSeveralThreads) {
  const struct {
    const char* what;
    std::vector<TEntrySpec> entries;
    std::map<std::string, std::string> tree;
    bool whole;
  } cases[] = {
      {"same name",
       {{.name = "a.txt", .data = "first"}, {.name = "b.txt", .data = "b"}, {.name = "a.txt", .data = "second"}},
       {{"a.txt", "second"}, {"b.txt", "b"}}, true},
      {"file where a folder goes", {{.name = "x", .data = "file"}, {.name = "x/inner.txt", .data = "inner"}},
       {{"x", "file"}}, false},
      {"folder where a file goes", {{.name = "y/inner.txt", .data = "inner"}, {.name = "y", .data = "file"}},
       {{"y/inner.txt", "inner"}}, false},
  };
  // Four workers and twenty rounds per case, so an ordering race has many chances to show.
  threads = 4;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (int round = 0; round < 20; ++round) {
      writeBytes(tmp / "clash.zip", buildZip(c.entries));
      fs::remove_all(out);
      EXPECT_EQ(extract(tmp / "clash.zip"), c.whole);
      EXPECT_EQ(readTree(out), c.tree);
    }
  }
}

TEST_F(ExtractPackage, EscapingNamesAreNeverWritten) {
  const std::string outside = (tmp / "evil.txt").string();
  // Parent steps with either separator, an absolute path outside, a root, a drive with and without
  // a separator, UNC shares in both forms, components of dots or ending in a space, and a stream
  // suffix.
  const std::string names[] = {"../evil.txt", "..\\evil.txt", "a/../../evil.txt", "a\\..\\..\\evil.txt",
                               outside, "\\evil.txt", "C:\\evil.txt", "C:evil.txt", "\\\\server\\share\\evil.txt",
                               "//server/share/evil.txt", "a/.../evil.txt", "a/.. /evil.txt", "../", "evil.txt:stream"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    fs::remove_all(out);
    writeBytes(tmp / "slip.zip", buildZip({{.name = name, .data = "evil"}}));
    EXPECT_FALSE(extract(tmp / "slip.zip"));
    // Every one is refused by name before anything is written.
    EXPECT_EQ(failures, (TFailureList{{name, TExtractFailure::RefusedName}}));
    EXPECT_FALSE(fs::exists(tmp / "evil.txt"));
    EXPECT_TRUE(readTree(out).empty());
    // Nothing may appear beside the temporary folder either, where a name climbing one level
    // higher would land.
    EXPECT_TRUE(readTree(tmp.path().parent_path() / "evil.txt").empty());
  }
}

TEST(SafeRelativePath, KeepsInnocentNamesAndRefusesEscapes) {
  // Valid names come back with backslash separators, with "." and empty components dropped and a
  // trailing separator removed; a refused name gives the empty string. Refused are ".."
  // components, components ending in a dot or a space, device names in any case or with an
  // extension or as a folder (con, Nul.txt, com1, lpt9), the characters ?, | and ", control
  // characters, absolute, UNC and drive paths, and names that leave nothing. console and com10 are
  // not device names and pass.
  const struct { const wchar_t* stored; const wchar_t* relative; } cases[] = {
      {L"a/b/c.txt", L"a\\b\\c.txt"}, {L"a\\b\\", L"a\\b"},       {L"./a//b", L"a\\b"},
      {L"a/..b/c.d", L"a\\..b\\c.d"}, {L"..", L""},               {L"a/../b", L""},
      {L"a/c..", L""},                {L"a /b", L""},             {L"a/b. /c", L""},
      {L"con", L""},                  {L"a/Nul.txt", L""},        {L"com1/x", L""},
      {L"lpt9.log", L""},             {L"console/x", L"console\\x"}, {L"com10", L"com10"},
      {L"a?b", L""},                  {L"a|b", L""},              {L"a\"b", L""},
      {L"/etc/passwd", L""},           {L"\\\\srv\\s\\x", L""},    {L"D:/x", L""},
      {L"x\x01y", L""},                {L"", L""},                 {L"./", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(safeRelativePath(c.stored), c.relative) << wideToUtf8(c.stored);
}

}  // namespace
}  // namespace ws
