#pragma once
// A decimal big integer just large enough for modular powers of small numbers, used by the
// letter-by-letter key exchange (KeyExchange.h).

#include <array>
#include <cstdint>

namespace Tavrik::DiffieHellman {

class Bigint {
public:
    // Room for this many digits; a value that needs more is an out-of-range error.
    static constexpr int kMaxDigits = 127;
    // The byte that follows the last digit.
    static constexpr uint8_t kTerminator = 10;

    // Decimal digits, least significant first, ended by kTerminator.
    std::array<uint8_t, kMaxDigits + 1> number{};

    // Holds the digit 0 (length 1).
    Bigint();
    // Holds `v` (see Assign).
    explicit Bigint(uint32_t v);

    // Number of digits before the terminator.
    int Length() const;
    // Writes the digits of `v`; 0 writes no digit at all (length 0, value 0).
    void Assign(uint32_t v);
    // Replaces the value with i to the power n (1 for n = 0), by repeated multiplication.
    // Throws std::out_of_range, leaving the value unchanged, when the result needs more than
    // kMaxDigits digits.
    Bigint& Power(uint32_t i, uint32_t n);
    // The value modulo v (0 for a number of length 0). Throws std::invalid_argument for v = 0.
    uint32_t Mode(uint32_t v) const;
};

}  // namespace Tavrik::DiffieHellman
