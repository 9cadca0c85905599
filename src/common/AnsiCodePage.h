#pragma once
// The system's ANSI code page. Windows converts with CP_ACP; elsewhere the
// program stands in Windows-1252's Latin-1 subset (bytes map to U+0000..U+00FF).
#include <cstdint>
#include <string>
#include <vector>

namespace ws {

std::wstring ansiToWide(const std::vector<std::uint8_t>& bytes);
std::string wideToAnsi(const std::wstring& text);

}  // namespace ws
