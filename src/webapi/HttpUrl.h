#pragma once
// Addresses as they go onto the wire. Callers hand over text exactly as they
// built it; it is made safe to send here, once, for every transport.
#include <cstdint>
#include <string>

namespace ws {

struct TUrl {
  std::string scheme;  // "http" or "https", lower case
  std::string host;    // without brackets for IPv6 literals
  std::uint16_t port = 0;
  std::string target;  // path and query, always starting with "/"
};

// Percent-encodes (as UTF-8 bytes) what cannot stand in a request target:
// blanks, control characters, non-ASCII, '#', the characters RFC 3986 never
// allows, and '%' that does not start an escape. Everything else stays as it is,
// so "a=1&b=2" and existing escapes go out unchanged.
std::string escapeRequestTarget(const std::string& utf8);

// An absolute http or https address, already escaped. False for anything else.
bool parseUrl(const std::string& text, TUrl& url);
std::string formatUrl(const TUrl& url);

// The absolute address a Location header points to, seen from `base`.
std::string resolveLocation(const TUrl& base, const std::string& location);

}  // namespace ws
