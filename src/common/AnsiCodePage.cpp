/*
 * Converts between bytes in the ANSI code page and wide text. On Windows each direction makes two
 * calls: the first, with no buffer, returns the needed length, and the second fills a string of
 * that size. Elsewhere each byte becomes the code point of the same value, and any character above
 * 255 becomes '?'.
 */
#include "common/AnsiCodePage.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace ws {

#ifdef _WIN32

std::wstring ansiToWide(const std::vector<std::uint8_t>& bytes) {
  // Empty input returns at once, so the sizing call never gets a zero length.
  if (bytes.empty()) return {};
  const auto* src = reinterpret_cast<const char*>(bytes.data());
  // If this sizing call fails it returns 0, and the result is then empty text.
  const int n = MultiByteToWideChar(CP_ACP, 0, src, static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, src, static_cast<int>(bytes.size()), out.data(), n);
  return out;
}

std::string wideToAnsi(const std::wstring& text) {
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

#else

std::wstring ansiToWide(const std::vector<std::uint8_t>& bytes) {
  return std::wstring(bytes.begin(), bytes.end());
}

std::string wideToAnsi(const std::wstring& text) {
  std::string out;
  out.reserve(text.size());
  // For example, L'é' (0xE9) becomes byte 0xE9, and L'€' becomes '?'.
  for (wchar_t c : text) out += static_cast<unsigned>(c) < 256 ? static_cast<char>(c) : '?';
  return out;
}

#endif

}  // namespace ws
