/*
 * Reads a ZIP archive in two phases. readDirectory finds the end record near the file's tail,
 * following a ZIP64 locator when one precedes it, then parseDirectory turns each central header
 * into a TZipEntry. TEntryRun extracts one entry: start checks canRead, finds the data behind the
 * local header, verifies the password and opens the sink. readBlock and feedBlock then stream
 * blocks through decryption into TEntryDecoder, and finish checks the size, the AES code and the
 * CRC. Every file read goes through read, which checks the range against the file size.
 */
#include "package/MyZip.h"

#include <zlib.h>

#include <algorithm>
#include <memory>

#include "common/TextHelpers.h"
#include "package/EntryDecoder.h"
#include "package/WinZipAes.h"
#include "package/ZipCrypto.h"

namespace ws {
namespace {

constexpr std::uint32_t kLocalHeaderSig = 0x04034B50;
constexpr std::uint32_t kCentralHeaderSig = 0x02014B50;
constexpr std::uint32_t kEndSig = 0x06054B50;
constexpr std::uint32_t kZip64EndSig = 0x06064B50;
constexpr std::uint32_t kZip64LocatorSig = 0x07064B50;
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kZip64EndSize = 56;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kMaxComment = 0xFFFF;

constexpr std::uint16_t kFlagEncrypted = 0x0001;
constexpr std::uint16_t kFlagDescriptor = 0x0008;
constexpr std::uint16_t kFlagStrongEncryption = 0x0040;
constexpr std::uint16_t kFlagUtf8 = 0x0800;

constexpr std::uint16_t kMethodStored = kZipMethodStored;
constexpr std::uint16_t kMethodDeflated = kZipMethodDeflated;
constexpr std::uint16_t kMethodAes = 99;

constexpr std::uint16_t kExtraZip64 = 0x0001;
constexpr std::uint16_t kExtraAes = 0x9901;
constexpr std::uint16_t kExtraUnicodePath = 0x7075;

constexpr int kHostUnix = 3;
constexpr int kHostMac = 19;

constexpr std::uint32_t kKeptAttributes =
    kFileAttrReadOnly | kFileAttrHidden | kFileAttrSystem | kFileAttrDirectory | kFileAttrArchive;

// Little-endian reads assembled from single bytes, so host byte order and alignment do not matter:
// bytes 0x34 0x12 give 0x1234.
std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t le32(const std::uint8_t* p) { return le16(p) | (std::uint32_t(le16(p + 2)) << 16); }
std::uint64_t le64(const std::uint8_t* p) { return le32(p) | (std::uint64_t(le32(p + 4)) << 32); }

// True when [offset, offset + count) lies inside [0, limit).
bool fits(std::uint64_t offset, std::uint64_t count, std::uint64_t limit) {
  // Compares by subtraction so that offset + count cannot wrap: offset 10, count 5 and limit 15
  // fit, while offset 16 fails before the subtraction is reached.
  return offset <= limit && count <= limit - offset;
}

// Indexed by the byte minus 0x80; cp437ToWide copies bytes below 0x80 through unchanged.
constexpr char16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// The extra fields a central header may carry that this reader needs.
struct TExtraFields {
  std::string unicodeName;  // Info-ZIP's UTF-8 copy of the name, when it matches the name stored
  bool hasAes = false;
  int aesVersion = 0;
  int aesStrength = 0;
  std::uint16_t aesMethod = 0;
};

// ZIP64 values appear only for the fields saturated in the header, in a fixed order.
bool applyZip64(const std::uint8_t* p, std::size_t size, TZipEntry& e, bool wideSize, bool wideCompressed,
                bool wideOffset) {
  std::size_t pos = 0;
  // Each saturated field takes the next 8 bytes, in the order size, compressed size, offset. With
  // only the last two saturated, bytes 0-7 go to compressedSize and 8-15 to localHeaderOffset, and
  // a record shorter than 16 bytes fails.
  const auto take = [&](std::uint64_t& field) {
    if (pos + 8 > size) return false;
    field = le64(p + pos);
    pos += 8;
    return true;
  };
  return (!wideSize || take(e.size)) && (!wideCompressed || take(e.compressedSize)) && (!wideOffset || take(e.localHeaderOffset));
}

bool parseExtra(const std::uint8_t* p, std::size_t size, TZipEntry& e, bool wideSize, bool wideCompressed, bool wideOffset,
                const std::uint8_t* rawName, std::size_t rawNameSize, TExtraFields& extra) {
  bool zip64Seen = false;
  // Each record starts with a 2-byte id and a 2-byte length; 1 to 3 leftover bytes too few for a
  // record are ignored.
  for (std::size_t pos = 0; pos + 4 <= size;) {
    const std::uint16_t id = le16(p + pos);
    const std::uint16_t len = le16(p + pos + 2);
    pos += 4;
    // A record that runs past the extra area fails the whole directory.
    if (len > size - pos) return false;
    const std::uint8_t* data = p + pos;
    if (id == kExtraZip64 && !zip64Seen) {
      zip64Seen = true;
      if (!applyZip64(data, len, e, wideSize, wideCompressed, wideOffset)) return false;
    } else if (id == kExtraUnicodePath && len >= 5 && data[0] == 1 &&
               le32(data + 1) == crc32(0, rawName, static_cast<uInt>(rawNameSize))) {
      // Accepted only for version 1 with a stored CRC that matches the raw name, so a Unicode name
      // written for some other name is ignored. The UTF-8 text follows those 5 bytes.
      extra.unicodeName.assign(reinterpret_cast<const char*>(data + 5), len - 5);
    } else if (id == kExtraAes && len >= 7) {
      // Bytes 2 and 3 are not read; the strength is byte 4, and bytes 5-6 hold the compression
      // method behind the encryption.
      extra.hasAes = true;
      extra.aesVersion = le16(data);
      extra.aesStrength = data[4];
      extra.aesMethod = le16(data + 5);
    }
    pos += len;
  }
  // Saturated fields with no ZIP64 record to replace them are taken as they are.
  return true;
}

bool isUtf8(const std::uint8_t* p, std::size_t size) {
  for (std::size_t i = 0; i < size;) {
    const std::uint8_t b = p[i];
    // The lead byte gives the count of continuation bytes. A stray continuation byte or a lead
    // with five high bits set maps to 4 and is refused.
    const std::size_t extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : 4;
    // 0xC0 and 0xC1 are refused as two-byte leads, and a cut-off sequence fails: 0xC3 as the final
    // byte needs 1 more byte, but size - i - 1 is 0.
    if (extra == 4 || (extra == 1 && b < 0xC2) || extra > size - i - 1) return false;
    for (std::size_t k = 1; k <= extra; ++k)
      if ((p[i + k] & 0xC0) != 0x80) return false;
    i += extra + 1;
  }
  return true;
}

// UTF-8 with the flag or Info-ZIP's Unicode path field; otherwise the OEM code
// page, except for names from Unix or macOS, whose tools store the bytes of
// their (UTF-8) file names as they are.
std::wstring decodeName(const std::uint8_t* name, std::size_t size, bool utf8Flag, int host, const TExtraFields& extra,
                        TZipNameDecoder decodeOemName) {
  const auto utf8 = [](const std::uint8_t* p, std::size_t n) { return utf8ToWide(std::string(reinterpret_cast<const char*>(p), n)); };
  // An empty Unicode name counts as absent, so the stored bytes are decoded instead.
  if (!extra.unicodeName.empty())
    return utf8(reinterpret_cast<const std::uint8_t*>(extra.unicodeName.data()), extra.unicodeName.size());
  // host is the high byte of the creator version. Unix or macOS names without the flag are read as
  // UTF-8 only when they are well formed; otherwise the OEM decoder is used.
  if (utf8Flag || ((host == kHostUnix || host == kHostMac) && isUtf8(name, size))) return utf8(name, size);
  return decodeOemName(name, size);
}

}  // namespace

std::wstring cp437ToWide(const std::uint8_t* bytes, std::size_t count) {
  std::wstring out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i)
    out.push_back(bytes[i] < 0x80 ? static_cast<wchar_t>(bytes[i]) : static_cast<wchar_t>(kCp437High[bytes[i] - 0x80]));
  return out;
}

bool TMyZip::read(IMessageDispatcher& messages, std::uint64_t offset, std::uint8_t* buffer, std::size_t count) const {
  // The whole range is checked up front, so a request running past the end reads nothing.
  if (!fits(offset, count, file_.size())) return false;
  while (count > 0) {
    // Messages are dispatched before each chunk: 70000 bytes are read as 32768, 32768 and 4464,
    // with three dispatches.
    messages.dispatchPending();
    const std::size_t chunk = std::min(count, kReadBlock);
    if (!file_.readAt(offset, buffer, chunk)) return false;
    offset += chunk;
    buffer += chunk;
    count -= chunk;
  }
  return true;
}

bool TMyZip::findEndRecord(std::uint64_t& endOffset, std::uint64_t& entryCount, std::uint64_t& dirOffset,
                           std::uint64_t& dirSize) {
  const std::uint64_t fileSize = file_.size();
  if (fileSize < kEndSize) return false;
  // The end record is 22 bytes plus a comment of up to 65535 bytes, so it lies within the last
  // 65557 bytes, or the whole file when that is smaller.
  const std::size_t tailSize = static_cast<std::size_t>(std::min<std::uint64_t>(fileSize, kEndSize + kMaxComment));
  const std::uint64_t tailStart = fileSize - tailSize;
  std::vector<std::uint8_t> tail(tailSize);
  if (!read(messages_, tailStart, tail.data(), tailSize)) return false;
  // Scans backward from the last position where the record fits, so the match nearest the end
  // wins. A candidate counts only if its comment ends inside the tail.
  for (std::size_t pos = tailSize - kEndSize + 1; pos-- > 0;) {
    const std::uint8_t* p = tail.data() + pos;
    if (le32(p) != kEndSig || pos + kEndSize + le16(p + 20) > tailSize) continue;
    endOffset = tailStart + pos;
    entryCount = le16(p + 10);
    dirSize = le32(p + 12);
    dirOffset = le32(p + 16);
    if (endOffset >= kZip64LocatorSize) {
      std::uint8_t locator[kZip64LocatorSize];
      const std::uint64_t locatorOffset = endOffset - kZip64LocatorSize;
      if (read(messages_, locatorOffset, locator, sizeof locator) && le32(locator) == kZip64LocatorSig) {
        // A locator signature followed by a bad ZIP64 record fails the archive instead of falling
        // back to the 32-bit fields.
        if (!readZip64End(locatorOffset, entryCount, dirOffset, dirSize)) return false;
        // endOffset becomes the ZIP64 end record's offset, so readDirectory requires the directory
        // to end before that record.
        endOffset = le64(locator + 8);
      }
    }
    return true;
  }
  return false;
}

bool TMyZip::readZip64End(std::uint64_t locatorOffset, std::uint64_t& entryCount, std::uint64_t& dirOffset,
                          std::uint64_t& dirSize) {
  std::uint8_t locator[kZip64LocatorSize];
  if (!read(messages_, locatorOffset, locator, sizeof locator)) return false;
  const std::uint64_t recordOffset = le64(locator + 8);
  std::uint8_t record[kZip64EndSize];
  if (!fits(recordOffset, kZip64EndSize, locatorOffset) || !read(messages_, recordOffset, record, sizeof record) ||
      le32(record) != kZip64EndSig)
    return false;
  // The ZIP64 end record holds the entry total, directory size and directory offset at bytes 32,
  // 40 and 48.
  entryCount = le64(record + 32);
  dirSize = le64(record + 40);
  dirOffset = le64(record + 48);
  return true;
}

bool TMyZip::readDirectory() {
  entries_.clear();
  std::uint64_t endOffset = 0, entryCount = 0, dirOffset = 0, dirSize = 0;
  if (!findEndRecord(endOffset, entryCount, dirOffset, dirSize)) return false;
  // Each header takes at least 46 bytes, so the count cannot ask for more
  // entries than the directory's bytes can hold.
  if (!fits(dirOffset, dirSize, endOffset) || entryCount > dirSize / kCentralHeaderSize) return false;
  // dirSize is bounded by endOffset, which lies inside the file, so this buffer is never larger
  // than the file.
  std::vector<std::uint8_t> dir(static_cast<std::size_t>(dirSize));
  if (!read(messages_, dirOffset, dir.data(), dir.size())) return false;
  // Entry data must lie before the directory; dataOffset checks against this limit.
  dataLimit_ = dirOffset;
  return parseDirectory(dir, entryCount);
}

bool TMyZip::parseDirectory(const std::vector<std::uint8_t>& dir, std::uint64_t entryCount) {
  entries_.reserve(static_cast<std::size_t>(entryCount));
  std::size_t pos = 0;
  for (std::uint64_t i = 0; i < entryCount; ++i) {
    if (!fits(pos, kCentralHeaderSize, dir.size())) return false;
    const std::uint8_t* h = dir.data() + pos;
    if (le32(h) != kCentralHeaderSig) return false;
    const std::size_t nameLen = le16(h + 28), extraLen = le16(h + 30), commentLen = le16(h + 32);
    if (!fits(pos + kCentralHeaderSize, nameLen + extraLen + commentLen, dir.size())) return false;
    TZipEntry e;
    e.flags = le16(h + 8);
    e.method = le16(h + 10);
    e.dosTime = le16(h + 12);
    e.dosDate = le16(h + 14);
    e.crc = le32(h + 16);
    e.compressedSize = le32(h + 20);
    e.size = le32(h + 24);
    // Of the external attributes, only the read-only, hidden, system, directory and archive bits
    // are kept.
    e.attributes = le32(h + 38) & kKeptAttributes;
    e.localHeaderOffset = le32(h + 42);
    const std::uint8_t* name = h + kCentralHeaderSize;
    TExtraFields extra;
    if (!parseExtra(name + nameLen, extraLen, e, e.size == 0xFFFFFFFF, e.compressedSize == 0xFFFFFFFF,
                    e.localHeaderOffset == 0xFFFFFFFF, name, nameLen, extra))
      return false;
    e.name = decodeName(name, nameLen, (e.flags & kFlagUtf8) != 0, h[5], extra, decodeOemName_);
    if (e.flags & kFlagEncrypted) {
      e.encryption = TZipEncryption::ZipCrypto;
      // Method 99 without an AES extra field stays ZipCrypto, and canRead then refuses it because
      // 99 is neither stored nor deflated.
      if (e.method == kMethodAes && extra.hasAes) {
        e.encryption = TZipEncryption::WinZipAes;
        // The real compression method replaces 99, so canRead and the decoder see stored or
        // deflated.
        e.method = extra.aesMethod;
        e.aesVersion = extra.aesVersion;
        e.aesStrength = extra.aesStrength;
      }
    }
    const wchar_t last = e.name.empty() ? L'\0' : e.name.back();
    // A trailing slash or backslash marks a folder, as does the directory attribute on an entry
    // with no data.
    e.isFolder = last == L'/' || last == L'\\' ||
                 ((e.attributes & kFileAttrDirectory) && e.size == 0 && e.compressedSize == 0);
    entries_.push_back(std::move(e));
    pos += kCentralHeaderSize + nameLen + extraLen + commentLen;
  }
  return true;
}


bool TMyZip::TEntryRun::dataOffset(const TZipEntry& entry, std::uint64_t& offset) {
  std::uint8_t h[kLocalHeaderSize];
  if (!fits(entry.localHeaderOffset, kLocalHeaderSize, zip_.dataLimit_) ||
      !zip_.read(messages_, entry.localHeaderOffset, h, sizeof h) || le32(h) != kLocalHeaderSig)
    return false;
  // The local header's own name and extra lengths decide where the data begins, since they may
  // differ from the central copies: offset 1000 with a name of 8 and no extra gives 1038.
  offset = entry.localHeaderOffset + kLocalHeaderSize + le16(h + 26) + le16(h + 28);
  // The compressed data, including any encryption header and AES code, must also end before the
  // central directory.
  return fits(offset, entry.compressedSize, zip_.dataLimit_);
}

// The decryption state of one entry, set up from its encryption header.
struct TMyZip::TEntryRun::TDecryption {
  std::unique_ptr<TZipCryptoDecryptor> zipCrypto;
  std::unique_ptr<TWinZipAesDecryptor> aes;
};

TEntryResult TMyZip::extract(const TZipEntry& entry, const std::string& passwordBytes, IEntrySink& sink) {
  return run_.extract(entry, passwordBytes, sink);
}

TEntryResult TMyZip::TEntryRun::extract(const TZipEntry& entry, const std::string& passwordBytes, IEntrySink& sink) {
  const TEntryResult started = start(entry, passwordBytes, sink);
  if (started != TEntryResult::Done) return started;
  while (hasMore()) {
    if (!readBlock()) return TEntryResult::Damaged;
    const TEntryResult fed = feedBlock(false);
    if (fed != TEntryResult::Done) return fed;
  }
  return finish();
}

bool TMyZip::canRead(const TZipEntry& entry) {
  // Only stored and deflated data are read, never under the strong-encryption flag. AES also needs
  // a strength with a known salt size and version 1 or 2.
  if ((entry.method != kMethodStored && entry.method != kMethodDeflated) || (entry.flags & kFlagStrongEncryption))
    return false;
  return entry.encryption != TZipEncryption::WinZipAes ||
         (TWinZipAesDecryptor::saltSize(entry.aesStrength) != 0 && (entry.aesVersion == 1 || entry.aesVersion == 2));
}

TEntryResult TMyZip::TEntryRun::start(const TZipEntry& entry, const std::string& passwordBytes, IEntrySink& sink) {
  entry_ = &entry;
  // Cleared first so that hasMore() is false on any early return and no decoder from a previous
  // entry is fed.
  remaining_ = 0;
  decoder_.reset();
  if (!canRead(entry)) return TEntryResult::Unsupported;
  if (!dataOffset(entry, offset_)) return TEntryResult::Damaged;
  remaining_ = entry.compressedSize;
  const TEntryResult accepted = startDecryption(entry, passwordBytes);
  if (accepted != TEntryResult::Done) {
    // remaining_ is zeroed on every failure so that a caller's hasMore() loop does not run.
    remaining_ = 0;
    return accepted;
  }
  // The buffers and the inflater are made once, for the first entry that gets this far, and reused
  // afterwards.
  if (!output_) {
    output_.reset(new std::uint8_t[TEntryDecoder::kOutputBlock]);
    block_.reset(new std::uint8_t[kReadBlock]);
    inflater_ = std::make_unique<TInflater>();
  }
  decoder_ = std::make_unique<TEntryDecoder>(entry, sink, *inflater_, output_.get());
  if (!sink.open()) {
    remaining_ = 0;
    return TEntryResult::Unwritable;
  }
  return TEntryResult::Done;
}

bool TMyZip::TEntryRun::readBlock() {
  // The final block holds whatever is left, for example 4464 bytes out of 70000.
  blockSize_ = static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, kReadBlock));
  if (!zip_.read(messages_, offset_, block_.get(), blockSize_)) return false;
  offset_ += blockSize_;
  remaining_ -= blockSize_;
  return true;
}

// Valid only after start returned Done, because only then has startDecryption made decryption_.
TZipCryptoDecryptor* TMyZip::TEntryRun::zipCrypto() { return decryption_->zipCrypto.get(); }

TEntryResult TMyZip::TEntryRun::feedBlock(bool decrypted) {
  // ZipCrypto is skipped when the caller has already decrypted the block; AES decryption always
  // happens here.
  if (!decrypted && decryption_->zipCrypto) decryption_->zipCrypto->decrypt(block_.get(), blockSize_);
  if (decryption_->aes) decryption_->aes->decrypt(block_.get(), blockSize_);
  return decoder_->feed(block_.get(), blockSize_);
}

// Reads the encryption header in front of the data and checks the password
// with it; `offset_` and `remaining_` then cover the encrypted data alone.
TEntryResult TMyZip::TEntryRun::startDecryption(const TZipEntry& entry, const std::string& passwordBytes) {
  // Made fresh for each entry, so an unencrypted entry has neither decryptor and nothing carries
  // over from the previous entry.
  decryption_ = std::make_unique<TDecryption>();
  TDecryption& decryption = *decryption_;
  if (entry.encryption == TZipEncryption::ZipCrypto) {
    std::uint8_t header[TZipCryptoDecryptor::kHeaderSize];
    if (remaining_ < sizeof header || !zip_.read(messages_, offset_, header, sizeof header)) return TEntryResult::Damaged;
    decryption.zipCrypto = std::make_unique<TZipCryptoDecryptor>(passwordBytes);
    // With a data descriptor the check byte is the high byte of the DOS time, otherwise the high
    // byte of the CRC: a CRC of 0x12345678 gives 0x12.
    const auto check = static_cast<std::uint8_t>((entry.flags & kFlagDescriptor) ? entry.dosTime >> 8 : entry.crc >> 24);
    if (!decryption.zipCrypto->acceptHeader(header, check)) return TEntryResult::WrongPassword;
    offset_ += sizeof header;
    remaining_ -= sizeof header;
  } else if (entry.encryption == TZipEncryption::WinZipAes) {
    const std::size_t saltSize = TWinZipAesDecryptor::saltSize(entry.aesStrength);
    const std::size_t headerSize = saltSize + TWinZipAesDecryptor::kVerifierSize;
    std::uint8_t header[16 + TWinZipAesDecryptor::kVerifierSize];
    // The data must hold the salt, the verifier and the trailing authentication code.
    if (remaining_ < headerSize + TWinZipAesDecryptor::kAuthCodeSize || !zip_.read(messages_, offset_, header, headerSize))
      return TEntryResult::Damaged;
    decryption.aes = TWinZipAesDecryptor::create(passwordBytes, entry.aesStrength, header, header + saltSize);
    if (!decryption.aes) return TEntryResult::WrongPassword;
    offset_ += headerSize;
    // The authentication code after the data is excluded from remaining_, so it is never fed;
    // finish reads it at offset_.
    remaining_ -= headerSize + TWinZipAesDecryptor::kAuthCodeSize;
  }
  return TEntryResult::Done;
}

// The AES authentication code (which follows the data) and the CRC, which
// AE-2 leaves out.
TEntryResult TMyZip::TEntryRun::finish() {
  // The size and the end of the deflate stream are checked before the authentication code and the
  // CRC.
  const TEntryResult complete = decoder_->finish();
  if (complete != TEntryResult::Done) return complete;
  if (decryption_->aes) {
    std::uint8_t code[TWinZipAesDecryptor::kAuthCodeSize];
    // After the last readBlock, offset_ points just past the encrypted data, where the code is
    // stored.
    if (!zip_.read(messages_, offset_, code, sizeof code)) return TEntryResult::Damaged;
    if (!decryption_->aes->authCodeMatches(code)) return TEntryResult::AuthenticationFailed;
    // AE-2 relies on the authentication code alone, so a match ends the check without the CRC.
    if (entry_->aesVersion == 2) return TEntryResult::Done;
  }
  return decoder_->crcMatches() ? TEntryResult::Done : TEntryResult::ChecksumMismatch;
}

TMyZip::TEntryRun::TEntryRun(const TMyZip& zip, IMessageDispatcher& messages) : zip_(zip), messages_(messages) {}

// Defined here, where TDecryption, TInflater and TEntryDecoder are complete, because unique_ptr
// needs complete types to delete them.
TMyZip::TEntryRun::~TEntryRun() = default;

TMyZip::TMyZip(IArchiveFile& file, IMessageDispatcher& messages, TZipNameDecoder decodeOemName)
    : file_(file), messages_(messages), decodeOemName_(decodeOemName), run_(*this, messages) {}

TMyZip::~TMyZip() = default;

}  // namespace ws
