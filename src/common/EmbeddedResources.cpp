/*
 * Fetches named bytes through IResources, and for text also decodes them and normalizes line
 * endings. loadResourceText chains loadResourceData, which throws when the resource is missing,
 * then decodeBytes, then rejoinLines. A returned span stays valid only as long as the IResources
 * implementation keeps the data.
 */
#include "common/EmbeddedResources.h"

#include <vector>

#include "common/AnsiCodePage.h"
#include "common/AppError.h"
#include "common/TextHelpers.h"

namespace ws {
namespace {

// An empty prefix always matches; data shorter than the prefix never does.
bool startsWith(std::span<const std::uint8_t> d, std::initializer_list<std::uint8_t> prefix) {
  if (d.size() < prefix.size()) return false;
  std::size_t i = 0;
  for (auto b : prefix) if (d[i++] != b) return false;
  return true;
}

// A UTF-8 byte-order mark is checked first and honoured even when asUtf8 is false. A UTF-16LE mark
// is looked for only when asUtf8 is false, so with asUtf8 set, data starting FF FE is read as
// UTF-8.
std::wstring decodeBytes(std::span<const std::uint8_t> d, bool asUtf8) {
  if (startsWith(d, {0xEF, 0xBB, 0xBF})) return utf8ToWide(std::string(d.begin() + 3, d.end()));
  if (asUtf8) return utf8ToWide(std::string(d.begin(), d.end()));
  if (startsWith(d, {0xFF, 0xFE})) return utf16LeToWide(d.data() + 2, d.size() - 2);
  return ansiToWide(std::vector<std::uint8_t>(d.begin(), d.end()));
}

// Every line, the last included, ends with CR LF; CR, LF and CR LF all end a line.
std::wstring rejoinLines(const std::wstring& text) {
  std::wstring out;
  // The extra 1/16 leaves room for the CRs that get added.
  out.reserve(text.size() + text.size() / 16);
  std::size_t lineStart = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != L'\r' && text[i] != L'\n') continue;
    out.append(text, lineStart, i - lineStart).append(L"\r\n");
    // CR LF counts as one line ending, while "\n\r" counts as two: "a\n\rb" becomes
    // "a\r\n\r\nb\r\n".
    if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') ++i;
    lineStart = i + 1;
  }
  // A last line without an ending gets CR LF; empty text stays empty.
  if (lineStart < text.size()) out.append(text, lineStart, std::wstring::npos).append(L"\r\n");
  return out;
}

}  // namespace

bool resourceExists(IResources& res, const std::wstring& name, const std::wstring& typeName) {
  return res.find(name, typeName).has_value();
}

std::span<const std::uint8_t> loadResourceData(IResources& res, const std::wstring& name,
                                               const std::wstring& typeName) {
  const auto data = res.find(name, typeName);
  // The %s in the message is filled with the resource name.
  if (!data) throw EAppError(formatMessage(kMsgResourceNotFound, name));
  return *data;
}

void loadResourceText(IResources& res, const std::wstring& name, const std::wstring& typeName,
                      bool asUtf8, std::wstring& text) {
  text = rejoinLines(decodeBytes(loadResourceData(res, name, typeName), asUtf8));
}

}  // namespace ws
