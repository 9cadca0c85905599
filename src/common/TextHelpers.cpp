/*
 * Shared text jobs on std::wstring: case folding, search and replace, extraction and splitting.
 * Also converts between wide text, UTF-8 and UTF-16LE bytes. Conversions decode into code points,
 * through nextCodePoint or the UTF-8 decoder, and re-encode them with appendUtf8, appendWide or a
 * UTF-16 writer, so wchar_t of 2 or 4 bytes works alike. Malformed input becomes U+FFFD instead of
 * failing.
 */
#include "common/TextHelpers.h"

#include <cwctype>

namespace ws {

std::wstring dropLastChars(const std::wstring& text, std::size_t count) {
  // A count reaching the length gives empty text rather than an out-of-range substr.
  if (count >= text.size()) return {};
  return text.substr(0, text.size() - count);
}

std::wstring upperCase(const std::wstring& text) {
  std::wstring out(text);
  for (auto& c : out) c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
  return out;
}

std::wstring asciiUpperCase(const std::wstring& text) {
  std::wstring out(text);
  for (auto& c : out)
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  return out;
}

bool sameTextIgnoringCase(const std::wstring& a, const std::wstring& b) {
  // towupper maps one character to one character, so equal lengths are checked first and the
  // folded texts keep them.
  return a.size() == b.size() && upperCase(a) == upperCase(b);
}

std::wstring replaceAllText(const std::wstring& text, const std::wstring& oldPart,
                            const std::wstring& newPart, bool caseSensitive) {
  if (oldPart.empty()) return text;
  // Matching runs on upper-cased copies, but pieces are copied from the original text, so
  // unmatched parts keep their case; this works because upperCase keeps every position.
  const std::wstring haystack = caseSensitive ? text : upperCase(text);
  const std::wstring needle = caseSensitive ? oldPart : upperCase(oldPart);
  std::wstring out;
  std::size_t from = 0;
  // Each search resumes after the previous match, so matches never overlap: replacing "aa" in
  // "aaa" with "b" gives "ba".
  for (std::size_t at; (at = haystack.find(needle, from)) != std::wstring::npos; from = at + needle.size()) {
    out.append(text, from, at - from);
    out.append(newPart);
  }
  out.append(text, from, std::wstring::npos);
  return out;
}

std::wstring getTextBetween(const std::wstring& text, const std::wstring& startMarker,
                            const std::wstring& endMarker) {
  const auto start = text.find(startMarker);
  // The end marker only has to occur somewhere in the text, even before the start marker. The
  // result runs to the first end marker after the start, or to the end of the text.
  if (start == std::wstring::npos || text.find(endMarker) == std::wstring::npos) return {};
  const std::wstring rest = text.substr(start + startMarker.size());
  const auto end = rest.find(endMarker);
  return end == std::wstring::npos ? rest : rest.substr(0, end);
}

std::wstring getLastChar(const std::wstring& text) {
  return text.empty() ? std::wstring() : text.substr(text.size() - 1);
}

std::size_t lastPos(const std::wstring& subText, const std::wstring& text) {
  if (subText.empty() || subText.size() > text.size()) return 0;
  const auto at = text.rfind(subText);
  // Converted to 1-based: "b" in "abcb" is found at index 3 and reported as 4, and 0 means not
  // found.
  return at == std::wstring::npos ? 0 : at + 1;
}

std::wstring stripTrailingBackslash(const std::wstring& text) {
  if (!text.empty() && text.back() == L'\\') return text.substr(0, text.size() - 1);
  return text;
}

void splitToList(TStringList& list, std::wstring text, wchar_t separator) {
  // Empty text leaves the list untouched, not even cleared. Otherwise every "*" is dropped first,
  // and n separators give n+1 items, empty ones included.
  if (text.empty()) return;
  list.clear();
  std::erase(text, L'*');
  std::size_t from = 0;
  for (std::size_t at; (at = text.find(separator, from)) != std::wstring::npos; from = at + 1) {
    list.push_back(text.substr(from, at - from));
  }
  list.push_back(text.substr(from));
}

std::wstring deleteUpTo(const std::wstring& text, const std::wstring& marker, bool includeMarker) {
  const auto at = text.find(marker);
  // An empty marker returns the text unchanged.
  if (marker.empty() || at == std::wstring::npos) return text;
  return text.substr(includeMarker ? at + marker.size() : at);
}

std::wstring quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

bool containsText(const std::wstring& subText, const std::wstring& text) {
  return !subText.empty() && text.find(subText) != std::wstring::npos;
}

std::wstring trimControl(const std::wstring& text) {
  // Every code of 32 or below counts, so space, tab, CR, LF and NUL alike are trimmed.
  std::size_t first = 0, last = text.size();
  while (first < last && static_cast<unsigned>(text[first]) <= 32) ++first;
  while (last > first && static_cast<unsigned>(text[last - 1]) <= 32) --last;
  return text.substr(first, last - first);
}

std::wstring formatMessage(const std::wstring& pattern, const std::wstring& arg) {
  // Every "%s" in the pattern is replaced, not just the first.
  return replaceAllText(pattern, L"%s", arg, true);
}

std::wstring formatMessage(const std::wstring& pattern, long long arg) {
  return replaceAllText(pattern, L"%d", std::to_wstring(arg), true);
}

namespace {

void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    // Two-byte form, for example 0xE9: 0xC0|(0xE9>>6) = 0xC3, then 0x80|0x29 = 0xA9.
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

void appendWide(std::wstring& out, char32_t cp) {
  // With 2-byte wchar_t, code points above 0xFFFF become a surrogate pair: 0x1F600 minus 0x10000
  // is 0xF600, giving 0xD83D and 0xDE00.
  if constexpr (sizeof(wchar_t) == 2) {
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<wchar_t>(0xD800 + (cp >> 10));
      out += static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
      return;
    }
  }
  out += static_cast<wchar_t>(cp);
}

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point of a wide text, joining UTF-16 surrogate pairs.
char32_t nextCodePoint(const std::wstring& text, std::size_t& i) {
  char32_t c = static_cast<char32_t>(text[i++]);
  if (c >= 0xD800 && c <= 0xDBFF && i < text.size()) {
    const char32_t low = static_cast<char32_t>(text[i]);
    if (low >= 0xDC00 && low <= 0xDFFF) {
      ++i;
      return 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
    }
  }
  // A lone high surrogate, or a low one with no high before it, becomes U+FFFD.
  if (c >= 0xD800 && c <= 0xDFFF) return kReplacement;
  return c;
}

}  // namespace

std::wstring utf8ToWide(const std::string& utf8) {
  // This is the smallest code point each length may encode, so overlong forms are rejected: C0 80
  // decodes to 0, which fails kMin[1] = 0x80.
  static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  std::wstring out;
  out.reserve(utf8.size());
  const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
  const std::size_t n = utf8.size();
  for (std::size_t i = 0; i < n;) {
    const unsigned char b = s[i];
    const int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    // The whole sequence must lie inside the input; a truncated one at the end is rejected.
    bool ok = extra >= 0 && i + static_cast<std::size_t>(extra) < n;
    char32_t cp = 0;
    if (ok) {
      cp = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
      for (int k = 1; k <= extra && ok; ++k) {
        ok = (s[i + k] & 0xC0) == 0x80;
        cp = (cp << 6) | (s[i + k] & 0x3F);
      }
      ok = ok && cp >= kMin[extra] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    }
    // A bad lead byte gives one U+FFFD, and decoding resumes at the very next byte, so a broken
    // sequence can give several replacements.
    if (!ok) {
      appendWide(out, kReplacement);
      ++i;
      continue;
    }
    appendWide(out, cp);
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

std::string wideToUtf8(const std::wstring& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) appendUtf8(out, nextCodePoint(text, i));
  return out;
}

std::vector<std::uint8_t> wideToUtf16Le(const std::wstring& text, bool withTerminator) {
  std::vector<std::uint8_t> out;
  // Two bytes per unit plus a terminator; surrogate pairs may still grow the buffer.
  out.reserve((text.size() + 1) * 2);
  auto put = [&out](char32_t unit) {
    out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    out.push_back(static_cast<std::uint8_t>((unit >> 8) & 0xFF));
  };
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = nextCodePoint(text, i);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      put(0xD800 + (cp >> 10));
      put(0xDC00 + (cp & 0x3FF));
    } else {
      put(cp);
    }
  }
  if (withTerminator) put(0);
  return out;
}

std::wstring utf16LeToWide(const std::uint8_t* data, std::size_t bytes) {
  std::wstring units;
  // An odd final byte is ignored.
  for (std::size_t i = 0; i + 1 < bytes; i += 2) {
    units += static_cast<wchar_t>(data[i] | (data[i + 1] << 8));
  }
  // With 2-byte wchar_t the units are returned as they are, unpaired surrogates included; with
  // 4-byte wchar_t, pairs are joined and lone surrogates become U+FFFD.
  if constexpr (sizeof(wchar_t) == 2) return units;
  std::wstring out;
  for (std::size_t i = 0; i < units.size();) appendWide(out, nextCodePoint(units, i));
  return out;
}

std::wstring asciiToWide(const std::string& ascii) {
  // Each char becomes one wchar_t, so only ASCII input converts as text.
  return std::wstring(ascii.begin(), ascii.end());
}

}  // namespace ws
