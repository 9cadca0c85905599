// The reference vendor server: a stand-in for the vendor's API and redirect
// servers and for package hosting, for tests, the demo and the benchmark.
//
//   vendor_server [--port N] [--record FILE] [--files DIR]
//                 [--code C] [--url U] [--ver V] [--soft-down-body TEXT] [--soft-down-status S]
//                 [--soft-down-fail-first N]
//                 [--sign-key KEY [--sign-soft-id ID] [--sign-file NAME]] [--package-hash]
//                 [--tls-cert PEM --tls-key PEM]
//
// Binds 127.0.0.1 (port 0 or none: a free one), prints "port N" on its first
// line and serves until SIGTERM or SIGINT; with a certificate (and the chain
// above it) and its key, over TLS only. Answers:
//   /api/config/soft_down   {"code":C,"data":{"url":U,"ver":V}} (or the raw body given);
//                           "{port}" in U stands for the server's own port
//                           the first N of them answer {"code":1} (no address)
//                           --sign-key: "data" also carries "size", "sha256", "version" (V)
//                           and "signature" for the package U names (a file of DIR), signed
//                           for the soft_id asked; as an attacker would, --sign-soft-id signs
//                           for another product and --sign-file another file's size and hash.
//                           --package-hash: "size" and "sha256" of that package, unsigned.
//   /api/report/*           {"code":0}
//   every /api/ request is recorded to FILE as {"path":...,"query":...}, raw as received
//   /t.php                  the customer-service page
//   /echo                   {"target":...,"accept":...} of the request itself
//   /utf8                   a JSON body with Chinese text
//   /status/<code>          that status with a short body
//   /redirect?status=S&to=L one redirect to L (percent-decoded)
//   /chain/<n>?status=S     n redirects with relative Locations, then 200
//   /loop                   redirects to itself
//   /gen/<size>             <size> bytes of the pattern i % 251
//   /files/<name>           a file from DIR
//   /stall-head             accepts and never answers
//   /raw?bytes=B            sends B (percent-decoded) as the whole answer, then closes
//   /hostile/deep/N/...     a JSON answer {"code":0,"data":[[[...]]]} nested N deep
//   /hostile/long/N/...     a JSON answer of N bytes (announced; ?mode=chunked: not)
//   /hostile/drip/MS/...    a JSON answer sent one byte every MS milliseconds
//   /hostile/driphead/MS/.. the same, its head included
// /gen and /files take ?mode=length|chunked|close, &chunk=N (chunk size),
// &stall=K (stop after K body bytes and wait), &broken=K (close after K bytes),
// &rate=B (about B bytes a second).
// They honour "Range: bytes=N-" (206 with Content-Range) unless &norange=1, and
// "If-Range" against their ETag and Last-Modified (&validator=etag|date|none
// chooses which they send; &newetag=1 changes both after the first answer).
// &cut=K1,K2,... closes the i-th answer to the same target once the file offset
// K_i is reached (at once when the answer starts at or past K_i); later answers
// are whole. &badrange=1 answers a range with a Content-Range one byte off;
// &ignoreifrange=1 answers a range even when If-Range no longer matches.
// A request in absolute form ("GET http://host/path") is served as its path,
// so the server also stands in for every host as a proxy.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include "common/AppError.h"
#include "common/TextHelpers.h"
#include "setup-pack/PackageSigning.h"

namespace {

constexpr int kStallLimitMs = 60000;  // a stalled answer gives up after this
constexpr std::size_t kPatternPeriod = 251;
constexpr std::size_t kBlock = kPatternPeriod * 261;  // about 64 KiB

std::atomic<bool> g_stop{false};

// How many answers each target has had: the "first few times" of &cut and &newetag.
std::mutex g_countMutex;
std::map<std::string, int> g_answerCount;

int nextAnswerNumber(const std::string& target) {
  std::lock_guard lock(g_countMutex);
  return ++g_answerCount[target];
}

struct TOptions {
  int port = 0;
  std::string recordFile, filesDir;
  std::string code = "0", url, ver;
  std::string softDownBody;
  int softDownStatus = 200;
  std::string tlsCert, tlsKey;
  int softDownFailFirst = 0;
  std::string signKey, signSoftId, signFile;
  bool packageHash = false;
};
std::atomic<int> g_softDownAsked{0};
SSL_CTX* g_tls = nullptr;
TOptions g_options;
std::unique_ptr<ws::pack::TPackageSigner> g_signer;
std::mutex g_recordMutex;
std::vector<char> g_pattern;

std::string percentDecode(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      int v = 0;
      const auto [end, ec] = std::from_chars(text.data() + i + 1, text.data() + i + 3, v, 16);
      if (ec == std::errc() && end == text.data() + i + 3) {
        out += static_cast<char>(v);
        i += 2;
        continue;
      }
    }
    out += text[i] == '+' ? ' ' : text[i];
  }
  return out;
}

std::map<std::string, std::string> parseQuery(const std::string& query) {
  std::map<std::string, std::string> params;
  std::size_t pos = 0;
  while (pos <= query.size() && !query.empty()) {
    const std::size_t amp = std::min(query.find('&', pos), query.size());
    const std::string pair = query.substr(pos, amp - pos);
    const std::size_t eq = pair.find('=');
    params[percentDecode(pair.substr(0, eq))] = eq == std::string::npos ? "" : percentDecode(pair.substr(eq + 1));
    pos = amp + 1;
  }
  return params;
}

long long numberOr(const std::map<std::string, std::string>& q, const char* name, long long fallback) {
  const auto it = q.find(name);
  if (it == q.end()) return fallback;
  long long v = fallback;
  std::from_chars(it->second.data(), it->second.data() + it->second.size(), v);
  return v;
}

struct TRequest {
  std::string target, path, query;
  std::map<std::string, std::string> headers;  // lower-case names
};

class TConnection {
public:
  explicit TConnection(int fd) : fd_(fd) {}
  ~TConnection() {
    if (ssl_) SSL_free(ssl_);
    ::close(fd_);
  }

  // Over TLS when the server has a certificate; false when the handshake fails.
  bool start() {
    if (!g_tls) return true;
    ssl_ = SSL_new(g_tls);
    return ssl_ && SSL_set_fd(ssl_, fd_) == 1 && SSL_accept(ssl_) == 1;
  }

  bool sendAll(const char* data, std::size_t size) {
    while (size > 0) {
      const ssize_t n = ssl_ ? SSL_write(ssl_, data, static_cast<int>(std::min<std::size_t>(size, 1 << 20)))
                             : ::send(fd_, data, size, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }
  bool sendAll(const std::string& s) { return sendAll(s.data(), s.size()); }

  bool readRequest(TRequest& request) {
    std::string head;
    char buf[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
      if (head.size() > 1024 * 1024) return false;
      const ssize_t n = ssl_ ? SSL_read(ssl_, buf, sizeof buf) : ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) return false;
      head.append(buf, static_cast<std::size_t>(n));
    }
    const std::size_t lineEnd = head.find("\r\n");
    const std::string line = head.substr(0, lineEnd);
    const std::size_t sp1 = line.find(' '), sp2 = line.rfind(' ');
    if (sp1 == std::string::npos || sp2 <= sp1) return false;
    request.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    if (request.target.rfind("http://", 0) == 0) {
      const std::size_t slash = request.target.find('/', 7);
      request.target = slash == std::string::npos ? "/" : request.target.substr(slash);
    }
    const std::size_t q = request.target.find('?');
    request.path = request.target.substr(0, q);
    request.query = q == std::string::npos ? "" : request.target.substr(q + 1);
    std::size_t pos = lineEnd + 2;
    while (pos < head.size()) {
      const std::size_t eol = head.find("\r\n", pos);
      if (eol == pos || eol == std::string::npos) break;
      const std::string h = head.substr(pos, eol - pos);
      pos = eol + 2;
      const std::size_t colon = h.find(':');
      if (colon == std::string::npos) continue;
      std::string name = h.substr(0, colon);
      std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
      std::string value = h.substr(colon + 1);
      value.erase(0, value.find_first_not_of(' '));
      request.headers[name] = value;
    }
    return true;
  }

  // Waits until the client goes away or the limit passes.
  void stall() {
    pollfd p{fd_, POLLIN, 0};
    for (int waited = 0; waited < kStallLimitMs && !g_stop; waited += 200) {
      if (::poll(&p, 1, 200) > 0) {
        char c;
        if (::recv(fd_, &c, 1, MSG_DONTWAIT) <= 0) return;
      }
    }
  }

  void respond(int status, const std::string& contentType, const std::string& body,
               const std::string& extraHeaders = "") {
    std::string head = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\n";
    if (!contentType.empty()) head += "Content-Type: " + contentType + "\r\n";
    head += extraHeaders;
    head += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    sendAll(head) && sendAll(body);
  }

  static std::string reason(int status) {
    switch (status) {
      case 200: return "OK";
      case 206: return "Partial Content";
      case 301: return "Moved Permanently";
      case 302: return "Found";
      case 303: return "See Other";
      case 307: return "Temporary Redirect";
      case 308: return "Permanent Redirect";
      case 404: return "Not Found";
      case 416: return "Range Not Satisfiable";
      case 500: return "Internal Server Error";
      default: return "Status";
    }
  }

  int fd() const { return fd_; }

private:
  int fd_;
  SSL* ssl_ = nullptr;
};

// A body of known size: the pattern or a file.
class TBodySource {
public:
  virtual ~TBodySource() = default;
  virtual std::size_t size() const = 0;
  // Up to `max` bytes at `offset`; returns a pointer valid until the next call.
  virtual std::size_t next(std::size_t offset, std::size_t max, const char*& data) = 0;
};

class TPatternSource final : public TBodySource {
public:
  explicit TPatternSource(std::size_t size) : size_(size) {}
  std::size_t size() const override { return size_; }
  std::size_t next(std::size_t offset, std::size_t max, const char*& data) override {
    data = g_pattern.data() + offset % kPatternPeriod;
    return std::min({max, kBlock, size_ - offset});
  }

private:
  std::size_t size_;
};

class TFileSource final : public TBodySource {
public:
  explicit TFileSource(const std::string& path) : in_(path, std::ios::binary), buffer_(kBlock) {
    in_.seekg(0, std::ios::end);
    size_ = in_ ? static_cast<std::size_t>(in_.tellg()) : 0;
    in_.seekg(0);
  }
  bool ok() const { return static_cast<bool>(in_); }
  std::size_t size() const override { return size_; }
  std::size_t next(std::size_t offset, std::size_t max, const char*& data) override {
    const std::size_t n = std::min({max, buffer_.size(), size_ - offset});
    in_.read(buffer_.data(), static_cast<std::streamsize>(n));
    data = buffer_.data();
    return static_cast<std::size_t>(in_.gcount());
  }

private:
  std::ifstream in_;
  std::vector<char> buffer_;
  std::size_t size_ = 0;
};

// The part of a body one answer carries, and how it is announced.
struct TBodyPlan {
  int status = 200;
  std::size_t start = 0;
  std::string headers;  // validators, Content-Range
  long long cutAt = -1;  // absolute offset at which the connection is closed
};

std::vector<long long> numberList(const std::string& text) {
  std::vector<long long> values;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t comma = std::min(text.find(',', pos), text.size());
    long long v = 0;
    std::from_chars(text.data() + pos, text.data() + comma, v);
    values.push_back(v);
    pos = comma + 1;
  }
  return values;
}

// "bytes=N-" or "bytes=N-M" (the end is ignored: the rest of the file is sent).
bool rangeStart(const std::string& range, std::size_t& start) {
  if (range.rfind("bytes=", 0) != 0) return false;
  const std::size_t dash = range.find('-', 6);
  if (dash == std::string::npos || dash == 6) return false;
  const auto [end, ec] = std::from_chars(range.data() + 6, range.data() + dash, start);
  return ec == std::errc() && end == range.data() + dash;
}

TBodyPlan planBody(const TRequest& r, const std::map<std::string, std::string>& q, std::size_t size) {
  TBodyPlan plan;
  const int number = nextAnswerNumber(r.target);
  const std::string version = q.count("newetag") && number > 1 ? "2" : "1";
  const std::string etag = "\"" + std::to_string(size) + "-v" + version + "\"";
  const std::string date = version == "1" ? "Tue, 01 Dec 2026 10:00:00 GMT" : "Wed, 02 Dec 2026 10:00:00 GMT";
  const std::string validator = q.count("validator") ? q.at("validator") : "both";
  if (validator == "etag" || validator == "both") plan.headers += "ETag: " + etag + "\r\n";
  if (validator == "date" || validator == "both") plan.headers += "Last-Modified: " + date + "\r\n";
  plan.headers += "Accept-Ranges: bytes\r\n";

  const auto cuts = numberList(q.count("cut") ? q.at("cut") : "");
  if (number <= static_cast<int>(cuts.size())) plan.cutAt = cuts[number - 1];

  const auto range = r.headers.find("range");
  std::size_t start = 0;
  if (range == r.headers.end() || q.count("norange") || !rangeStart(range->second, start)) return plan;
  const auto ifRange = r.headers.find("if-range");
  const bool stale = ifRange != r.headers.end() && ifRange->second != etag && ifRange->second != date;
  if (stale && !q.count("ignoreifrange")) return plan;
  if (start >= size) {
    plan.status = 416;
    return plan;
  }
  plan.status = 206;
  plan.start = start;
  const std::size_t shown = q.count("badrange") ? start + 1 : start;
  plan.headers += "Content-Range: bytes " + std::to_string(shown) + "-" + std::to_string(size - 1) + "/" +
                  std::to_string(size) + "\r\n";
  return plan;
}

void sendBody(TConnection& c, TBodySource& source, const TRequest& r, const std::map<std::string, std::string>& q) {
  const TBodyPlan plan = planBody(r, q, source.size());
  if (plan.status == 416) {
    c.respond(416, "text/plain", "", "Content-Range: bytes */" + std::to_string(source.size()) + "\r\n");
    return;
  }
  const std::string mode = q.count("mode") ? q.at("mode") : "length";
  auto chunk = static_cast<std::size_t>(std::max(1LL, numberOr(q, "chunk", static_cast<long long>(kBlock))));
  // &rate=B: about B bytes a second, sent in tenths.
  const long long rate = numberOr(q, "rate", 0);
  if (rate > 0) chunk = std::min(chunk, static_cast<std::size_t>(std::max(1LL, rate / 10)));
  const long long stallAt = numberOr(q, "stall", -1);
  long long breakAt = numberOr(q, "broken", -1);
  if (plan.cutAt >= 0) breakAt = std::max(0LL, plan.cutAt - static_cast<long long>(plan.start));
  std::string head = "HTTP/1.1 " + std::to_string(plan.status) + " " + TConnection::reason(plan.status) +
                     "\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n" + plan.headers;
  const std::size_t length = source.size() - plan.start;
  if (mode == "chunked") head += "Transfer-Encoding: chunked\r\n";
  else if (mode != "close") head += "Content-Length: " + std::to_string(length) + "\r\n";
  if (!c.sendAll(head + "\r\n")) return;
  std::size_t offset = 0;  // within this answer's part
  while (offset < length) {
    if (stallAt >= 0 && offset >= static_cast<std::size_t>(stallAt)) return c.stall();
    if (breakAt >= 0 && offset >= static_cast<std::size_t>(breakAt)) return;
    std::size_t max = chunk;
    if (stallAt >= 0) max = std::min(max, static_cast<std::size_t>(stallAt) - offset);
    if (breakAt >= 0) max = std::min(max, static_cast<std::size_t>(breakAt) - offset);
    const char* data = nullptr;
    const std::size_t n = source.next(plan.start + offset, max, data);
    if (n == 0) return;
    if (mode == "chunked") {
      char size[32];
      std::snprintf(size, sizeof size, "%zx\r\n", n);
      if (!c.sendAll(size) || !c.sendAll(data, n) || !c.sendAll("\r\n", 2)) return;
    } else if (!c.sendAll(data, n)) {
      return;
    }
    offset += n;
    if (rate > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (stallAt >= 0 && offset >= static_cast<std::size_t>(stallAt)) return c.stall();
  if (mode == "chunked") c.sendAll("0\r\n\r\n");
}

// Answers an API client must survive: /hostile/<kind>/<n>/<anything>.
void sendHostile(TConnection& c, const std::string& path, const std::map<std::string, std::string>& q) {
  const std::size_t kindEnd = path.find('/', 9);
  const std::string kind = path.substr(9, kindEnd - 9);
  const long long n = kindEnd == std::string::npos ? 0 : std::atoll(path.c_str() + kindEnd + 1);
  const std::string small = R"({"code":0,"data":{"url":"http://x/p.zip","ver":"1"}})";
  if (kind == "deep") {
    c.respond(200, "application/json",
              R"({"code":0,"data":)" + std::string(n, '[') + std::string(n, ']') + "}");
  } else if (kind == "long") {
    const std::string prefix = R"({"code":0,"data":{"url":"http://x/p.zip","ver":"1","pad":")";
    const std::string body = prefix + std::string(std::max(0LL, n - 3 - static_cast<long long>(prefix.size())), 'x') + "\"}}";
    if (q.count("mode") && q.at("mode") == "chunked") {
      char size[32];
      std::snprintf(size, sizeof size, "%zx\r\n", body.size());
      c.sendAll("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n"
                "Connection: close\r\n\r\n" + std::string(size) + body + "\r\n0\r\n\r\n");
    } else {
      c.respond(200, "application/json", body);
    }
  } else if (kind == "drip" || kind == "driphead") {
    std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                       std::to_string(small.size()) + "\r\nConnection: close\r\n\r\n";
    const std::string all = head + small;
    const std::size_t quick = kind == "drip" ? head.size() : 0;
    if (!c.sendAll(all.data(), quick)) return;
    for (std::size_t i = quick; i < all.size() && !g_stop; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(n));
      if (!c.sendAll(all.data() + i, 1)) return;
    }
  } else {
    c.respond(404, "text/plain", "no such hostile answer");
  }
}

void record(const TRequest& r) {
  if (g_options.recordFile.empty()) return;
  nlohmann::json line = {{"path", r.path}, {"query", r.query}};
  std::lock_guard lock(g_recordMutex);
  std::ofstream out(g_options.recordFile, std::ios::app);
  out << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
}

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Size and SHA-256 of a file of --files, worked out once.
ws::pack::TPackageFacts packageFacts(const std::string& name) {
  static std::mutex mutex;
  static std::map<std::string, ws::pack::TPackageFacts> known;
  std::lock_guard lock(mutex);
  const auto it = known.find(name);
  if (it != known.end()) return it->second;
  return known[name] = ws::pack::describePackage(g_options.filesDir + "/" + name);
}

// The file of --files the download address names: "/files/NAME?...".
std::string servedFile(const std::string& url) {
  const std::size_t at = url.find("/files/");
  if (at == std::string::npos) return {};
  const std::string rest = url.substr(at + 7);
  return percentDecode(rest.substr(0, rest.find('?')));
}

// What the answer's "data" carries about the package besides its address.
void addPackageMembers(nlohmann::ordered_json& data, const std::string& softId) {
  if (!g_signer && !g_options.packageHash) return;
  const std::string file = g_options.signFile.empty() ? servedFile(g_options.url) : g_options.signFile;
  const ws::pack::TPackageFacts facts = packageFacts(file);
  if (!g_signer) {
    data["size"] = facts.size;
    data["sha256"] = ws::wideToUtf8(facts.sha256);
    return;
  }
  const std::string signedFor = g_options.signSoftId.empty() ? softId : g_options.signSoftId;
  data.update(ws::pack::signedMembers(*g_signer, ws::utf8ToWide(signedFor), ws::utf8ToWide(g_options.ver), facts));
}

std::string softDownAnswer(const std::map<std::string, std::string>& q) {
  nlohmann::ordered_json data = {{"url", g_options.url}, {"ver", g_options.ver}};
  addPackageMembers(data, q.count("soft_id") ? q.at("soft_id") : std::string());
  return nlohmann::ordered_json({{"code", std::stoll(g_options.code)}, {"data", data}}).dump();
}

void serve(int fd) {
  TConnection c(fd);
  TRequest r;
  if (!c.start() || !c.readRequest(r)) return;
  const auto q = parseQuery(r.query);
  if (startsWith(r.path, "/api/")) record(r);

  if (r.path == "/api/config/soft_down") {
    std::string body = g_options.softDownBody;
    if (++g_softDownAsked <= g_options.softDownFailFirst) {
      body = R"({"code":1})";
    } else if (body.empty()) {
      try {
        body = softDownAnswer(q);
      } catch (const ws::EAppError& e) {
        return c.respond(500, "text/plain", ws::wideToUtf8(e.message()));
      }
    }
    c.respond(g_options.softDownStatus, "application/json", body);
  } else if (startsWith(r.path, "/api/report/")) {
    c.respond(200, "application/json", R"({"code":0})");
  } else if (r.path == "/t.php") {
    const std::string name = q.count("name") ? q.at("name") : "";
    c.respond(200, "text/html; charset=utf-8",
              "<html><head><meta charset=\"utf-8\"><title>客服</title></head><body><h1>安装遇到问题？</h1>"
              "<p>product: " + name + "</p></body></html>");
  } else if (r.path == "/echo") {
    const auto accept = r.headers.find("accept");
    nlohmann::json body = {{"target", r.target}, {"accept", accept == r.headers.end() ? "" : accept->second}};
    c.respond(200, "application/json", body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  } else if (r.path == "/utf8") {
    c.respond(200, "application/json; charset=utf-8", R"({"code":0,"msg":"安装成功，欢迎使用！"})");
  } else if (startsWith(r.path, "/status/")) {
    const int status = std::atoi(r.path.c_str() + 8);
    c.respond(status, "text/plain", "status " + std::to_string(status));
  } else if (r.path == "/redirect") {
    c.respond(static_cast<int>(numberOr(q, "status", 302)), "", "",
              "Location: " + (q.count("to") ? q.at("to") : std::string("/")) + "\r\n");
  } else if (startsWith(r.path, "/chain/")) {
    const int n = std::atoi(r.path.c_str() + 7);
    const std::string status = q.count("status") ? q.at("status") : "302";
    if (n <= 0) c.respond(200, "text/plain", "chain end");
    else c.respond(std::stoi(status), "", "", "Location: " + std::to_string(n - 1) + "?status=" + status + "\r\n");
  } else if (r.path == "/loop") {
    c.respond(302, "", "", "Location: /loop\r\n");
  } else if (startsWith(r.path, "/gen/")) {
    TPatternSource source(std::stoull(r.path.substr(5)));
    sendBody(c, source, r, q);
  } else if (startsWith(r.path, "/files/") && !g_options.filesDir.empty() &&
             r.path.find("..") == std::string::npos) {
    TFileSource source(g_options.filesDir + "/" + percentDecode(r.path.substr(7)));
    if (source.ok()) sendBody(c, source, r, q);
    else c.respond(404, "text/plain", "no such file");
  } else if (r.path == "/raw") {
    c.sendAll(q.count("bytes") ? q.at("bytes") : std::string());
  } else if (startsWith(r.path, "/hostile/")) {
    sendHostile(c, r.path, q);
  } else if (r.path == "/stall-head") {
    c.stall();
  } else {
    c.respond(404, "text/plain", "not found");
  }
}

void parseArgs(int argc, char** argv) {
  for (int i = 1; i < argc; i += 2) {
    const std::string name = argv[i];
    if (name == "--package-hash") {
      g_options.packageHash = true;
      --i;
      continue;
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "vendor_server: %s needs a value\n", name.c_str());
      std::exit(2);
    }
    const std::string value = argv[i + 1];
    if (name == "--port") g_options.port = std::stoi(value);
    else if (name == "--record") g_options.recordFile = value;
    else if (name == "--files") g_options.filesDir = value;
    else if (name == "--code") g_options.code = value;
    else if (name == "--url") g_options.url = value;
    else if (name == "--ver") g_options.ver = value;
    else if (name == "--soft-down-body") g_options.softDownBody = value;
    else if (name == "--soft-down-status") g_options.softDownStatus = std::stoi(value);
    else if (name == "--soft-down-fail-first") g_options.softDownFailFirst = std::stoi(value);
    else if (name == "--tls-cert") g_options.tlsCert = value;
    else if (name == "--tls-key") g_options.tlsKey = value;
    else if (name == "--sign-key") g_options.signKey = value;
    else if (name == "--sign-soft-id") g_options.signSoftId = value;
    else if (name == "--sign-file") g_options.signFile = value;
    else {
      std::fprintf(stderr, "vendor_server: unknown option %s\n", name.c_str());
      std::exit(2);
    }
  }
}

}  // namespace

bool setUpTls() {
  if (g_options.tlsCert.empty()) return true;
  g_tls = SSL_CTX_new(TLS_server_method());
  if (g_tls && SSL_CTX_use_certificate_chain_file(g_tls, g_options.tlsCert.c_str()) == 1 &&
      SSL_CTX_use_PrivateKey_file(g_tls, g_options.tlsKey.c_str(), SSL_FILETYPE_PEM) == 1)
    return true;
  ERR_print_errors_fp(stderr);
  return false;
}

int main(int argc, char** argv) {
  // A test that crashes cannot stop its server; this ends it with the test
  // rather than leaving it to hold the test's output open.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  parseArgs(argc, argv);
  if (!setUpTls()) return 1;
  if (!g_options.signKey.empty()) {
    try {
      g_signer = std::make_unique<ws::pack::TPackageSigner>(g_options.signKey);
    } catch (const ws::EAppError& e) {
      std::fprintf(stderr, "vendor_server: %s\n", ws::wideToUtf8(e.message()).c_str());
      return 1;
    }
  }
  g_pattern.resize(kBlock + kPatternPeriod);
  for (std::size_t i = 0; i < g_pattern.size(); ++i) g_pattern[i] = static_cast<char>(i % kPatternPeriod);

  struct sigaction sa {};
  sa.sa_handler = [](int) { g_stop = true; };
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);

  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<std::uint16_t>(g_options.port));
  socklen_t len = sizeof addr;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener, 64) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    std::perror("vendor_server");
    return 1;
  }
  const std::string port = std::to_string(ntohs(addr.sin_port));
  for (std::size_t at; (at = g_options.url.find("{port}")) != std::string::npos;) g_options.url.replace(at, 6, port);
  std::printf("port %s\n", port.c_str());
  std::fflush(stdout);

  pollfd p{listener, POLLIN, 0};
  while (!g_stop) {
    if (::poll(&p, 1, 200) <= 0) continue;
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::thread(serve, fd).detach();
  }
  ::close(listener);
  // Connections still being served end with the process.
  return 0;
}
