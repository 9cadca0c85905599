/*
 * Provides the packer's file access, where every failure goes through refuse, which raises an
 * error naming the file. TInputFile reads bounded ranges. TOutputFile writes through a 1 MiB
 * buffer while feeding each byte to a TPeChecksum, and finish patches the sum into an earlier
 * offset. TTemporaryFile names a hidden sibling of the target and deletes it unless commitAs
 * renamed it over the target.
 */
#include "setup-pack/Files.h"

#include <system_error>

#include "common/AppError.h"
#include "common/TextHelpers.h"
#include "vendorcheck/ConfigCheck.h"

namespace ws::pack {
namespace {

constexpr std::size_t kCopyBlock = 1 << 20;

// For target dir/app.exe and tag "x" this gives dir/.app.exe.x.tmp, in the same folder as the
// target.
fs::path temporaryPathFor(const fs::path& target, const std::string& tag) {
  fs::path name(".");
  name += target.filename();
  name += "." + tag + ".tmp";
  return target.parent_path() / name;
}

}  // namespace

void refuse(const fs::path& file, const std::string& problem) {
  raiseError(utf8ToWide(vendor::displayPath(file) + ": error: " + problem));
}

TInputFile::TInputFile(const fs::path& path) : path_(path) {
  std::error_code ec;
  // ec keeps a missing path from throwing here; the open below then refuses it.
  if (fs::is_directory(path, ec)) refuse(path, "is a folder, not a file");
  in_.open(path, std::ios::binary);
  if (!in_) refuse(path, "cannot be read");
  in_.seekg(0, std::ios::end);
  // The size is taken once at open; readAt refuses any range beyond it, even if the file grows
  // later.
  size_ = static_cast<std::uint64_t>(in_.tellg());
}

bool TInputFile::readAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t count) {
  // Written as count > size_ - offset, so offset + count cannot overflow.
  if (offset > size_ || count > size_ - offset) return false;
  // Clears eof or fail left by an earlier read, so the seek can succeed.
  in_.clear();
  in_.seekg(static_cast<std::streamoff>(offset));
  in_.read(reinterpret_cast<char*>(buffer), static_cast<std::streamsize>(count));
  return static_cast<std::size_t>(in_.gcount()) == count;
}

TBytes TInputFile::read(std::uint64_t offset, std::size_t count) {
  TBytes bytes(count);
  if (!readAt(offset, bytes.data(), count)) refuse(path_, "is cut short or damaged");
  return bytes;
}

TBytes TInputFile::readAll() { return read(0, static_cast<std::size_t>(size_)); }

void TPeChecksum::add(const std::uint8_t* data, std::size_t count) {
  // A 32-bit word is the sum of its two 16-bit halves modulo 0xffff, so the
  // words can be added four bytes at a time and folded once at the end.
  std::size_t i = 0;
  // A byte's place in its 16-bit half depends on its absolute position length_ + at: bytes at odd
  // positions go in as the high byte.
  const auto addByte = [&](std::size_t at) { sum_ += std::uint64_t{data[at]} << (8 * ((length_ + at) % 2)); };
  // Bytes go in one at a time until the absolute position is 4-aligned, then as whole words, then
  // the tail singly. Example: length_ 2, count 7 sums bytes 0 and 1 singly, word 2..5, and byte 6
  // singly.
  for (; i < count && (length_ + i) % 4 != 0; ++i) addByte(i);
  for (; i + 4 <= count; i += 4) sum_ += get32(data + i);
  for (; i < count; ++i) addByte(i);
  length_ += count;
}

std::uint32_t TPeChecksum::finish() const {
  // (sum − 1) % 0xffff + 1 maps to 1..0xffff, so a nonzero multiple of 0xffff folds to 0xffff, not
  // 0, and zero stays zero. The file length is then added, as the PE checksum requires.
  const std::uint64_t folded = sum_ == 0 ? 0 : (sum_ - 1) % 0xffff + 1;
  return static_cast<std::uint32_t>(folded + length_);
}

TOutputFile::TOutputFile(const fs::path& path) : path_(path), buffer_(new char[kCopyBlock]) {
  // The buffer is installed before the file is opened.
  out_.rdbuf()->pubsetbuf(buffer_.get(), kCopyBlock);
  out_.open(path, std::ios::binary | std::ios::trunc);
  if (!out_) refuse(path, "cannot be written");
}

void TOutputFile::write(const std::uint8_t* data, std::size_t count) {
  out_.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(count));
  if (!out_) refuse(path_, "cannot be written (disk full?)");
  checksum_.add(data, count);
  position_ += count;
}

void TOutputFile::zeros(std::uint64_t count) {
  // Zeros go through write, so they count toward the checksum and the position.
  static const std::uint8_t kZeros[4096] = {};
  while (count > 0) {
    const std::size_t n = count < sizeof kZeros ? static_cast<std::size_t>(count) : sizeof kZeros;
    write(kZeros, n);
    count -= n;
  }
}

void TOutputFile::copy(TInputFile& from, std::uint64_t offset, std::uint64_t count) {
  // One block is allocated per copy and reused for each 1 MiB step.
  TBytes block(kCopyBlock);
  while (count > 0) {
    const std::size_t n = count < kCopyBlock ? static_cast<std::size_t>(count) : kCopyBlock;
    if (!from.readAt(offset, block.data(), n)) refuse(from.path(), "is cut short or changed while being read");
    write(block.data(), n);
    offset += n;
    count -= n;
  }
}

// The field's bytes were summed as first written, so the caller must have written them as zeros;
// this later write is not added to the checksum.
void TOutputFile::finish(std::uint64_t checksumOffset) {
  std::uint8_t field[4];
  put32(field, checksum_.finish());
  out_.seekp(static_cast<std::streamoff>(checksumOffset));
  out_.write(reinterpret_cast<const char*>(field), sizeof field);
  out_.close();
  if (!out_) refuse(path_, "cannot be written (disk full?)");
}

TTemporaryFile::TTemporaryFile(const fs::path& target, const std::string& tag)
    : path_(temporaryPathFor(target, tag)) {
  std::error_code ec;
  // Removes a leftover temporary, ignoring errors, so writing starts from nothing.
  fs::remove(path_, ec);
}

TTemporaryFile::~TTemporaryFile() {
  std::error_code ec;
  // An uncommitted temporary is deleted, including when a refusal unwinds the stack.
  if (!committed_) fs::remove(path_, ec);
}

void TTemporaryFile::commitAs(const fs::path& target) {
  std::error_code ec;
  // On failure committed_ stays false, so the destructor removes the temporary.
  fs::rename(path_, target, ec);
  if (ec) refuse(target, "cannot be replaced: " + ec.message());
  committed_ = true;
}

}  // namespace ws::pack
