// The product's resources in the stub's list: version texts, the icon and the
// files, replaced so that stamping again gives the same list.
#include <gtest/gtest.h>

#include "FakeProgram.h"
#include "setup-pack/ProductResources.h"
#include "setup-pack/VersionInfo.h"

namespace ws::pack {
namespace {

// Returns the first resource whose type is the given number, or null when no resource has that
// type.
const TResource* findType(const std::vector<TResource>& resources, std::uint16_t type) {
  for (const auto& r : resources) {
    if (r.type == TResId::ofId(type)) return &r;
  }
  return nullptr;
}

TEST(VersionInfo, VersionTextsBecomeFixedNumbers) {
  struct Case { const wchar_t* text; const wchar_t* numbers; };
  const Case cases[] = {
      {L"2.0.1.4", L"2.0.1.4"}, {L"3.1", L"3.1.0.0"}, {L"1.2.3 beta", L"1.2.3.0"},
      {L"70000.1.2.3", L"65535.1.2.3"}, {L"", L"0.0.0.0"},
  };
  for (const auto& c : cases) {
    TVersionInfo info = TVersionInfo::forProgram();
    info.setVersion(c.text);
    EXPECT_EQ(info.versionText(), c.numbers) << c.text;
  }
}

TEST(VersionInfo, ReadsBackWhatItBuilds) {
  TVersionInfo info = TVersionInfo::forProgram();
  info.setVersion(L"2.0.1.4");
  info.setString(L"CompanyName", L"Velmora 软件");
  info.setString(L"Comments", L"");
  // Built in language 2052 and parsed again, the fixed numbers and strings, including a Chinese
  // one and an empty one, must come back equal. Three stray bytes must parse to nothing.
  const auto back = parseVersionInfo(buildVersionInfo(info, 2052));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->fixed, info.fixed);
  EXPECT_EQ(back->strings, info.strings);
  EXPECT_FALSE(parseVersionInfo(TBytes{1, 2, 3}).has_value());
}

TEST(ProductResources, VersionTextsReplaceTheStubsAndKeepTheRest) {
  TVersionInfo stubInfo = TVersionInfo::forProgram();
  stubInfo.setString(L"CompanyName", L"Velmora");
  stubInfo.setString(L"ProductName", L"Sample");
  // This flag is set only in the stub, to show that putVersionInfo keeps the stub's fixed fields
  // other than the version.
  stubInfo.fixed[7] = 0x2;  // a flag the stub's build set
  TResource old;
  old.type = TResId::ofId(kTypeVersion);
  old.name = TResId::ofId(1);
  old.language = 1033;
  old.data = TBlob::ofBytes(buildVersionInfo(stubInfo, 1033));
  std::vector<TResource> resources{old};

  // The texts are the version, then the file description, then the product name, then a fourth
  // text not checked here. CompanyName is not among them, so it keeps the stub's value.
  putVersionInfo(resources, {L"3.1.0.7", L"Acme 安装程序", L"Acme", L"A viewer"});
  ASSERT_EQ(resources.size(), 1u) << "one version resource, the stub's language gone";
  // The stub's 1033 resource is replaced by one in kResourceLanguage, not joined by it.
  EXPECT_EQ(resources[0].language, kResourceLanguage);
  const auto info = parseVersionInfo(resources[0].data.load());
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->versionText(), L"3.1.0.7");
  EXPECT_EQ(info->fixed[7], 0x2u);
  EXPECT_EQ(*info->findString(L"CompanyName"), L"Velmora");
  EXPECT_EQ(*info->findString(L"ProductName"), L"Acme");
  EXPECT_EQ(*info->findString(L"FileDescription"), L"Acme 安装程序");

  const TBytes first = resources[0].data.load();
  putVersionInfo(resources, {L"3.1.0.7", L"Acme 安装程序", L"Acme", L"A viewer"});
  EXPECT_EQ(resources[0].data.load(), first) << "stamping again changes nothing";
}

// A 12-byte directory entry whose width and height are size, with four data bytes all equal to
// size, so each picture can be told apart by its bytes.
TIconImage iconImage(std::uint8_t size) {
  return {TBytes{size, size, 0, 0, 1, 0, 32, 0, 4, 0, 0, 0}, TBytes{size, size, size, size}};
}

TEST(ProductResources, TheIconReplacesTheFirstGroupAndItsPictures) {
  std::vector<TResource> resources;
  const auto add = [&](std::uint16_t type, TResId name, TBytes data) {
    TResource r;
    r.type = TResId::ofId(type);
    r.name = std::move(name);
    r.language = 1033;
    r.data = TBlob::ofBytes(std::move(data));
    resources.push_back(std::move(r));
  };
  // MAINICON with pictures 1 and 2; a second group with picture 5 stays.
  add(kTypeGroupIcon, TResId::ofName(L"MAINICON"), {0, 0, 1, 0, 2, 0, 16, 16, 0, 0, 1, 0, 32, 0, 4, 0, 0, 0, 1, 0,
                                                    32, 32, 0, 0, 1, 0, 32, 0, 4, 0, 0, 0, 2, 0});
  add(kTypeGroupIcon, TResId::ofId(7), {0, 0, 1, 0, 1, 0, 48, 48, 0, 0, 1, 0, 32, 0, 4, 0, 0, 0, 5, 0});
  add(kTypeIcon, TResId::ofId(1), {1});
  add(kTypeIcon, TResId::ofId(2), {2});
  add(kTypeIcon, TResId::ofId(5), {5});

  // Three pictures replace MAINICON's two and take ids 1, 2 and 3, while group 7 and its picture 5
  // stay, so the ids read back in the order 1, 2, 3, 5.
  putIcon(resources, {iconImage(16), iconImage(24), iconImage(32)});
  std::vector<std::uint16_t> pictures;
  for (const auto& r : resources) {
    if (r.type == TResId::ofId(kTypeIcon)) pictures.push_back(r.name.id);
  }
  EXPECT_EQ(pictures, (std::vector<std::uint16_t>{1, 2, 3, 5}));
  const TResource* group = findType(resources, kTypeGroupIcon);
  ASSERT_NE(group, nullptr);
  EXPECT_TRUE(group->name == TResId::ofName(L"MAINICON")) << "the group keeps its name";
  const TBytes directory = group->data.load();
  // A group directory is a 6-byte header plus 14 bytes per picture (the 12-byte entry and a 2-byte
  // id), so three pictures make 48 bytes. The count sits at offset 4, the first width at 6, and
  // the third id at 6 + 2*14 + 12 = 46.
  ASSERT_EQ(directory.size(), 6u + 3 * 14);
  EXPECT_EQ(get16(directory.data() + 4), 3u);
  EXPECT_EQ(directory[6], 16);
  EXPECT_EQ(get16(directory.data() + 6 + 2 * 14 + 12), 3u) << "the third picture's id";

  const auto before = resources.size();
  putIcon(resources, {iconImage(16), iconImage(24), iconImage(32)});
  EXPECT_EQ(resources.size(), before) << "stamping again replaces, it does not add";
}

TEST(ProductResources, FilesReplaceEveryLanguageOfTheirName) {
  std::vector<TResource> resources = {testing::fileResource(L"LOGO", "old"), testing::fileResource(L"Logo", "old-en", 1033),
                                      testing::fileResource(L"CONFIGFILE", "{}")};
  // The lower-case name matches both LOGO and Logo, so both languages go and one LOGO in 2052
  // takes their place, leaving CONFIGFILE as the second resource.
  putFileResource(resources, L"logo", TBlob::ofBytes({'n', 'e', 'w'}));
  ASSERT_EQ(resources.size(), 2u);
  const TResource* logo = findFileResource(resources, L"LOGO");
  ASSERT_NE(logo, nullptr);
  EXPECT_TRUE(logo->name == TResId::ofName(L"LOGO")) << "names are stored in upper case";
  EXPECT_EQ(logo->language, 2052);
  EXPECT_EQ(logo->data.load(), (TBytes{'n', 'e', 'w'}));
}

}  // namespace
}  // namespace ws::pack
