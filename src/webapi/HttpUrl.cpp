/*
 * Turns the URL text the HTTP client is given, and the Location values of redirects, into the
 * escaped, parsed form a connector requests. escapeRequestTarget percent-encodes what may not
 * travel raw. parseUrl accepts only http and https and splits the text into scheme, host, port and
 * target. formatUrl rebuilds text from those parts. resolveLocation escapes a Location, then
 * resolves it against the current URL with origin and withNormalisedPath, and the result is parsed
 * again.
 */
#include "webapi/HttpUrl.h"

#include <cctype>
#include <charconv>
#include <string_view>
#include <vector>

namespace ws {
namespace {

bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// Control bytes, space and every non-ASCII byte are escaped, so UTF-8 text goes out as one %XX per
// byte.
bool mustEscape(unsigned char b) {
  if (b <= 0x20 || b >= 0x7F) return true;
  switch (b) {
    case '#': case '"': case '<': case '>': case '\\': case '^': case '`': case '{': case '|': case '}':
      return true;
    default:
      return false;
  }
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::uint16_t defaultPort(const std::string& scheme) { return scheme == "https" ? 443 : 80; }

// RFC 3986, 5.2.4, for the path part only (the query is kept apart).
std::string removeDotSegments(const std::string& path) {
  std::vector<std::string> out;
  // Starts past the path's leading slash; each callee's path begins with '/'.
  std::size_t pos = 1;
  while (pos <= path.size()) {
    const std::size_t next = std::min(path.find('/', pos), path.size());
    const std::string seg = path.substr(pos, next - pos);
    // A final "." or ".." leaves an empty last segment, which keeps the trailing slash: "/a/b/.."
    // gives "/a/", and "/a/.." gives "/".
    const bool last = next == path.size();
    if (seg == "..") {
      if (!out.empty()) out.pop_back();
      if (last) out.emplace_back();
    } else if (seg == ".") {
      if (last) out.emplace_back();
    } else {
      out.push_back(seg);
    }
    pos = next + 1;
  }
  std::string result;
  for (const auto& seg : out) result += "/" + seg;
  return result.empty() ? "/" : result;
}

std::string withNormalisedPath(const std::string& target) {
  const std::size_t q = target.find('?');
  const std::string path = target.substr(0, q);
  const std::string query = q == std::string::npos ? "" : target.substr(q);
  return removeDotSegments(path) + query;
}

bool hasScheme(const std::string& text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  if (!std::isalpha(static_cast<unsigned char>(text[0]))) return false;
  for (std::size_t i = 1; i < colon; ++i) {
    const char c = text[i];
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

std::string origin(const TUrl& url) {
  TUrl root = url;
  root.target.clear();
  return formatUrl(root);
}

}  // namespace

std::string escapeRequestTarget(const std::string& utf8) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    // A '%' already starting %XX is kept, so escaping twice changes nothing; "%zz" becomes
    // "%25zz".
    const bool strayPercent = b == '%' && !(i + 2 < utf8.size() && isHex(utf8[i + 1]) && isHex(utf8[i + 2]));
    if (mustEscape(b) || strayPercent) {
      out += '%';
      out += hex[b >> 4];
      out += hex[b & 0x0F];
    } else {
      out += static_cast<char>(b);
    }
  }
  return out;
}

bool parseUrl(const std::string& text, TUrl& url) {
  const std::size_t sep = text.find("://");
  if (sep == std::string::npos) return false;
  TUrl result;
  result.scheme = lower(text.substr(0, sep));
  if (result.scheme != "http" && result.scheme != "https") return false;
  const std::size_t authStart = sep + 3;
  const std::size_t authEnd = std::min(text.find_first_of("/?", authStart), text.size());
  std::string authority = text.substr(authStart, authEnd - authStart);
  // Cut at the last '@', so userinfo that itself holds an '@' never reaches the host.
  if (const std::size_t at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
  std::string portText;
  // Bracketed IPv6 host: only ":port" may follow ']'.
  if (!authority.empty() && authority[0] == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string::npos) return false;
    result.host = authority.substr(1, close - 1);
    if (close + 1 < authority.size()) {
      if (authority[close + 1] != ':') return false;
      portText = authority.substr(close + 2);
    }
  } else {
    const std::size_t colon = authority.find(':');
    result.host = authority.substr(0, colon);
    if (colon != std::string::npos) portText = authority.substr(colon + 1);
  }
  if (result.host.empty()) return false;
  result.port = defaultPort(result.scheme);
  if (!portText.empty()) {
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), value);
    // Rejects trailing text, 0 and anything above 65535, so "host:80x" fails.
    if (ec != std::errc() || end != portText.data() + portText.size() || value == 0 || value > 65535) return false;
    result.port = static_cast<std::uint16_t>(value);
  }
  result.target = text.substr(authEnd);
  // An empty target becomes "/", and "?q" becomes "/?q".
  if (result.target.empty() || result.target[0] != '/') result.target.insert(0, "/");
  url = std::move(result);
  return true;
}

std::string formatUrl(const TUrl& url) {
  // A colon in the host can only come from a bracketed IPv6 address, which gets its brackets back.
  const bool v6 = url.host.find(':') != std::string::npos;
  std::string text = url.scheme + "://" + (v6 ? "[" + url.host + "]" : url.host);
  if (url.port != defaultPort(url.scheme)) text += ":" + std::to_string(url.port);
  return text + url.target;
}

std::string resolveLocation(const TUrl& base, const std::string& location) {
  const std::string loc = escapeRequestTarget(location);
  // Absolute locations are used as they are, and their scheme is checked later by parseUrl.
  if (hasScheme(loc)) return loc;
  if (loc.rfind("//", 0) == 0) return base.scheme + ":" + loc;
  if (loc.empty()) return formatUrl(base);
  if (loc[0] == '/') return origin(base) + withNormalisedPath(loc);
  const std::string basePath = base.target.substr(0, base.target.find('?'));
  // A query-only location keeps the base path, so "?v=2" on "/a/b?v=1" gives "/a/b?v=2".
  if (loc[0] == '?') return origin(base) + basePath + loc;
  // The base directory keeps its trailing slash, so "c" against "/a/b" resolves to "/a/c".
  const std::string dir = basePath.substr(0, basePath.rfind('/') + 1);
  return origin(base) + withNormalisedPath(dir + loc);
}

}  // namespace ws
