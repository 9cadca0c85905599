/*
 * Checks configuration text before it becomes a path part or a registry name. configNameProblem
 * picks the identifier rule or the inside-folder rule for the key. staysInsideFolder splits a
 * relative path into names and checks each one. isUnsafeFileName, with isDeviceName, rejects names
 * Windows would trim, refuse or treat as a device.
 */
#include "common/SafeNames.h"
#include "common/TextHelpers.h"

namespace ws {
namespace {

constexpr std::size_t kMaxProductIdLength = 64;

bool isDeviceName(const std::wstring& name) {
  // Only the part before the first dot counts, with trailing spaces dropped, so "Nul .log" gives
  // the base "NUL".
  std::wstring base = asciiUpperCase(name.substr(0, name.find(L'.')));
  while (!base.empty() && base.back() == L' ') base.pop_back();
  if (base == L"CON" || base == L"PRN" || base == L"AUX" || base == L"NUL") return true;
  // COM and LPT match only with a single digit 1 to 9: "COM1" matches, while "COM0" and "COM10" do
  // not.
  return base.size() == 4 && (base.rfind(L"COM", 0) == 0 || base.rfind(L"LPT", 0) == 0) && base[3] >= L'1' &&
         base[3] <= L'9';
}

}  // namespace

bool isUnsafeFileName(const std::wstring& name) {
  if (name.empty() || name.back() == L'.' || name.back() == L' ') return true;
  for (const wchar_t c : name)
    if (c < 0x20 || c == L'<' || c == L'>' || c == L'"' || c == L'|' || c == L'?' || c == L'*') return true;
  return isDeviceName(name);
}

bool isValidProductId(const std::wstring& id) {
  if (id.empty() || id.size() > kMaxProductIdLength) return false;
  for (const wchar_t c : id) {
    const bool allowed = (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') ||
                         c == L'_' || c == L'.' || c == L'-';
    if (!allowed) return false;
  }
  return true;
}

bool staysInsideFolder(const std::wstring& relative) {
  std::size_t begin = 0, end = relative.size();
  // One leading and one trailing separator are skipped; a doubled separator leaves an empty name,
  // which isUnsafeFileName rejects.
  if (begin < end && isPathSeparator(relative[begin])) ++begin;
  if (begin < end && isPathSeparator(relative[end - 1])) --end;
  if (begin >= end) return relative.size() <= 1;  // nothing, or the folder itself ("\")
  // start <= end lets the loop reach the last name, which ends at end rather than at a separator:
  // "a\b" gives names "a" (0 to 1) and "b" (2 to 3), then start 4 ends the loop.
  for (std::size_t start = begin; start <= end;) {
    std::size_t stop = start;
    while (stop < end && !isPathSeparator(relative[stop])) ++stop;
    const std::wstring name = relative.substr(start, stop - start);
    if (name == L".." || name.find(L':') != std::wstring::npos || isUnsafeFileName(name)) return false;
    start = stop + 1;
  }
  return true;
}

std::string configNameProblem(const TConfigName& name, const std::wstring& value) {
  const std::string key = std::string("\"") + name.key + "\"";
  if (name.productId) {
    if (isValidProductId(value)) return {};
    return key + " must be 1 to 64 letters, digits, \"_\", \".\" or \"-\"";
  }
  // Empty text passes this rule, so only the identifier must be present.
  if (value.empty() || staysInsideFolder(value)) return {};
  return key + " must name a file or folder inside the product's folder: no \"..\", drive, share, \":\", "
               "device name or character Windows cannot hold";
}

}  // namespace ws
