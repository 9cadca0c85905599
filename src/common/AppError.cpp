#include "common/AppError.h"

#include "common/TextHelpers.h"

namespace ws {

EAppError::EAppError(std::wstring message)
    : std::runtime_error(wideToUtf8(message)), message_(std::move(message)) {}

void raiseError(const std::wstring& message) { throw EAppError(message); }

}  // namespace ws
