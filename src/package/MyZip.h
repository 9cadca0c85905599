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
  ChecksumMismatch,  // everything written, but the CRC or the AES code differs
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

  TEntryResult extract(const TZipEntry& entry, const std::string& passwordBytes, IEntrySink& sink);

  // Reads entries' data with buffers of its own, dispatching messages for
  // every block it reads. The readers of one archive may work on several
  // threads at once, each reader on one.
  class TReader {
  public:
    TReader(const TMyZip& zip, IMessageDispatcher& messages);
    ~TReader();
    TReader(const TReader&) = delete;
    TReader& operator=(const TReader&) = delete;
    TEntryResult extract(const TZipEntry& entry, const std::string& passwordBytes, IEntrySink& sink);
    bool read(std::uint64_t offset, std::uint8_t* buffer, std::size_t count);

  private:
    bool dataOffset(const TZipEntry& entry, std::uint64_t& offset);
    struct TDecryption;
    TEntryResult startDecryption(const TZipEntry& entry, const std::string& passwordBytes, std::uint64_t& offset,
                                 std::uint64_t& remaining, TDecryption& decryption);
    TEntryResult checkIntegrity(const TZipEntry& entry, const TEntryDecoder& decoder, TDecryption& decryption,
                                std::uint64_t end);
    TEntryResult stream(TEntryDecoder& decoder, std::uint64_t offset, std::uint64_t remaining,
                        const TDecryption& decryption);

    const TMyZip& zip_;
    IMessageDispatcher& messages_;
    std::unique_ptr<std::uint8_t[]> block_;   // read buffer
    std::unique_ptr<std::uint8_t[]> output_;  // inflate output
    std::unique_ptr<TInflater> inflater_;
  };

private:
  bool findEndRecord(std::uint64_t& endOffset, std::uint64_t& entryCount, std::uint64_t& dirOffset,
                     std::uint64_t& dirSize);
  bool readZip64End(std::uint64_t locatorOffset, std::uint64_t& entryCount, std::uint64_t& dirOffset,
                    std::uint64_t& dirSize);
  bool parseDirectory(const std::vector<std::uint8_t>& dir, std::uint64_t entryCount);

  IArchiveFile& file_;
  TZipNameDecoder decodeOemName_;
  std::vector<TZipEntry> entries_;
  std::uint64_t dataLimit_ = 0;  // entries' data ends before the central directory
  TReader reader_;
};

}  // namespace ws
