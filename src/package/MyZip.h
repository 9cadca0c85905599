#pragma once
// A ZIP reader on zlib's raw inflate: the central directory (ZIP64 included),
// stored and deflated entries, traditional PKWARE and WinZip AES encryption.
// Every size and offset read from the archive is checked against the file
// before it is used, so a hostile archive ends as a failure, not a crash.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "package/MessageDispatcher.h"
#include "package/PackageFileSystem.h"

namespace ws {

enum class TZipEncryption { None, ZipCrypto, WinZipAes };

struct TZipEntry {
  std::wstring name;  // as stored, "/" or "\" between folders
  bool isFolder = false;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;  // the compression method (for AES, the one behind it)
  std::uint16_t dosTime = 0;
  std::uint16_t dosDate = 0;
  std::uint32_t crc = 0;
  std::uint64_t compressedSize = 0;
  std::uint64_t size = 0;
  std::uint64_t localHeaderOffset = 0;
  std::uint32_t attributes = 0;  // MS-DOS attribute byte
  TZipEncryption encryption = TZipEncryption::None;
  int aesStrength = 0;  // 1, 2, 3
  int aesVersion = 0;   // 1 = AE-1 (CRC kept), 2 = AE-2 (no CRC)
};

// MS-DOS code page 437 to UTF-16, for names without the UTF-8 flag.
std::wstring cp437ToWide(const std::uint8_t* bytes, std::size_t count);

// Decodes names stored without the UTF-8 flag (in an OEM code page).
using TZipNameDecoder = std::wstring (*)(const std::uint8_t* bytes, std::size_t count);

// What became of one entry's data.
enum class TEntryResult {
  Done,
  WrongPassword,     // nothing written
  Unsupported,       // method or encryption not read; nothing written
  Unwritable,        // the sink refused to open; nothing written
  ChecksumMismatch,  // everything written, but the CRC differs
  AuthenticationFailed,  // everything written, but the AES authentication code differs
  WriteFailed,       // the sink failed while writing
  Damaged,           // undecodable, truncated or longer than declared
};

// Receives an entry's decoded data.
class IEntrySink {
public:
  virtual ~IEntrySink() = default;
  // Called once the password is accepted and before the first byte; false
  // when the output cannot be opened.
  virtual bool open() = 0;
  virtual bool write(const std::uint8_t* data, std::size_t count) = 0;
};

class TInflater;
class TEntryDecoder;
class TZipCryptoDecryptor;

class TMyZip {
public:
  static constexpr std::size_t kReadBlock = 32768;

  TMyZip(IArchiveFile& file, IMessageDispatcher& messages, TZipNameDecoder decodeOemName = cp437ToWide);
  ~TMyZip();
  TMyZip(const TMyZip&) = delete;
  TMyZip& operator=(const TMyZip&) = delete;

  // Reads the central directory; false when the file is not a ZIP archive
  // this reader understands or its directory is damaged.
  bool readDirectory();
  const std::vector<TZipEntry>& entries() const { return entries_; }
  // False for a file entry whose compression or encryption this reader does
  // not read (its extraction gives Unsupported before reading anything).
  static bool canRead(const TZipEntry& entry);

  TEntryResult extract(const TZipEntry& entry, const std::string& passwordBytes, IEntrySink& sink);

  // One entry's data step by step, with buffers of its own reused from entry
  // to entry, so that one thread can keep several entries under way and
  // decrypt their blocks together. Messages are dispatched for every block
  // read. Runs of one archive may work on several threads at once.
  class TEntryRun {
  public:
    TEntryRun(const TMyZip& zip, IMessageDispatcher& messages);
    ~TEntryRun();
    TEntryRun(const TEntryRun&) = delete;
    TEntryRun& operator=(const TEntryRun&) = delete;

    // Finds the data, checks the password and opens the sink; Done when the
    // data can be streamed (which hasMore() tells).
    TEntryResult start(const TZipEntry& entry, const std::string& passwordBytes, IEntrySink& sink);
    bool hasMore() const { return remaining_ > 0; }
    // Reads the next block; false when the archive ends before it.
    bool readBlock();
    // The block's traditional decryption, for the caller to do together with
    // other entries' (decryptTogether); null when the entry has none.
    TZipCryptoDecryptor* zipCrypto();
    std::uint8_t* block() { return block_.get(); }
    std::size_t blockSize() const { return blockSize_; }
    // Decrypts the block unless that was done by the caller, then inflates
    // and writes it.
    TEntryResult feedBlock(bool decrypted);
    // After the last block: the size, the CRC and the authentication code.
    TEntryResult finish();
    // Start to finish, block by block.
    TEntryResult extract(const TZipEntry& entry, const std::string& passwordBytes, IEntrySink& sink);

  private:
    bool dataOffset(const TZipEntry& entry, std::uint64_t& offset);
    TEntryResult startDecryption(const TZipEntry& entry, const std::string& passwordBytes);

    const TMyZip& zip_;
    IMessageDispatcher& messages_;
    std::unique_ptr<std::uint8_t[]> block_;   // read buffer
    std::unique_ptr<std::uint8_t[]> output_;  // inflate output
    std::unique_ptr<TInflater> inflater_;
    struct TDecryption;
    std::unique_ptr<TDecryption> decryption_;
    std::unique_ptr<TEntryDecoder> decoder_;
    const TZipEntry* entry_ = nullptr;
    std::uint64_t offset_ = 0;
    std::uint64_t remaining_ = 0;
    std::size_t blockSize_ = 0;
  };

  // Reads `count` bytes at `offset` in blocks, dispatching messages for each.
  bool read(IMessageDispatcher& messages, std::uint64_t offset, std::uint8_t* buffer, std::size_t count) const;

private:
  bool findEndRecord(std::uint64_t& endOffset, std::uint64_t& entryCount, std::uint64_t& dirOffset,
                     std::uint64_t& dirSize);
  bool readZip64End(std::uint64_t locatorOffset, std::uint64_t& entryCount, std::uint64_t& dirOffset,
                    std::uint64_t& dirSize);
  bool parseDirectory(const std::vector<std::uint8_t>& dir, std::uint64_t entryCount);

  IArchiveFile& file_;
  IMessageDispatcher& messages_;
  TZipNameDecoder decodeOemName_;
  std::vector<TZipEntry> entries_;
  std::uint64_t dataLimit_ = 0;  // entries' data ends before the central directory
  TEntryRun run_;
};

}  // namespace ws
