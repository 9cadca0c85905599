#pragma once
// Windows tests: a window's client area as a screen reader reads it, through
// the accessibility interface (from this process or another one). COM must be
// initialised by the caller.
#include <windows.h>
#include <oleacc.h>

#include <string>
#include <vector>

#include "common/Win32SystemLibrary.h"

namespace ws::test {

struct TReadElement {
  std::wstring name;
  long role = 0;
  long state = 0;
};

// The children of the window's client object; with `keep`, the object itself
// stays for the caller (who releases it). Nothing when there is no answer.
inline std::vector<TReadElement> readAccessibleChildren(HWND hwnd, IAccessible** keep = nullptr) {
  TSystemLibrary oleacc(L"oleacc.dll");
  using Fn = HRESULT(WINAPI*)(HWND, DWORD, REFIID, void**);
  auto fromWindow = oleacc.find<Fn>("AccessibleObjectFromWindow");
  std::vector<TReadElement> out;
  IAccessible* acc = nullptr;
  if (!fromWindow || fromWindow(hwnd, OBJID_CLIENT, __uuidof(IAccessible), reinterpret_cast<void**>(&acc)) != S_OK ||
      !acc)
    return out;
  LONG count = 0;
  acc->get_accChildCount(&count);
  for (LONG i = 1; i <= count; ++i) {
    VARIANT id, role, state;
    VariantInit(&id);
    VariantInit(&role);
    VariantInit(&state);
    id.vt = VT_I4;
    id.lVal = i;
    BSTR name = nullptr;
    acc->get_accName(id, &name);
    acc->get_accRole(id, &role);
    acc->get_accState(id, &state);
    out.push_back({name ? std::wstring(name) : L"", role.lVal, state.lVal});
    SysFreeString(name);
  }
  if (keep) *keep = acc;
  else acc->Release();
  return out;
}

}  // namespace ws::test
