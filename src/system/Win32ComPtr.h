/*
 * Holds a COM interface pointer or a BSTR so each is released when its holder goes. Copying is
 * forbidden, so no reference or string is ever freed twice.
 */
#pragma once
// Owns one reference to a COM interface.
#include <windows.h>
#include <oleauto.h>

#include <string>

namespace ws {

template <class T>
class TComPtr {
public:
  TComPtr() = default;
  ~TComPtr() { reset(); }
  TComPtr(const TComPtr&) = delete;
  TComPtr& operator=(const TComPtr&) = delete;
  T* operator->() const { return ptr_; }
  T* get() const { return ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }
  // put releases any held reference first, so reusing a holder as an out-parameter does not leak
  // the interface it held before.
  T** put() {
    reset();
    return &ptr_;
  }
  void** putVoid() { return reinterpret_cast<void**>(put()); }
  void reset() {
    if (ptr_) ptr_->Release();
    ptr_ = nullptr;
  }

private:
  T* ptr_ = nullptr;
};

// A BSTR freed on every path.
class TBStr {
public:
  explicit TBStr(const std::wstring& text) : str_(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
  ~TBStr() { SysFreeString(str_); }
  TBStr(const TBStr&) = delete;
  TBStr& operator=(const TBStr&) = delete;
  BSTR get() const { return str_; }

private:
  BSTR str_;
};

}  // namespace ws
