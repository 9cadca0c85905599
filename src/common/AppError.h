#pragma once
// The program's one error type. Operations that fail "loudly" raise it with a
// message meant for the default error box; everything else reports through a
// flag or an empty text.
#include <exception>
#include <stdexcept>
#include <string>

namespace ws {

class EAppError : public std::runtime_error {
public:
  explicit EAppError(std::wstring message);
  const std::wstring& message() const noexcept { return message_; }

private:
  std::wstring message_;
};

// The block cipher's own error ("Invalid buffer size for decryption").
class EAESError : public EAppError {
public:
  using EAppError::EAppError;
};

[[noreturn]] void raiseError(const std::wstring& message);

// What a caught exception says, for the log: the program's error by its
// message, a standard one by what(), anything else as unknown.
std::wstring describeException(const std::exception_ptr& error);

}  // namespace ws
