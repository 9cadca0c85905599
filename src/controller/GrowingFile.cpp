/*
 * Serialises writes to one output file with a mutex: open writes the first text and drops the file
 * if that fails, while a failed append only marks failed_.
 */
#include "controller/GrowingFile.h"

namespace ws {

bool TGrowingFile::open(IFileStore& store, const std::wstring& path, const std::string& text) {
  std::lock_guard lock(mutex_);
  failed_ = false;
  file_ = store.createForWrite(path);
  if (file_ && !file_->write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())) file_.reset();
  return file_ != nullptr;
}

void TGrowingFile::append(const std::string& line) {
  const std::string text = line + "\r\n";
  std::lock_guard lock(mutex_);
  // The file is kept after a failed line, so later lines still try to write.
  if (file_ && !file_->write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())) failed_ = true;
}

bool TGrowingFile::current() const {
  std::lock_guard lock(mutex_);
  return file_ && !failed_;
}

void TGrowingFile::close() {
  std::lock_guard lock(mutex_);
  if (file_) file_->close();
  file_.reset();
}

}  // namespace ws
