#pragma once
// The framework's own errors, which callers may let through to the default
// error box like the program's error.
#include "common/AppError.h"

namespace ws::ui {

// A text that should be a number is not one.
class EConvertError : public EAppError {
public:
  using EAppError::EAppError;
};

// An index past the end of a list, or a duplicate key.
class EListError : public EAppError {
public:
  using EAppError::EAppError;
};

inline constexpr wchar_t kMsgNotAnInteger[] = L"'%s' is not a valid integer value";
inline constexpr wchar_t kMsgListIndex[] = L"List index out of bounds (%d)";
inline constexpr wchar_t kMsgDuplicateKey[] = L"Duplicates not allowed";

// The text as a signed decimal integer (blanks around it allowed); raises
// EConvertError otherwise.
int strToInt(const std::wstring& text);

}  // namespace ws::ui
