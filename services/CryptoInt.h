#pragma once
// 32-bit numbers held masked in memory, so that a memory scanner does not find the plain value.
//
// CryptoInt: mask k (random, never 0), masked value v = k + (value XOR k) in wrapping 32-bit
// arithmetic, and a clear copy c that guards against tampering. Reading unmasks v and checks it
// against c: when the two disagree the masked value wins, c is repaired to it and a warning is
// logged (once per value). Editing the plain number in memory or in a saved file so changes
// nothing.
// CryptoFloat: mask key and the masked bit pattern of the float, without a clear copy.
// Every value made gets a fresh mask from the secure random source. JSON: {"k", "v", "c"} and
// {"key", "value"}.

#include <cstdint>
#include <string>

#include "engine/core/Reflect.h"

namespace Tavrik {

class CryptoInt {
public:
    CryptoInt() : CryptoInt(0) {}
    CryptoInt(int32_t value);  // NOLINT: made from an int by conversion

    int32_t Value() const;
    operator int32_t() const { return Value(); }  // NOLINT
    std::string ToString() const { return std::to_string(Value()); }

    // A new value (with a new mask) one greater / one smaller.
    CryptoInt& operator++() {
        return *this = CryptoInt(static_cast<int32_t>(static_cast<uint32_t>(Value()) + 1u));
    }
    CryptoInt& operator--() {
        return *this = CryptoInt(static_cast<int32_t>(static_cast<uint32_t>(Value()) - 1u));
    }
    CryptoInt operator++(int) {
        CryptoInt old = *this;
        ++*this;
        return old;
    }
    CryptoInt operator--(int) {
        CryptoInt old = *this;
        --*this;
        return old;
    }
    friend bool operator==(const CryptoInt& a, const CryptoInt& b) { return a.Value() == b.Value(); }

    // The stored parts (for tests and inspection).
    int32_t mask() const { return k; }
    int32_t masked() const { return v; }
    int32_t clear() const { return c; }
    // Builds a value from stored parts as they would be read from JSON.
    static CryptoInt FromParts(int32_t k, int32_t v, int32_t c);

    template <class V>
    void VisitFields(V& visit) {
        visit("k", k);
        visit("v", v);
        visit("c", c);
    }

private:
    int32_t k = 0;
    int32_t v = 0;
    mutable int32_t c = 0;         // repaired by a read that finds it changed
    mutable bool warned_ = false;  // runtime only: the tamper warning was logged for this value
};

class CryptoFloat {
public:
    CryptoFloat() : CryptoFloat(0.0f) {}
    CryptoFloat(float value);  // NOLINT

    float Value() const;
    operator float() const { return Value(); }  // NOLINT
    // The float's shortest text that reads back to the same value.
    std::string ToString() const;
    friend bool operator==(const CryptoFloat& a, const CryptoFloat& b) { return a.Value() == b.Value(); }

    int32_t mask() const { return key; }

    PEL_FIELDS(key, value)

private:
    int32_t key = 0;
    int32_t value = 0;
};

// A random mask: never 0.
int32_t NewCryptoMask();

}  // namespace Tavrik
