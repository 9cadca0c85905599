/*
 * Reads and writes one registry string value through the IRegistry interface. Both readers share
 * readStringValue, which opens the key with the caller's access mask and gives empty text for a
 * missing key or value. The writer always stores REG_SZ and raises on any failure.
 */
#include "common/RegistryString.h"

#include "common/AppError.h"
#include "common/TextHelpers.h"

namespace ws {
namespace {

bool isStringType(TRegType type) { return type == TRegType::Sz || type == TRegType::ExpandSz; }

std::wstring readStringValue(IRegistry& reg, HKeyRoot root, const std::wstring& keyPath,
                             const std::wstring& valueName, std::uint32_t access) {
  std::unique_ptr<IRegistryKey> key;
  // createKey is used, not openKey, so even a read makes the key when it is absent; a failed call
  // or a null key yields empty text rather than an error.
  if (reg.createKey(root, keyPath, access, key) != kErrorSuccess || !key) return {};
  TRegValue value;
  if (key->queryValue(valueName, value) != kErrorSuccess) return {};
  if (!isStringType(value.type)) throw EAppError(formatMessage(kMsgInvalidDataType, valueName));
  return regSzText(value.data);
}

}  // namespace

std::wstring regReadString(IRegistry& reg, HKeyRoot root, const std::wstring& keyPath,
                           const std::wstring& valueName) {
  return readStringValue(reg, root, keyPath, valueName, kKeyAllAccess);
}

void regWriteString(IRegistry& reg, HKeyRoot root, const std::wstring& keyPath,
                    const std::wstring& valueName, const std::wstring& text) {
  std::unique_ptr<IRegistryKey> key;
  const bool written = reg.createKey(root, keyPath, kKeyAllAccess, key) == kErrorSuccess && key &&
                       key->setValue(valueName, TRegType::Sz, regSzData(text)) == kErrorSuccess;
  key.reset();
  if (!written) throw EAppError(formatMessage(kMsgFailedToSetData, valueName));
}

std::wstring regReadString64(IRegistry& reg, HKeyRoot root, const std::wstring& keyPath,
                             const std::wstring& valueName) {
  try {
    return readStringValue(reg, root, keyPath, valueName, kKeyRead | kKeyWow64_64Key);
  } catch (...) {
    return {};
  }
}

}  // namespace ws
