#include "services/CryptoInt.h"

#include <fmt/format.h>

#include <cstring>

#include "engine/core/Log.h"
#include "toolkit/Crypto.h"

namespace Tavrik {

namespace {
uint32_t Mask(uint32_t value, uint32_t k) { return k + (value ^ k); }
uint32_t Unmask(uint32_t masked, uint32_t k) { return k ^ (masked - k); }
}  // namespace

int32_t NewCryptoMask() {
    for (;;) {
        uint32_t r = Crypto::SecureRandom32();
        // A zero mask would store the plain value, so zero is drawn again.
        if (r != 0) return static_cast<int32_t>(r);
    }
}

CryptoInt::CryptoInt(int32_t value) : k(NewCryptoMask()), c(value) {
    v = static_cast<int32_t>(Mask(static_cast<uint32_t>(value), static_cast<uint32_t>(k)));
}

CryptoInt CryptoInt::FromParts(int32_t k, int32_t v, int32_t c) {
    // The parts are taken unchecked; a mismatch shows at the first Value().
    CryptoInt out;
    out.k = k;
    out.v = v;
    out.c = c;
    return out;
}

int32_t CryptoInt::Value() const {
    auto value = static_cast<int32_t>(Unmask(static_cast<uint32_t>(v), static_cast<uint32_t>(k)));
    if (value == c) return value;
    // The clear copy is the one a memory scanner or a file editor finds and changes: the masked
    // value wins and the copy is repaired, so the repaired value is what gets saved.
    if (!warned_) {
        warned_ = true;
        engine::Log::Warningf(
            "CryptoInt: the check copy ({}) disagrees with the masked value ({}); keeping the "
            "masked value",
            c, value);
    }
    c = value;
    return value;
}

CryptoFloat::CryptoFloat(float f) : key(NewCryptoMask()) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    value = static_cast<int32_t>(Mask(bits, static_cast<uint32_t>(key)));
}

float CryptoFloat::Value() const {
    uint32_t bits = Unmask(static_cast<uint32_t>(value), static_cast<uint32_t>(key));
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

std::string CryptoFloat::ToString() const { return fmt::format("{}", Value()); }

}  // namespace Tavrik
