/*
 * Exercises the registry helpers for uninstall entries, URL protocols, file associations and
 * run-at-startup entries against a FakeRegistry. Failures reach the user through FakeMessageBoxes,
 * and shell change notifications are recorded by a FakeShell. Each test calls a helper, then reads
 * the fake back to check value names, data, types and key layout. The tests also check which
 * failures become message boxes, which throw EAppError and which pass silently. Two tests wrap the
 * registry in small IRegistry decorators, one to strip write access and one to count value writes.
 */
#include <gtest/gtest.h>

#include "common/AppError.h"
#include "fakes/FakeFileSystem.h"
#include "fakes/FakeMessageBoxes.h"
#include "fakes/FakeRegistry.h"
#include "fakes/FakeShell.h"
#include "system/RegistryRecords.h"

namespace ws {
namespace {

// Full path of the uninstall key written for the name "demo". Tests read values back through this
// literal rather than rebuilding it.
constexpr wchar_t kEntry[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\demo";

class RegistryRecords : public ::testing::Test {
protected:
  fakes::FakeRegistry reg;
  fakes::FakeMessageBoxes boxes;
  fakes::FakeFileSystem files;
  // Built from files, which is declared above it and so already constructed. Moving this member
  // above files would hand the shell an unconstructed file system.
  fakes::FakeShell shell{files};

  // Opens the key read-only and lists its value names. A failed open leaves the list empty, so a
  // missing key compares equal to an empty expectation. The expected lists are alphabetical, so
  // the comparison relies on the fake enumerating in that order.
  std::vector<std::wstring> valueNames(HKeyRoot root, const std::wstring& path) {
    std::unique_ptr<IRegistryKey> key;
    std::vector<std::wstring> names;
    if (reg.openKey(root, path, kKeyRead, key) == kErrorSuccess) key->enumValueNames(names);
    return names;
  }
  int associationNotifications() const {
    int n = 0;
    // The bool adds 0 or 1, so only association-changed events are counted and any other
    // notification is ignored.
    for (const auto& s : shell.notifications) n += s.eventId == kShcneAssocChanged;
    return n;
  }
};

TEST_F(RegistryRecords, UninstallEntryValues) {
  struct Case {
    const wchar_t* version;
    const wchar_t* publisher;
    std::vector<std::wstring> names;
  };
  // An empty version drops DisplayVersion and an empty publisher drops Publisher, while a
  // publisher of a single space is still written.
  const Case cases[] = {
      {L"2.1.0", L" ",
       {L"DisplayIcon", L"DisplayName", L"DisplayVersion", L"ExePath", L"Publisher", L"UninstallString"}},
      {L"", L" ", {L"DisplayIcon", L"DisplayName", L"ExePath", L"Publisher", L"UninstallString"}},
      {L"2.1.0", L"", {L"DisplayIcon", L"DisplayName", L"DisplayVersion", L"ExePath", L"UninstallString"}},
  };
  for (const auto& c : cases) {
    // A fresh registry per case keeps values from an earlier case out of this case's name list.
    fakes::FakeRegistry fresh;
    writeUninstallEntry(fresh, boxes, L"demo", L"Demo App", L"C:\\Program Files\\Demo\\demo.exe",
                        L"C:\\Program Files\\Demo", c.version, c.publisher);
    // Copied into the fixture's reg so that valueNames and the raw checks after the loop read it.
    // After the loop it holds the last case's entry.
    reg = fresh;
    EXPECT_EQ(valueNames(HKeyRoot::LocalMachine, kEntry), c.names) << c.version << "|" << c.publisher;
    EXPECT_EQ(reg.stringValue(HKeyRoot::LocalMachine, kEntry, L"DisplayName"), L"Demo App");
    // DisplayIcon and ExePath are stored quoted. UninstallString is unquoted and built as the
    // install folder plus unin.exe.
    EXPECT_EQ(reg.stringValue(HKeyRoot::LocalMachine, kEntry, L"DisplayIcon"), L"\"C:\\Program Files\\Demo\\demo.exe\"");
    EXPECT_EQ(reg.stringValue(HKeyRoot::LocalMachine, kEntry, L"ExePath"), L"\"C:\\Program Files\\Demo\\demo.exe\"");
    EXPECT_EQ(reg.stringValue(HKeyRoot::LocalMachine, kEntry, L"UninstallString"), L"C:\\Program Files\\Demo\\unin.exe");
    EXPECT_EQ(reg.stringValue(HKeyRoot::LocalMachine, kEntry, L"Publisher"), c.publisher);
  }
  EXPECT_TRUE(boxes.shown.empty());
  // Stored as REG_SZ with the terminating NUL, in the 32-bit view of a 64-bit system.
  const auto raw = reg.value(HKeyRoot::LocalMachine, kEntry, L"DisplayName");
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->type, TRegType::Sz);
  // "Demo App" is 8 wide characters plus the NUL, at 2 bytes each: 2 * (8 + 1) = 18 bytes.
  EXPECT_EQ(raw->data.size(), 2u * (8 + 1));
  EXPECT_FALSE(reg.keyExists(HKeyRoot::LocalMachine, kEntry, kKeyWow64_64Key));
}

TEST_F(RegistryRecords, UninstallEntryShowsEveryFailingCode) {
  // Removing the set-value right on the base key makes creating the entry fail, so every later
  // write has no key to use.
  reg.denyAccess(HKeyRoot::LocalMachine, kUninstallKeyBase, kKeySetValue);
  writeUninstallEntry(reg, boxes, L"demo", L"Demo", L"C:\\D\\d.exe", L"C:\\D", L"", L" ");
  // The create fails with 5; each of the five writes then meets no key.
  EXPECT_EQ(boxes.texts(), (std::vector<std::wstring>{L"5", L"6", L"6", L"6", L"6", L"6"}));
  ASSERT_FALSE(boxes.shown.empty());
  // Failures are shown as application-owned information boxes, one per failing step, in call
  // order.
  EXPECT_TRUE(boxes.shown[0].appOwned);
  EXPECT_EQ(boxes.shown[0].style, kMbIconInformation);
}

TEST_F(RegistryRecords, ReadInstalledIconAndVersion) {
  // With no entry the icon path is empty, yet the lookup creates the key, as the next line checks.
  EXPECT_EQ(readInstalledIconPath(reg, L"demo"), L"");
  EXPECT_TRUE(reg.keyExists(HKeyRoot::LocalMachine, kEntry));  // the read leaves an empty key behind
  reg.setString(HKeyRoot::LocalMachine, kEntry, L"DisplayIcon", L"\"D:\\Apps\\X\\x.exe\"");
  reg.setString(HKeyRoot::LocalMachine, kEntry, L"DisplayVersion", L"\"1.0\"");
  // The surrounding quotes are stripped from DisplayIcon.
  EXPECT_EQ(readInstalledIconPath(reg, L"demo"), L"D:\\Apps\\X\\x.exe");
  // The version comes back exactly as stored, quotes included, unlike the icon path.
  EXPECT_EQ(readInstalledVersion(reg, L"demo"), L"\"1.0\"");
  reg.setValue(HKeyRoot::LocalMachine, kEntry, L"DisplayVersion", TRegType::Dword, regDwordData(1));
  // A DWORD where a string is expected throws rather than yielding an empty version.
  EXPECT_THROW(readInstalledVersion(reg, L"demo"), EAppError);
}

// The nested subkeys a\deep and b must go together with the entry, while the sibling "other" under
// the same base stays.
TEST_F(RegistryRecords, DeleteUninstallEntryRemovesTheWholeTree) {
  reg.setString(HKeyRoot::LocalMachine, kEntry, L"DisplayName", L"x");
  reg.setString(HKeyRoot::LocalMachine, std::wstring(kEntry) + L"\\a\\deep", L"v", L"x");
  reg.setString(HKeyRoot::LocalMachine, std::wstring(kEntry) + L"\\b", L"v", L"x");
  reg.setString(HKeyRoot::LocalMachine, std::wstring(kUninstallKeyBase) + L"\\other", L"v", L"x");
  deleteUninstallEntry(reg, L"demo");
  EXPECT_FALSE(reg.keyExists(HKeyRoot::LocalMachine, kEntry));
  EXPECT_TRUE(reg.keyExists(HKeyRoot::LocalMachine, std::wstring(kUninstallKeyBase) + L"\\other"));
  deleteUninstallEntry(reg, L"demo");  // again: nothing there, nothing reported
  // A name that was never written is just as silent as a second delete.
  deleteUninstallEntry(reg, L"never");
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(RegistryRecords, UrlProtocolNotifiesOnlyWhenTheCommandChanges) {
  registerUrlProtocol(reg, shell, L"demoapp", L"URL:Demo Protocol", L"C:\\Demo\\demo.exe");
  // The second identical call must not raise a second association notification.
  registerUrlProtocol(reg, shell, L"demoapp", L"URL:Demo Protocol", L"C:\\Demo\\demo.exe");
  EXPECT_EQ(reg.stringValue(HKeyRoot::ClassesRoot, L"demoapp", L""), L"URL:Demo Protocol");
  // The "URL Protocol" value holds the program path.
  EXPECT_EQ(reg.stringValue(HKeyRoot::ClassesRoot, L"demoapp", L"URL Protocol"), L"C:\\Demo\\demo.exe");
  EXPECT_EQ(reg.stringValue(HKeyRoot::ClassesRoot, L"demoapp\\shell\\open\\command", L""),
            L"\"C:\\Demo\\demo.exe\" \"%1\"");
  EXPECT_EQ(associationNotifications(), 1);
  // Across both identical calls only one broadcast is recorded.
  EXPECT_EQ(shell.broadcasts, (std::vector<std::wstring>{L"Environment/100"}));
  // A different program path changes the open command, which raises a second notification.
  registerUrlProtocol(reg, shell, L"demoapp", L"URL:Demo Protocol", L"C:\\Other\\demo.exe");
  EXPECT_EQ(associationNotifications(), 2);
}

TEST_F(RegistryRecords, UrlProtocolWriteFailureRaises) {
  reg.setString(HKeyRoot::ClassesRoot, L"demoapp", L"", L"old");
  // Denying all access under demoapp\shell makes the command key unreachable. Because this call is
  // not wrapped in a try, it must not throw.
  reg.denyAccess(HKeyRoot::ClassesRoot, L"demoapp\\shell", kKeyAllAccess);
  // The command key cannot be opened: the class values are written, nothing is announced.
  registerUrlProtocol(reg, shell, L"demoapp", L"URL:Demo", L"C:\\d.exe");
  EXPECT_EQ(reg.stringValue(HKeyRoot::ClassesRoot, L"demoapp", L""), L"URL:Demo");
  EXPECT_TRUE(shell.notifications.empty());

  // Decorator that clears kKeySetValue from every createKey request, so values cannot be written
  // to any created key. openKey passes through unchanged.
  class ReadOnlyKeys final : public IRegistry {
  public:
    explicit ReadOnlyKeys(IRegistry& inner) : inner_(inner) {}
    long createKey(HKeyRoot root, const std::wstring& path, std::uint32_t access,
                   std::unique_ptr<IRegistryKey>& key, bool* created) override {
      return inner_.createKey(root, path, access & ~kKeySetValue, key, created);
    }
    long openKey(HKeyRoot root, const std::wstring& path, std::uint32_t access,
                 std::unique_ptr<IRegistryKey>& key) override {
      return inner_.openKey(root, path, access, key);
    }

  private:
    IRegistry& inner_;
  } readOnly(reg);
  try {
    registerUrlProtocol(readOnly, shell, L"other", L"URL:Other", L"C:\\d.exe");
    FAIL() << "no error";
  } catch (const EAppError& e) {
    // The empty quotes are the default value's name: the first write attempted, the class's
    // default value, is the one that throws.
    EXPECT_EQ(e.message(), L"Failed to set data for ''");
  }
}

TEST_F(RegistryRecords, FileAssociation) {
  constexpr wchar_t kChoice[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.dmo\\UserChoice";
  registerFileAssociation(reg, shell, L".dmo", L"dmoFile", L"dmoFile", L"C:\\Demo\\demo.exe", L"");
  EXPECT_EQ(reg.stringValue(HKeyRoot::ClassesRoot, L".dmo", L""), L"dmoFile");
  EXPECT_EQ(reg.stringValue(HKeyRoot::ClassesRoot, L"dmoFile", L""), L"dmoFile");
  EXPECT_EQ(reg.stringValue(HKeyRoot::ClassesRoot, L"dmoFile\\shell\\open\\command", L""),
            L"\"C:\\Demo\\demo.exe\" \"%1\"");
  // The extension is also mapped under the current user's Classes key.
  EXPECT_EQ(reg.stringValue(HKeyRoot::CurrentUser, L"SOFTWARE\\Classes\\.dmo", L""), L"dmoFile");
  // The UserChoice Progid names the class, which is what makes the later identical call quiet.
  EXPECT_EQ(reg.stringValue(HKeyRoot::CurrentUser, kChoice, L"Progid"), L"dmoFile");
  EXPECT_EQ(associationNotifications(), 1);

  // UserChoice already names the class: nothing more to announce.
  registerFileAssociation(reg, shell, L".dmo", L"dmoFile", L"dmoFile", L"C:\\Demo\\demo.exe", L"-open");
  EXPECT_EQ(reg.stringValue(HKeyRoot::ClassesRoot, L"dmoFile\\shell\\open\\command", L""),
            L"\"C:\\Demo\\demo.exe\" -open \"%1\"");
  EXPECT_EQ(associationNotifications(), 1);
}

TEST_F(RegistryRecords, FileAssociationWithUserChoiceDeniedStaysQuiet) {
  constexpr wchar_t kExts[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.dmo";
  // Only the UserChoice subkey is denied. Its parent FileExts key for .dmo stays writable.
  reg.denyAccess(HKeyRoot::CurrentUser, std::wstring(kExts) + L"\\UserChoice");
  EXPECT_NO_THROW(registerFileAssociation(reg, shell, L".dmo", L"dmoFile", L"dmoFile", L"C:\\d.exe", L""));
  EXPECT_FALSE(reg.value(HKeyRoot::CurrentUser, std::wstring(kExts) + L"\\UserChoice", L"Progid"));
  // No Progid is written to the parent key in place of UserChoice.
  EXPECT_FALSE(reg.value(HKeyRoot::CurrentUser, kExts, L"Progid"));
  // With UserChoice unwritable, no shell notification of any kind is sent, and the call still does
  // not throw.
  EXPECT_TRUE(shell.notifications.empty());
}

TEST_F(RegistryRecords, RunAtStartup) {
  // Decorator that wraps every key returned by a successful createKey so that each setValue bumps
  // writes. Keys from openKey are not wrapped and so not counted.
  class CountingWrites final : public IRegistry {
  public:
    explicit CountingWrites(fakes::FakeRegistry& inner) : inner_(inner) {}
    long createKey(HKeyRoot root, const std::wstring& path, std::uint32_t access,
                   std::unique_ptr<IRegistryKey>& key, bool* created) override {
      const long rc = inner_.createKey(root, path, access, key, created);
      // The inner key is moved into the wrapper only on success. On failure the out-parameter is
      // left as the inner registry set it.
      if (rc == kErrorSuccess) key = std::make_unique<Key>(std::move(key), writes);
      return rc;
    }
    long openKey(HKeyRoot root, const std::wstring& path, std::uint32_t access,
                 std::unique_ptr<IRegistryKey>& key) override {
      return inner_.openKey(root, path, access, key);
    }
    // Shared by reference with every wrapped Key, so those keys must not outlive this object.
    int writes = 0;

  private:
    class Key final : public IRegistryKey {
    public:
      Key(std::unique_ptr<IRegistryKey> inner, int& writes) : inner_(std::move(inner)), writes_(writes) {}
      long queryValue(const std::wstring& n, TRegValue& v) override { return inner_->queryValue(n, v); }
      long setValue(const std::wstring& n, TRegType t, const std::vector<std::uint8_t>& d) override {
        // Counted before the call, so a failing write still counts as one.
        ++writes_;
        return inner_->setValue(n, t, d);
      }
      long deleteValue(const std::wstring& n) override { return inner_->deleteValue(n); }
      long enumSubKeys(std::vector<std::wstring>& n) override { return inner_->enumSubKeys(n); }
      long enumValueNames(std::vector<std::wstring>& n) override { return inner_->enumValueNames(n); }
      long deleteSubKey(const std::wstring& n) override { return inner_->deleteSubKey(n); }

    private:
      std::unique_ptr<IRegistryKey> inner_;
      int& writes_;
    };
    fakes::FakeRegistry& inner_;
  } counting(reg);

  setRunAtStartup(counting, L"demo", true, L"C:\\Demo\\demo.exe");
  setRunAtStartup(counting, L"demo", true, L"C:\\Demo\\demo.exe");
  // Across the two identical enable calls, only one setValue reaches a key obtained through
  // createKey.
  EXPECT_EQ(counting.writes, 1);
  // The Run value is the quoted program path.
  EXPECT_EQ(reg.stringValue(HKeyRoot::CurrentUser, kRunKey, L"demo"), L"\"C:\\Demo\\demo.exe\"");
  setRunAtStartup(counting, L"demo", false, L"C:\\Demo\\demo.exe");
  EXPECT_FALSE(reg.value(HKeyRoot::CurrentUser, kRunKey, L"demo"));
  // Disabling when there is no value to remove does not throw.
  EXPECT_NO_THROW(setRunAtStartup(counting, L"demo", false, L"C:\\Demo\\demo.exe"));
  reg.denyAccess(HKeyRoot::CurrentUser, kRunKey);
  // With the Run key denied, enabling fails silently. The fake is passed directly here, so nothing
  // is counted.
  EXPECT_NO_THROW(setRunAtStartup(reg, L"demo", true, L"C:\\Demo\\demo.exe"));
}

}  // namespace
}  // namespace ws
