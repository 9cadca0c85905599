/*
 * Parses a signed decimal integer after trimming spaces at both ends. It raises EConvertError on
 * an empty text, a lone sign or any non-digit.
 */
#include "ui/UiErrors.h"

#include <climits>

#include "common/TextHelpers.h"

namespace ws::ui {

int strToInt(const std::wstring& text) {
  std::size_t i = 0, end = text.size();
  while (i < end && text[i] == L' ') ++i;
  while (end > i && text[end - 1] == L' ') --end;
  bool negative = false;
  if (i < end && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
  if (i == end) throw EConvertError(formatMessage(kMsgNotAnInteger, text));
  long long value = 0;
  for (; i < end; ++i) {
    if (text[i] < L'0' || text[i] > L'9') throw EConvertError(formatMessage(kMsgNotAnInteger, text));
    value = value * 10 + (text[i] - L'0');
    // The bound INT_MAX + 1 lets the magnitude of INT_MIN through. A positive value that large is
    // rejected after the sign is applied.
    if (value > static_cast<long long>(INT_MAX) + 1) throw EConvertError(formatMessage(kMsgNotAnInteger, text));
  }
  if (negative) value = -value;
  if (value > INT_MAX) throw EConvertError(formatMessage(kMsgNotAnInteger, text));
  return static_cast<int>(value);
}

}  // namespace ws::ui
