/*
 * Does decimal arithmetic with one digit per byte. Power multiplies digit by digit, Mode reduces
 * from the top digit down, and both leave or find the end of the number by its terminator.
 */
#include "toolkit/Bigint.h"

#include <stdexcept>
#include <string>

namespace Tavrik::DiffieHellman {

Bigint::Bigint() {
    number[0] = 0;
    number[1] = kTerminator;
}

Bigint::Bigint(uint32_t v) { Assign(v); }

int Bigint::Length() const {
    int n = 0;
    while (n < kMaxDigits && number[n] != kTerminator)
        ++n;
    return n;
}

void Bigint::Assign(uint32_t v) {
    int n = 0;
    for (; v > 0; v /= 10)
        number[n++] = static_cast<uint8_t>(v % 10);
    number[n] = kTerminator;
}

Bigint& Bigint::Power(uint32_t i, uint32_t n) {
    // Working on a local array keeps number untouched if the loop throws.
    std::array<uint8_t, kMaxDigits + 1> digits{};
    int length = 1;
    digits[0] = 1;
    for (uint32_t step = 0; step < n; ++step) {
        uint64_t carry = 0;
        for (int d = 0; d < length; ++d) {
            // For 12 squared, digits 2,1 give 24 (write 4, carry 2), then 12 + 2 = 14 (write 4,
            // carry 1); the last carry is appended: 144.
            uint64_t product = carry + static_cast<uint64_t>(i) * digits[d];
            digits[d] = static_cast<uint8_t>(product % 10);
            carry = product / 10;
        }
        for (; carry > 0; carry /= 10) {
            if (length == kMaxDigits) {
                throw std::out_of_range(std::to_string(i) + " to the power " + std::to_string(n) +
                                        " has more than " + std::to_string(kMaxDigits) + " digits");
            }
            digits[length++] = static_cast<uint8_t>(carry % 10);
        }
        // 0 and 1 stay as they are from here on: no need to walk the remaining steps.
        if (i <= 1) break;
    }
    digits[length] = kTerminator;
    number = digits;
    return *this;
}

uint32_t Bigint::Mode(uint32_t v) const {
    if (v == 0) throw std::invalid_argument("Bigint::Mode: modulus 0");
    uint64_t r = 0;
    // 144 modulo 7 runs 1, 14 % 7 = 0, 4. Since r stays below v, r * 10 + 9 fits 64 bits.
    for (int d = Length() - 1; d >= 0; --d)
        r = (r * 10 + number[d]) % v;
    return static_cast<uint32_t>(r);
}

}  // namespace Tavrik::DiffieHellman
