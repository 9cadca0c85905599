/*
 * EAppError keeps the wide message and passes a UTF-8 copy to runtime_error for what().
 * describeException rethrows a stored exception to turn it back into text.
 */
#include "common/AppError.h"

#include "common/TextHelpers.h"

namespace ws {

EAppError::EAppError(std::wstring message)
    : std::runtime_error(wideToUtf8(message)), message_(std::move(message)) {}

void raiseError(const std::wstring& message) { throw EAppError(message); }

std::wstring describeException(const std::exception_ptr& error) {
  try {
    // A null pointer skips the rethrow and falls through to the unknown-type text.
    if (error) std::rethrow_exception(error);
  } catch (const EAppError& e) {
    return e.message();
  } catch (const std::exception& e) {
    return utf8ToWide(e.what());
  } catch (...) {
  }
  return L"an exception of unknown type";
}

}  // namespace ws
