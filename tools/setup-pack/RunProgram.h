#pragma once
// Starts a program from the search path with an argument list (no shell, so
// no quoting of paths), sends its output to a file and waits for it.
#include <filesystem>
#include <string>
#include <vector>

namespace ws::pack {

constexpr int kNotStarted = -1;

// The program's exit status, or kNotStarted when it could not be started.
// Arguments in UTF-8.
int runProgram(const std::vector<std::string>& args, const std::filesystem::path& outputFile);

}  // namespace ws::pack
