/*
 * TRegSoftInfo stores the TAbstractInfo settings as values of one registry key, created or opened
 * with full access when the object is built. If that fails, every read returns its default, writes
 * do nothing and deletes return false. Bools and integers are DWORDs, strings are REG_SZ and
 * doubles are their raw bytes in REG_BINARY. A read succeeds only when the stored type matches
 * exactly.
 */
#include "config/Obj_RegInfo.h"

#include <cstring>

namespace ws {

TRegSoftInfo::TRegSoftInfo(IRegistry& registry, HKeyRoot root, const std::wstring& keyPath) {
  if (registry.createKey(root, keyPath, kKeyAllAccess, FReg) != kErrorSuccess) FReg.reset();
}

bool TRegSoftInfo::read(const std::wstring& name, TRegType type, TRegValue& value) {
  return FReg && FReg->queryValue(name, value) == kErrorSuccess && value.type == type;
}

void TRegSoftInfo::write(const std::wstring& name, TRegType type, const std::vector<std::uint8_t>& data) {
  // A write reports nothing back to the caller.
  if (FReg) FReg->setValue(name, type, data);
}

bool TRegSoftInfo::DeleteValue(const std::wstring& sValueName) {
  return FReg && FReg->deleteValue(sValueName) == kErrorSuccess;
}

bool TRegSoftInfo::ReadValue(const std::wstring& sValueName, bool defaultValue) {
  TRegValue v;
  // The DWORD must be exactly 4 bytes; any non-zero value reads as true.
  return read(sValueName, TRegType::Dword, v) && v.data.size() == 4 ? regDwordValue(v.data) != 0 : defaultValue;
}

std::wstring TRegSoftInfo::ReadValue(const std::wstring& sValueName, const std::wstring& defaultValue) {
  TRegValue v;
  return read(sValueName, TRegType::Sz, v) ? regSzText(v.data) : defaultValue;
}

std::int32_t TRegSoftInfo::ReadValue(const std::wstring& sValueName, std::int32_t defaultValue) {
  TRegValue v;
  return read(sValueName, TRegType::Dword, v) && v.data.size() == 4 ? static_cast<std::int32_t>(regDwordValue(v.data))
                                                                    : defaultValue;
}

double TRegSoftInfo::ReadValue(const std::wstring& sValueName, double defaultValue) {
  TRegValue v;
  // The value must be exactly the size of a double. The memcpy copies the bytes without relying on
  // the buffer's alignment.
  if (!read(sValueName, TRegType::Binary, v) || v.data.size() != sizeof(double)) return defaultValue;
  double d;
  std::memcpy(&d, v.data.data(), sizeof d);
  return d;
}

void TRegSoftInfo::WriteValue(const std::wstring& sValueName, bool value) {
  write(sValueName, TRegType::Dword, regDwordData(value ? 1 : 0));
}

void TRegSoftInfo::WriteValue(const std::wstring& sValueName, const std::wstring& value) {
  write(sValueName, TRegType::Sz, regSzData(value));
}

void TRegSoftInfo::WriteValue(const std::wstring& sValueName, std::int32_t value) {
  // Negative numbers are stored as their two's-complement bits, so -1 is written as 0xFFFFFFFF.
  write(sValueName, TRegType::Dword, regDwordData(static_cast<std::uint32_t>(value)));
}

void TRegSoftInfo::WriteValue(const std::wstring& sValueName, double value) {
  std::vector<std::uint8_t> data(sizeof(double));
  std::memcpy(data.data(), &value, sizeof value);
  write(sValueName, TRegType::Binary, data);
}

}  // namespace ws
