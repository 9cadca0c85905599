#pragma once
// A file written as it grows, a line at a time and from any thread: what an
// installation writes into it is on disk however the run ends.
#include <memory>
#include <mutex>
#include <string>

#include "webapi/HttpDownload.h"

namespace ws {

class TGrowingFile {
public:
  // Creates (or replaces) the file with its first text; false when it cannot be written.
  bool open(IFileStore& store, const std::wstring& path, const std::string& text);
  // One line, its end added.
  void append(const std::string& line);
  // False when the file was not opened or a line could not be written.
  bool current() const;
  // Lets go of the file, so that it can be replaced or deleted.
  void close();

private:
  mutable std::mutex mutex_;
  std::unique_ptr<IOutputFile> file_;
  bool failed_ = false;
};

}  // namespace ws
