/*
 * Test helpers for the package tests: a temporary folder, file and tree I/O with long contents
 * summarized, a shell runner, a fixed sample tree, and a zip writer. buildZip lays out each
 * entry's local header and data while building its central header beside them. It then appends the
 * central directory, the optional ZIP64 end records and the classic end record. The TEntrySpec
 * fields let a test overstate sizes, replace stored bytes, or set method, host and flags,
 * producing headers that disagree with the data. rawDeflate and crcOf call zlib to supply
 * compressed bodies and checksums.
 */
#include "ZipFixtures.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace ws::testing {

TTempDir::TTempDir() {
  std::string pattern = (fs::temp_directory_path() / "pkgtest-XXXXXX").string();
  // mkdtemp fills in the trailing XXXXXX inside the buffer, so pattern then names the folder it
  // created; failure throws.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
  path_ = pattern;
}

TTempDir::~TTempDir() {
  // The error_code overload keeps the destructor from throwing.
  std::error_code ec;
  // Read-only files inside are removable: the folder is ours.
  fs::remove_all(path_, ec);
}

void writeBytes(const fs::path& path, const std::string& data) {
  // Parent folders are created first so nested tree paths such as docs/deep/inner can be written.
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

std::string readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::map<std::string, std::string> readTree(const fs::path& root) {
  std::map<std::string, std::string> files;
  // A missing root yields an empty map instead of an iterator exception.
  if (!fs::exists(root)) return files;
  for (const auto& item : fs::recursive_directory_iterator(root))
    if (item.is_regular_file()) files[fs::relative(item.path(), root).generic_string()] = readBytes(item.path());
  return digest(files);
}

std::map<std::string, std::string> digest(const std::map<std::string, std::string>& files) {
  std::map<std::string, std::string> out;
  for (const auto& [name, data] : files) {
    // Contents of up to 64 bytes stay verbatim; longer ones become size and CRC text, which fits
    // the 48-byte buffer.
    if (data.size() <= 64) {
      out[name] = data;
      continue;
    }
    char text[48];
    std::snprintf(text, sizeof text, "<%zu bytes, crc %08x>", data.size(), crcOf(data));
    out[name] = text;
  }
  return out;
}

// The parentheses group the command so the redirection covers all of it.
bool run(const std::string& command) { return std::system(("(" + command + ") >/dev/null 2>&1").c_str()) == 0; }

std::map<std::string, std::string> sampleTree() {
  // The fixed seed makes the noise identical on every run.
  std::mt19937 random(42);
  std::string noise(150000, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i) + " of the package\n";
  return {{"top.txt", "top\n"},
          {"empty.txt", ""},
          {"docs/readme.txt", text},
          {"docs/deep/inner/noise.bin", noise}};
}

void writeTree(const fs::path& root, const std::map<std::string, std::string>& files) {
  for (const auto& [name, data] : files) writeBytes(root / name, data);
}

std::string rawDeflate(const std::string& data) {
  z_stream s{};
  // Negative window bits give a raw deflate stream with no zlib header or trailer, which is how
  // zip stores deflated data.
  deflateInit2(&s, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // deflateBound gives a buffer large enough for one Z_FINISH call; the buffer is then trimmed to
  // total_out.
  std::string out(deflateBound(&s, data.size()), '\0');
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  s.avail_in = static_cast<uInt>(data.size());
  s.next_out = reinterpret_cast<Bytef*>(out.data());
  s.avail_out = static_cast<uInt>(out.size());
  deflate(&s, Z_FINISH);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

std::uint32_t crcOf(const std::string& data) {
  return static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

namespace {

// Zip fields are little-endian: the low byte goes first.
void put16(std::string& s, std::uint64_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& s, std::uint64_t v) {
  put16(s, v & 0xFFFF);
  put16(s, (v >> 16) & 0xFFFF);
}
void put64(std::string& s, std::uint64_t v) {
  put32(s, v & 0xFFFFFFFF);
  put32(s, v >> 32);
}

}  // namespace

std::string unicodePathField(const std::string& rawName, const std::string& utf8Name) {
  std::string field;
  // Field id, then a length of 5 (one version byte and a 4-byte CRC) plus the UTF-8 name. The CRC
  // of the raw name lets a reader tell whether the field still matches.
  put16(field, 0x7075);
  put16(field, 5 + utf8Name.size());
  field += '\x01';
  put32(field, crcOf(rawName));
  return field + utf8Name;
}

std::string buildZip(const std::vector<TEntrySpec>& entries, bool zip64End) {
  std::string archive, central;
  for (const TEntrySpec& e : entries) {
    // Stored bytes override everything. CRC and size default to the real data, so overriding them
    // produces headers that lie.
    const std::string body = e.stored ? *e.stored : e.deflate ? rawDeflate(e.data) : e.data;
    const std::uint32_t crc = e.crc.value_or(crcOf(e.data));
    const std::uint64_t size = e.declaredSize.value_or(e.data.size());
    // Offset of this entry's local header, repeated in its central header.
    const std::uint64_t offset = archive.size();
    const std::uint16_t method = e.method.value_or(e.deflate ? 8 : 0);
    std::string extra;
    // ZIP64 extra field id 1 with 24 bytes: uncompressed size, compressed size and local header
    // offset. Only the central header carries it, since the local extra length is written as 0.
    if (e.zip64) {
      put16(extra, 0x0001);
      put16(extra, 24);
      put64(extra, size);
      put64(extra, body.size());
      put64(extra, offset);
    }
    // Saturates every 32-bit size and offset of a zip64 entry, so a reader has to take them from
    // the extra field.
    const auto small = [&](std::uint64_t v) { return e.zip64 ? 0xFFFFFFFFu : v; };

    put32(archive, 0x04034B50);
    put16(archive, e.zip64 ? 45 : 20);
    put16(archive, e.flags);
    put16(archive, method);
    put32(archive, 0x5A210000);  // time, date
    put32(archive, crc);
    put32(archive, small(body.size()));
    put32(archive, small(size));
    put16(archive, e.name.size());
    put16(archive, 0);
    archive += e.name;
    archive += body;

    put32(central, 0x02014B50);
    // Version made by: 20 in the low byte, the host in the high byte.
    put16(central, 20 | (e.host << 8));
    put16(central, e.zip64 ? 45 : 20);
    put16(central, e.flags);
    put16(central, method);
    put32(central, 0x5A210000);
    put32(central, crc);
    put32(central, small(body.size()));
    put32(central, small(size));
    put16(central, e.name.size());
    // Appended after any ZIP64 field, so the extra length written next covers both.
    extra += e.centralExtra;
    put16(central, extra.size());
    // Comment length, disk number and internal attributes are all zero.
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    put32(central, e.attributes);
    put32(central, small(offset));
    central += e.name;
    central += extra;
  }
  const std::uint64_t dirOffset = archive.size();
  archive += central;
  if (zip64End) {
    // The ZIP64 end record (44 bytes after its size field) holds 64-bit counts, the directory size
    // and its offset. The locator that follows points back to it.
    const std::uint64_t recordOffset = archive.size();
    put32(archive, 0x06064B50);
    put64(archive, 44);
    put16(archive, 45);
    put16(archive, 45);
    put32(archive, 0);
    put32(archive, 0);
    put64(archive, entries.size());
    put64(archive, entries.size());
    put64(archive, central.size());
    put64(archive, dirOffset);
    put32(archive, 0x07064B50);
    put32(archive, 0);
    put64(archive, recordOffset);
    put32(archive, 1);
  }
  put32(archive, 0x06054B50);
  put16(archive, 0);
  put16(archive, 0);
  // Saturated with zip64End, so a reader must take the counts, size and offset from the ZIP64
  // record.
  put16(archive, zip64End ? 0xFFFF : entries.size());
  put16(archive, zip64End ? 0xFFFF : entries.size());
  put32(archive, zip64End ? 0xFFFFFFFF : central.size());
  put32(archive, zip64End ? 0xFFFFFFFF : dirOffset);
  // Zero comment length, which tests patch to append a comment.
  put16(archive, 0);
  return archive;
}

}  // namespace ws::testing
