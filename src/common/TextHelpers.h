#pragma once
// Small text jobs shared by every subsystem. Positions are 1-based, 0 means
// "not found"; comparisons are exact unless an argument says otherwise.
#include <cstdint>
#include <string>
#include <vector>

namespace ws {

using TStringList = std::vector<std::wstring>;

std::wstring dropLastChars(const std::wstring& text, std::size_t count);
std::wstring replaceAllText(const std::wstring& text, const std::wstring& oldPart,
                            const std::wstring& newPart, bool caseSensitive);
std::wstring getTextBetween(const std::wstring& text, const std::wstring& startMarker,
                            const std::wstring& endMarker);
std::wstring getLastChar(const std::wstring& text);
std::size_t lastPos(const std::wstring& subText, const std::wstring& text);
std::wstring stripTrailingBackslash(const std::wstring& text);
void splitToList(TStringList& list, std::wstring text, wchar_t separator);
std::wstring deleteUpTo(const std::wstring& text, const std::wstring& marker, bool includeMarker);
bool containsText(const std::wstring& subText, const std::wstring& text);
// The text in double quotes, as a path stands in a command line.
std::wstring quoted(const std::wstring& text);

std::wstring upperCase(const std::wstring& text);
// Upper case of the ASCII letters only, as Windows compares file and program names.
std::wstring asciiUpperCase(const std::wstring& text);
// "\" or "/": Windows takes either between the names of a path.
inline bool isPathSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }
bool sameTextIgnoringCase(const std::wstring& a, const std::wstring& b);
// Characters of code 32 or below are removed from both ends.
std::wstring trimControl(const std::wstring& text);
// printf-style "%s" and "%d" substitution for the program's fixed messages.
std::wstring formatMessage(const std::wstring& pattern, const std::wstring& arg);
std::wstring formatMessage(const std::wstring& pattern, long long arg);

// Edges of the program: JSON, HTTP bodies and registry data.
std::wstring utf8ToWide(const std::string& utf8);
std::string wideToUtf8(const std::wstring& text);
std::vector<std::uint8_t> wideToUtf16Le(const std::wstring& text, bool withTerminator);
std::wstring utf16LeToWide(const std::uint8_t* data, std::size_t bytes);
std::wstring asciiToWide(const std::string& ascii);

}  // namespace ws
