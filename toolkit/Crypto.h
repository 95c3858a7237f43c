#pragma once
// The published algorithms the services rest on, through OpenSSL 3: the MD5 digest (RFC 1321),
// standard Base64 with fill characters (RFC 4648, section 4) and the operating system's secure
// random source. Stateless; safe on any thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Tavrik::Crypto {

// The MD5 digest of the bytes as 32 upper-case hexadecimal digits, two per byte in byte order.
std::string Md5Hex(std::span<const uint8_t> bytes);
inline std::string Md5Hex(std::string_view bytes) {
    return Md5Hex(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

// Standard Base64 ("+" and "/", "=" fill to a multiple of four characters).
std::string Base64Encode(std::span<const uint8_t> bytes);
// The bytes of a standard Base64 text; none for any text that is not one (wrong length, a
// character outside the alphabet, fill characters anywhere but at the end). "" gives no bytes.
std::optional<std::vector<uint8_t>> Base64Decode(std::string_view text);

// A 32-bit value from the secure random source (falls back to std::random_device if OpenSSL
// cannot give one).
uint32_t SecureRandom32();

// The text as ASCII bytes: every character outside ASCII becomes one "?" per UTF-16 code unit
// it would take (so a character beyond U+FFFF gives "??"); a byte that is not valid UTF-8
// gives one "?".
std::string ToAscii(std::string_view utf8);

}  // namespace Tavrik::Crypto
