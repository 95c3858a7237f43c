#pragma once
// A Diffie-Hellman exchange run letter by letter over keys written as capital letters, and
// an additive byte cipher that uses the agreed key.
//
// A key letter stands for the number letter - 65 ("A" = 0). Each side makes a secret key,
// sends PublicKey(secret, g, p) and combines the peer's public key with its own secret into
// FinalKey; both obtain the same final key because every letter position is an independent
// exchange g^(a*b) mod p. All letter arithmetic wraps modulo 256, so a public value above
// 255 - 65 wraps on storing and is restored exactly when the peer subtracts 65 again.

#include <cstdint>
#include <span>
#include <vector>

#include "toolkit/Bigint.h"

namespace Tavrik::DiffieHellman {

using Bytes = std::vector<uint8_t>;

class Service {
public:
    Service() = delete;

    // A new Bigint holding x to the power y.
    static Bigint Power(uint8_t x, uint8_t y);
    // `size` letters, each drawn uniformly from "A" to "Y", from the operating system's
    // secure random source (empty for size <= 0). Throws std::runtime_error when that source
    // fails, rather than hand out a guessable key.
    static Bytes SecretKey(int32_t size);
    // For each letter: (g ^ (letter - 65) mod p) + 65. Throws std::invalid_argument for p = 0
    // and std::out_of_range for a letter whose power does not fit a Bigint (not one of A..Y).
    static Bytes PublicKey(std::span<const uint8_t> secret_key, uint8_t g, uint8_t p);
    // For each position of `secret_key`: ((peer letter - 65) ^ (own letter - 65) mod p) + 65.
    // Throws std::invalid_argument for p = 0 or a public key shorter than the secret key.
    static Bytes FinalKey(std::span<const uint8_t> secret_key, std::span<const uint8_t> public_key,
                          uint32_t p);
    // out[i] = (data[i] + key[i mod key length]) mod 256. Throws std::invalid_argument for an
    // empty key.
    static Bytes Encrypt(std::span<const uint8_t> data, std::span<const uint8_t> key);
    // out[i] = (data[i] - key[i mod key length]) mod 256. Throws std::invalid_argument for an
    // empty key.
    static Bytes Decrypt(std::span<const uint8_t> data, std::span<const uint8_t> key);
};

}  // namespace Tavrik::DiffieHellman
