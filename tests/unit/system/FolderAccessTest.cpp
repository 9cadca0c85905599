/*
 * Tests parseAccessList, which reads an SDDL security descriptor string. It also tests
 * othersCanWrite and othersCanReplace, which judge from the parsed list whether anyone outside the
 * given account could write into the folder or replace it. Each case pairs a descriptor, as
 * Windows or Wine might report it, with the two expected answers. Strings that are cut short must
 * fail to parse.
 */
#include <gtest/gtest.h>

#include "common/TextHelpers.h"
#include "system/FolderAccess.h"

namespace ws {
namespace {

// kMe is the account passed to both checks, and is the owner in several cases. Its own grants and
// ownership are expected not to count as "others".
constexpr wchar_t kMe[] = L"S-1-5-21-1004336348-1177238915-682003330-1001";
constexpr wchar_t kInstaller[] = L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

// Access lists as Windows and Wine report them: who besides administrators,
// the system and the installing account could change the folder's programs
// (write), or swap the folder out from under a folder above (replace).
TEST(FolderAccess, WritersAndReplacers) {
  struct Case {
    const char* what;
    std::wstring sddl;
    bool write, replace;
  };
  // ti serves as owner, group and a full-access grantee in the Program Files case, which must
  // still give no to both questions.
  const std::wstring ti = kInstaller;
  const Case cases[] = {
      {"Program Files",
       L"O:" + ti + L"G:" + ti + L"D:PAI(A;;FA;;;" + ti + L")(A;CIIO;GA;;;" + ti +
           L")(A;;0x1301bf;;;SY)(A;OICIIO;GA;;;SY)(A;;0x1301bf;;;BA)(A;OICIIO;GA;;;BA)(A;;0x1200a9;;;BU)"
           L"(A;OICIIO;GXGR;;;BU)(A;OICIIO;GA;;;CO)(A;;0x1200a9;;;AC)(A;OICIIO;GXGR;;;AC)",
       false, false},
      {"made by a user below C:\\",
       L"O:S-1-5-21-1-2-3-1005D:AI(A;ID;FA;;;BA)(A;OICIIOID;GA;;;BA)(A;ID;FA;;;SY)(A;OICIIOID;GA;;;SY)"
       L"(A;OICIID;0x1200a9;;;BU)(A;ID;0x1301bf;;;AU)(A;OICIIOID;SDGXGWGR;;;AU)",
       true, true},
      {"the same, owned by the installing account", std::wstring(L"O:") + kMe +
           L"D:AI(A;ID;FA;;;BA)(A;ID;FA;;;SY)(A;OICIID;0x1200a9;;;BU)(A;ID;0x1301bf;;;AU)(A;OICIIOID;SDGXGWGR;;;AU)",
       true, true},
      {"ProgramData: users may add, not delete",
       L"O:SYG:SYD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICIIO;GA;;;CO)(A;OICI;0x1200a9;;;BU)(A;CI;0x100116;;;BU)",
       true, false},
      {"users may write only what is made inside", L"O:BAD:P(A;OICI;FA;;;BA)(A;OICIIO;0x116;;;BU)", true, false},
      {"the protected list", std::wstring(L"O:BA") + kProtectedFolderAccess, false, false},
      {"no access list at all", L"O:BAD:NO_ACCESS_CONTROL", true, true},
      {"owned by another account", L"O:S-1-5-21-1-2-3-1005D:P(A;OICI;FA;;;BA)", true, true},
      {"everyone in letters", L"O:BAD:(A;;GW;;;WD)", true, false},
      {"a right without a name", L"O:BAD:(A;;ZZ;;;BU)", true, true},
      {"denied, not granted", L"O:BAD:(D;OICI;FA;;;BU)(A;OICI;FA;;;BA)", false, false},
      {"Wine, mode 755", std::wstring(L"O:") + kMe + L"D:(A;OICI;FA;;;SY)(A;OICI;FA;;;" + kMe + L")(A;OICI;0x1200a9;;;WD)",
       false, false},
      {"Wine, mode 777", std::wstring(L"O:") + kMe + L"D:(A;OICI;FA;;;SY)(A;OICI;FA;;;" + kMe + L")(A;OICI;0x1301ff;;;WD)",
       true, true},
  };
  // ASSERT stops a case whose string fails to parse, because the checks below dereference the
  // result.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto list = parseAccessList(c.sddl);
    ASSERT_TRUE(list);
    EXPECT_EQ(othersCanWrite(*list, kMe), c.write);
    EXPECT_EQ(othersCanReplace(*list, kMe), c.replace);
  }
  // Each string is incomplete: it is empty, has an owner but no access list, has an unclosed
  // entry, or has an entry with too few fields.
  for (const wchar_t* unreadable : {L"", L"O:BA", L"O:BAD:(A;;FA;;;BA", L"O:BAD:(A;;FA)"})
    EXPECT_FALSE(parseAccessList(unreadable)) << wideToUtf8(unreadable);
}

}  // namespace
}  // namespace ws
