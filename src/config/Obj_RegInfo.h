#pragma once
// TAbstractInfo on one registry key, opened (and created when missing) for the
// object's whole life. Flags and integers are REG_DWORD, texts REG_SZ, doubles
// an 8-byte REG_BINARY. Errors leave the default or are swallowed.
#include <memory>

#include "common/Registry.h"
#include "config/Obj_AbstractInfo.h"

namespace ws {

class TRegSoftInfo final : public TAbstractInfo {
public:
  TRegSoftInfo(IRegistry& registry, HKeyRoot root, const std::wstring& keyPath);

  bool DeleteValue(const std::wstring& sValueName) override;
  bool ReadValue(const std::wstring& sValueName, bool defaultValue) override;
  std::wstring ReadValue(const std::wstring& sValueName, const std::wstring& defaultValue) override;
  std::int32_t ReadValue(const std::wstring& sValueName, std::int32_t defaultValue) override;
  double ReadValue(const std::wstring& sValueName, double defaultValue) override;
  void WriteValue(const std::wstring& sValueName, bool value) override;
  void WriteValue(const std::wstring& sValueName, const std::wstring& value) override;
  void WriteValue(const std::wstring& sValueName, std::int32_t value) override;
  void WriteValue(const std::wstring& sValueName, double value) override;
  using TAbstractInfo::ReadValue;
  using TAbstractInfo::WriteValue;

private:
  bool read(const std::wstring& name, TRegType type, TRegValue& value);
  void write(const std::wstring& name, TRegType type, const std::vector<std::uint8_t>& data);

  std::unique_ptr<IRegistryKey> FReg;
};

}  // namespace ws
