#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>

#include "ZipFixtures.h"
#include "common/TextHelpers.h"
#include "fakes/FakeMessageDispatcher.h"
#include "package/PackageExtract.h"
#include "package/PosixFileSystem.h"

namespace ws {
namespace {

using namespace ws::testing;

const std::wstring kPassword = L"415263";

std::wstring wide(const fs::path& p) { return utf8ToWide(p.string()); }

// Archives made once by the real tools from the sample tree.
class ToolArchives {
public:
  static ToolArchives& get() {
    static ToolArchives archives;
    return archives;
  }
  fs::path operator[](const std::string& name) const { return dir_ / (name + ".zip"); }
  const std::map<std::string, std::string> source = sampleTree();
  const std::map<std::string, std::string> tree = digest(source);

private:
  ToolArchives() {
    const fs::path src = dir_ / "src";
    writeTree(src, source);
    const std::string cd = "cd '" + src.string() + "' && ";
    const std::string files = "top.txt empty.txt docs/readme.txt docs/deep/inner/noise.bin";
    const auto out = [&](const std::string& name) { return "'" + (*this)[name].string() + "'"; };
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
    };
    for (const auto& command : commands)
      if (!run(command)) throw std::runtime_error("fixture failed: " + command);
  }
  TTempDir dir_;
};

class ExtractPackage : public ::testing::Test {
protected:
  bool extract(const fs::path& archive, const std::wstring& password = kPassword) {
    percents.clear();
    return extractPackage(wide(archive), wide(out), password, [this](void*, int p) { percents.push_back(p); },
                          TExtractServices{files, messages});
  }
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
};

TEST_F(ExtractPackage, RecreatesTheTreeFromEveryKindOfArchive) {
  for (const char* kind : {"zip-p", "zip-p-stream", "plain", "zip64", "7z-zipcrypto", "7z-aes128", "7z-aes192",
                           "7z-aes256", "7z-aes256-stored"}) {
    SCOPED_TRACE(kind);
    fs::remove_all(out);
    messages.calls = 0;
    EXPECT_TRUE(extract(ToolArchives::get()[kind]));
    EXPECT_EQ(readTree(out), ToolArchives::get().tree);
    expectProgressEndsAt100();
    EXPECT_GT(messages.calls, 5);
  }
}

TEST_F(ExtractPackage, ReplacesExistingFiles) {
  writeBytes(out / "top.txt", "an older, longer version of the file");
  writeBytes(out / "docs/readme.txt", "old");
  EXPECT_TRUE(extract(ToolArchives::get()["zip-p"]));
  EXPECT_EQ(readTree(out), ToolArchives::get().tree);
}

TEST_F(ExtractPackage, UnencryptedArchiveIgnoresThePassword) {
  for (const std::wstring password : {L"", L"whatever"}) {
    fs::remove_all(out);
    EXPECT_TRUE(extract(ToolArchives::get()["plain"], password));
    EXPECT_EQ(readTree(out), ToolArchives::get().tree);
  }
}

TEST_F(ExtractPackage, WrongPasswordWritesNoFile) {
  for (const char* kind : {"zip-p-files", "zip-p-stream-files", "7z-zipcrypto", "7z-aes256"}) {
    SCOPED_TRACE(kind);
    fs::remove_all(out);
    EXPECT_FALSE(extract(ToolArchives::get()[kind], L"wrong"));
    EXPECT_TRUE(readTree(out).empty());
  }
}

TEST_F(ExtractPackage, MissingTruncatedOrForeignArchiveGivesFalse) {
  const std::string whole = readBytes(ToolArchives::get()["zip-p"]);
  writeBytes(tmp / "half.zip", whole.substr(0, whole.size() / 2));
  writeBytes(tmp / "text.zip", "this is not an archive");
  writeBytes(tmp / "none.zip", buildZip({}));
  for (const char* name : {"missing.zip", "half.zip", "text.zip", "none.zip"}) {
    EXPECT_FALSE(extract(tmp / name)) << name;
  }
  EXPECT_FALSE(extract(tmp.path())) << "a folder";
}

TEST_F(ExtractPackage, FolderOnlyArchiveGivesTrue) {
  writeBytes(tmp / "folders.zip", buildZip({{.name = "a/"}, {.name = "a/b/"}}));
  EXPECT_TRUE(extract(tmp / "folders.zip"));
  EXPECT_TRUE(fs::is_directory(out / "a/b"));
  expectProgressEndsAt100();
}

TEST_F(ExtractPackage, ChecksumMismatchDeletesTheFileAndGoesOn) {
  writeBytes(tmp / "crc.zip", buildZip({{.name = "bad.txt", .data = "payload", .crc = 1234},
                                        {.name = "good.txt", .data = "fine", .deflate = true}}));
  EXPECT_TRUE(extract(tmp / "crc.zip"));
  EXPECT_EQ(readTree(out), (std::map<std::string, std::string>{{"good.txt", "fine"}}));
  expectProgressEndsAt100();
  EXPECT_LT(percents.front(), 100);
}

TEST_F(ExtractPackage, ChecksumMismatchAloneGivesFalse) {
  writeBytes(tmp / "crc.zip", buildZip({{.name = "bad.txt", .data = "payload", .crc = 1234}}));
  EXPECT_FALSE(extract(tmp / "crc.zip"));
  EXPECT_TRUE(readTree(out).empty());
}

TEST_F(ExtractPackage, TamperedAesAuthenticationCodeDeletesTheFile) {
  std::string archive = readBytes(ToolArchives::get()["7z-aes-one"]);
  const std::size_t end = archive.size() - 22;
  const std::size_t dirOffset = static_cast<std::uint8_t>(archive[end + 16]) | (static_cast<std::uint8_t>(archive[end + 17]) << 8) |
                                (static_cast<std::uint8_t>(archive[end + 18]) << 16);
  archive[dirOffset - 1] ^= 0x01;  // last byte of the entry's 10-byte code
  writeBytes(tmp / "tampered.zip", archive);
  EXPECT_FALSE(extract(tmp / "tampered.zip"));
  EXPECT_TRUE(readTree(out).empty());
}

TEST_F(ExtractPackage, DamagedEntryAbortsButKeepsWhatCameOutBefore) {
  const std::string text(10000, 'd');
  writeBytes(tmp / "damaged.zip",
             buildZip({{.name = "first.txt", .data = "one"},
                       {.name = "second.txt", .data = text, .deflate = true, .stored = std::string(40, '\xFF')},
                       {.name = "third.txt", .data = "three"}}));
  EXPECT_FALSE(extract(tmp / "damaged.zip"));
  EXPECT_EQ(readTree(out), (std::map<std::string, std::string>{{"first.txt", "one"}}));
}

TEST_F(ExtractPackage, DataLongerThanDeclaredStopsAtTheDeclaredSize) {
  writeBytes(tmp / "bomb.zip", buildZip({{.name = "bomb.bin", .data = std::string(1 << 20, '\0'), .deflate = true,
                                          .declaredSize = 1000}}));
  EXPECT_FALSE(extract(tmp / "bomb.zip"));
  EXPECT_FALSE(fs::exists(out / "bomb.bin"));
}

TEST_F(ExtractPackage, UnwritableTargetIsSkippedAndTheRestComesOut) {
  fs::create_directories(out / "docs/readme.txt");  // a folder where the file goes
  EXPECT_TRUE(extract(ToolArchives::get()["zip-p"]));
  auto expected = ToolArchives::get().tree;
  expected.erase("docs/readme.txt");
  EXPECT_EQ(readTree(out), expected);
  expectProgressEndsAt100();
}

TEST_F(ExtractPackage, AppliesTheStoredReadOnlyAttribute) {
  writeBytes(tmp / "ro.zip", buildZip({{.name = "ro.txt", .data = "r", .attributes = 0x01},
                                       {.name = "rw.txt", .data = "w", .attributes = 0x20}}));
  EXPECT_TRUE(extract(tmp / "ro.zip"));
  struct stat ro {}, rw {};
  ASSERT_EQ(::stat((out / "ro.txt").c_str(), &ro), 0);
  ASSERT_EQ(::stat((out / "rw.txt").c_str(), &rw), 0);
  EXPECT_EQ(ro.st_mode & 0222, 0u);
  EXPECT_NE(rw.st_mode & 0200, 0u);
}

// A disk that fills up ends the extraction; the half-written file goes.
TEST_F(ExtractPackage, WriteFailureAbortsAndRemovesThePartialFile) {
  class TFullDisk final : public IPackageFileSystem {
  public:
    std::unique_ptr<IArchiveFile> openArchive(const std::wstring& p) override { return real.openArchive(p); }
    bool createFolders(const std::wstring& p) override { return real.createFolders(p); }
    std::unique_ptr<IOutputFile> createFile(const std::wstring& p) override {
      class TFailing final : public IOutputFile {
      public:
        explicit TFailing(std::unique_ptr<IOutputFile> f) : f_(std::move(f)) {}
        bool write(const std::uint8_t* d, std::size_t n) override { return (left_ -= n) > 0 && f_->write(d, n); }
        bool close() override { return f_->close(); }
        std::unique_ptr<IOutputFile> f_;
        long long left_ = 100000;
      };
      auto f = real.createFile(p);
      return f ? std::make_unique<TFailing>(std::move(f)) : nullptr;
    }
    bool deleteFile(const std::wstring& p) override { return real.deleteFile(p); }
    bool setAttributes(const std::wstring& p, std::uint32_t a) override { return real.setAttributes(p, a); }
    TPosixPackageFileSystem real;
  } fullDisk;
  writeBytes(tmp / "big.zip", buildZip({{.name = "small.txt", .data = "s"},
                                        {.name = "big.bin", .data = std::string(300000, 'b'), .deflate = true},
                                        {.name = "after.txt", .data = "a"}}));
  EXPECT_FALSE(extractPackage(wide(tmp / "big.zip"), wide(out), kPassword, nullptr, TExtractServices{fullDisk, messages}));
  EXPECT_EQ(readTree(out), (std::map<std::string, std::string>{{"small.txt", "s"}}));
}

TEST_F(ExtractPackage, EscapingNamesAreNeverWritten) {
  const std::string outside = (tmp / "evil.txt").string();
  const std::string names[] = {"../evil.txt", "..\\evil.txt", "a/../../evil.txt", "a\\..\\..\\evil.txt",
                               outside, "\\evil.txt", "C:\\evil.txt", "C:evil.txt", "\\\\server\\share\\evil.txt",
                               "//server/share/evil.txt", "a/.../evil.txt", "a/.. /evil.txt", "../", "evil.txt:stream"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    fs::remove_all(out);
    writeBytes(tmp / "slip.zip", buildZip({{.name = name, .data = "evil"}}));
    EXPECT_FALSE(extract(tmp / "slip.zip"));
    EXPECT_FALSE(fs::exists(tmp / "evil.txt"));
    EXPECT_TRUE(readTree(out).empty());
    EXPECT_TRUE(readTree(tmp.path().parent_path() / "evil.txt").empty());
  }
}

TEST(SafeRelativePath, KeepsInnocentNamesAndRefusesEscapes) {
  const struct { const wchar_t* stored; const wchar_t* relative; } cases[] = {
      {L"a/b/c.txt", L"a\\b\\c.txt"}, {L"a\\b\\", L"a\\b"},       {L"./a//b", L"a\\b"},
      {L"a/..b/c..", L"a\\..b\\c.."}, {L"..", L""},               {L"a/../b", L""},
      {L"/etc/passwd", L""},           {L"\\\\srv\\s\\x", L""},    {L"D:/x", L""},
      {L"x\x01y", L""},                {L"", L""},                 {L"./", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(safeRelativePath(c.stored), c.relative) << wideToUtf8(c.stored);
}

}  // namespace
}  // namespace ws
