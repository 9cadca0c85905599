/*
 * TAbstractInfo is an interface for named settings of four kinds: bool, string, 32-bit integer and
 * double. Each read takes a default chosen by the caller. The two non-virtual overloads turn a
 * wide string literal into std::wstring.
 */
#pragma once
// A small typed key/value store for per-user product settings.
#include <cstdint>
#include <string>

namespace ws {

class TAbstractInfo {
public:
  virtual ~TAbstractInfo() = default;
  virtual bool DeleteValue(const std::wstring& sValueName) = 0;
  virtual bool ReadValue(const std::wstring& sValueName, bool defaultValue) = 0;
  virtual std::wstring ReadValue(const std::wstring& sValueName, const std::wstring& defaultValue) = 0;
  virtual std::int32_t ReadValue(const std::wstring& sValueName, std::int32_t defaultValue) = 0;
  virtual double ReadValue(const std::wstring& sValueName, double defaultValue) = 0;
  virtual void WriteValue(const std::wstring& sValueName, bool value) = 0;
  virtual void WriteValue(const std::wstring& sValueName, const std::wstring& value) = 0;
  virtual void WriteValue(const std::wstring& sValueName, std::int32_t value) = 0;
  virtual void WriteValue(const std::wstring& sValueName, double value) = 0;
  // Keeps a string literal from choosing the bool overloads.
  std::wstring ReadValue(const std::wstring& sValueName, const wchar_t* defaultValue) {
    return ReadValue(sValueName, std::wstring(defaultValue));
  }
  // Without these overloads a literal would go to bool, a standard conversion, ahead of
  // std::wstring, which needs a user-defined one.
  void WriteValue(const std::wstring& sValueName, const wchar_t* value) { WriteValue(sValueName, std::wstring(value)); }
};

}  // namespace ws
