#include "toolkit/KeyExchange.h"

#include <openssl/err.h>
#include <openssl/rand.h>

#include <stdexcept>
#include <string>

namespace Tavrik::DiffieHellman {

namespace {

constexpr uint8_t kFirstLetter = 65;  // "A"
constexpr int kLetterCount = 25;      // "A" to "Y"

uint8_t Unletter(uint8_t letter) { return static_cast<uint8_t>(letter - kFirstLetter); }
uint8_t Letter(uint32_t value) { return static_cast<uint8_t>(value + kFirstLetter); }

}  // namespace

Bigint Service::Power(uint8_t x, uint8_t y) {
    Bigint result;
    result.Power(x, y);
    return result;
}

Bytes Service::SecretKey(int32_t size) {
    Bytes key;
    if (size <= 0) return key;
    key.reserve(static_cast<size_t>(size));
    // Bytes of 250 and above are drawn again so that every letter keeps probability 1/25.
    constexpr int kLimit = 256 - 256 % kLetterCount;
    uint8_t pool[64];
    while (key.size() < static_cast<size_t>(size)) {
        if (RAND_bytes(pool, sizeof pool) != 1) {
            char reason[256];
            ERR_error_string_n(ERR_get_error(), reason, sizeof reason);
            throw std::runtime_error(std::string("DiffieHellman: the secure random source failed: ") +
                                     reason);
        }
        for (uint8_t b : pool) {
            // 256 % 25 is 6, so the limit is 250 and each letter owns exactly ten byte values;
            // byte 77 gives 77 % 25 = 2, "C".
            if (b >= kLimit) continue;
            key.push_back(Letter(b % kLetterCount));
            if (key.size() == static_cast<size_t>(size)) break;
        }
    }
    return key;
}

Bytes Service::PublicKey(std::span<const uint8_t> secret_key, uint8_t g, uint8_t p) {
    if (p == 0) throw std::invalid_argument("DiffieHellman: modulus 0");
    Bytes key(secret_key.size());
    Bigint power;
    for (size_t i = 0; i < secret_key.size(); ++i) {
        // With g = 5 and p = 23, "G" is 6, and 5^6 mod 23 = 8 is stored as "I".
        key[i] = Letter(power.Power(g, Unletter(secret_key[i])).Mode(p));
    }
    return key;
}

Bytes Service::FinalKey(std::span<const uint8_t> secret_key, std::span<const uint8_t> public_key,
                        uint32_t p) {
    if (p == 0) throw std::invalid_argument("DiffieHellman: modulus 0");
    // A longer public key is accepted; its extra letters are ignored.
    if (public_key.size() < secret_key.size()) {
        throw std::invalid_argument("DiffieHellman: the public key (" + std::to_string(public_key.size()) +
                                    " letters) is shorter than the secret key (" +
                                    std::to_string(secret_key.size()) + ")");
    }
    Bytes key(secret_key.size());
    Bigint power;
    for (size_t i = 0; i < secret_key.size(); ++i) {
        key[i] = Letter(power.Power(Unletter(public_key[i]), Unletter(secret_key[i])).Mode(p));
    }
    return key;
}

// The key restarts at its first byte in each call, so split data must be decrypted in the same
// pieces unless each piece but the last is a multiple of the key length.
Bytes Service::Encrypt(std::span<const uint8_t> data, std::span<const uint8_t> key) {
    if (key.empty()) throw std::invalid_argument("DiffieHellman: empty key");
    Bytes out(data.size());
    for (size_t i = 0; i < data.size(); ++i)
        out[i] = static_cast<uint8_t>(data[i] + key[i % key.size()]);
    return out;
}

Bytes Service::Decrypt(std::span<const uint8_t> data, std::span<const uint8_t> key) {
    if (key.empty()) throw std::invalid_argument("DiffieHellman: empty key");
    Bytes out(data.size());
    for (size_t i = 0; i < data.size(); ++i)
        out[i] = static_cast<uint8_t>(data[i] - key[i % key.size()]);
    return out;
}

}  // namespace Tavrik::DiffieHellman
