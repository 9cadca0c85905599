/*
 * Runs a program on Windows. The UTF-8 arguments are quoted into one command line, and output and
 * errors go to a file handle that the child inherits. The call waits for the program to end and
 * returns its exit code, or kNotStarted when the file, the process or the exit code cannot be had.
 */
#include <windows.h>

#include "common/TextHelpers.h"
#include "common/Win32Handle.h"
#include "setup-pack/RunProgram.h"

namespace ws::pack {
namespace {

// One argument as CommandLineToArgvW reads it back: quotes and the
// backslashes before them escaped.
std::wstring quoted(const std::wstring& arg) {
  // An argument is left bare when it is non-empty and has no spaces, tabs or quotes; an empty
  // argument becomes a pair of quotes so that it is not lost.
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled and one more is added to escape the quote, so one
    // backslash followed by a quote becomes three and the quote. Elsewhere backslashes stay as
    // they are.
    out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  // Trailing backslashes are doubled so that they do not escape the closing quote.
  out.append(2 * backslashes, L'\\');
  return out + L"\"";
}

}  // namespace

int runProgram(const std::vector<std::string>& args, const std::filesystem::path& outputFile) {
  std::wstring commandLine;
  for (const auto& a : args) commandLine += (commandLine.empty() ? L"" : L" ") + quoted(utf8ToWide(a));
  // Inheritable, so the child can write to the file.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  TWin32Handle output(CreateFileW(outputFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!output.valid()) return kNotStarted;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = startup.hStdError = output.get();
  startup.hStdInput = nullptr;
  PROCESS_INFORMATION process{};
  // Inheritance is set to TRUE to hand the output handle to the child; the command line must be
  // writable, hence data().
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                      &startup, &process))
    return kNotStarted;
  TWin32Handle processHandle(process.hProcess);
  TWin32Handle threadHandle(process.hThread);
  WaitForSingleObject(processHandle.get(), INFINITE);
  DWORD code = 0;
  if (!GetExitCodeProcess(processHandle.get(), &code)) return kNotStarted;
  return static_cast<int>(code);
}

}  // namespace ws::pack
