/*
 * Copies a GUID from CoCreateGuid into TGuid field by field, with the eight Data4 bytes copied as
 * one block.
 */
#include "system/Win32GuidGenerator.h"

#include <objbase.h>
#include <windows.h>

#include <cstring>

namespace ws {

TGuid TWin32GuidGenerator::newGuid() {
  GUID g{};
  CoCreateGuid(&g);
  TGuid out;
  out.data1 = g.Data1;
  out.data2 = g.Data2;
  out.data3 = g.Data3;
  std::memcpy(out.data4, g.Data4, 8);
  return out;
}

}  // namespace ws
