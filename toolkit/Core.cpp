#include "toolkit/Core.h"

#include <memory>

#include "engine/core/Log.h"
#include "engine/platform/Application.h"
#include "toolkit/Crypto.h"

namespace Tavrik {

PEL_REGISTER_TYPE(Core, "Tavrik.Core");

namespace {
constexpr const char* kPath = "Configs/Core";

struct CoreState {
    engine::Ref<Core> instance;      // the loaded asset (reads null if the resource cache drops it)
    std::unique_ptr<Core> fallback;  // defaults, when the asset is missing
};
CoreState& S() {
    static CoreState s;
    return s;
}
}  // namespace

Core& Core::Instance() {
    CoreState& s = S();
    if (Core* c = s.instance.Get()) return *c;
    Core* loaded = engine::Resources::LoadAsset<Core>(kPath);
    if (!loaded) {
        engine::Log::Errorf(
            "Core: the configuration asset \"{}\" is missing or not a Tavrik.Core; "
            "using the defaults",
            kPath);
        s.fallback = std::make_unique<Core>();
        loaded = s.fallback.get();
    } else if (loaded->securityOptions.cryptokey == SecurityOptions{}.cryptokey ||
               loaded->securityOptions.salt == SecurityOptions{}.salt) {
        engine::Log::Warningf(
            "Core: \"{}\" leaves the text key or salt at its placeholder; set both in the "
            "asset",
            kPath);
    }
    loaded->Initialize();
    s.instance = loaded;
    return *loaded;
}

void Core::Unload() {
    S().instance.Clear();
    S().fallback.reset();
}

void Core::Initialize() {
    baseDeviceId = engine::Application::deviceUniqueIdentifier();
    deviceId = ComputeMD5(baseDeviceId, securityOptions.salt);
    hashsalt = ComputeMD5(securityOptions.salt, securityOptions.salt);
    std::string key = Crypto::ToAscii(securityOptions.cryptokey) + hashsalt;
    cryptoKey.assign(key.begin(), key.end());
    // Overwrite before clearing so the clear texts do not linger in the freed buffers.
    for (std::string* t : {&securityOptions.cryptokey, &securityOptions.salt, &key}) {
        std::fill(t->begin(), t->end(), '\0');
        t->clear();
        t->shrink_to_fit();
    }
}

std::string Core::GameName() {
    std::string id = engine::Application::identifier();
    std::string last;
    size_t start = 0;
    while (start <= id.size()) {
        size_t dot = id.find('.', start);
        if (dot == std::string::npos) dot = id.size();
        if (dot > start) last = id.substr(start, dot - start);
        start = dot + 1;
    }
    if (!last.empty()) return last;
    std::string out;
    for (char c : engine::Application::productName()) {
        if (c == ' ') continue;
        out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return out;
}

std::string Core::ComputeMD5(std::string_view text, std::string_view salt) {
    std::string bytes = Crypto::ToAscii(text);
    bytes += Crypto::ToAscii(salt);
    return Crypto::Md5Hex(bytes);
}

std::vector<uint8_t> Core::Encrypt(std::span<const uint8_t> data, std::span<const uint8_t> key) {
    std::vector<uint8_t> out(data.begin(), data.end());
    if (key.empty()) return out;
    for (size_t i = 0, k = 0; i < out.size(); ++i) {
        out[i] = static_cast<uint8_t>(out[i] + key[k]);
        if (++k == key.size()) k = 0;
    }
    return out;
}

std::vector<uint8_t> Core::Decrypt(std::span<const uint8_t> data, std::span<const uint8_t> key) {
    std::vector<uint8_t> out(data.begin(), data.end());
    if (key.empty()) return out;
    for (size_t i = 0, k = 0; i < out.size(); ++i) {
        out[i] = static_cast<uint8_t>(out[i] - key[k]);
        if (++k == key.size()) k = 0;
    }
    return out;
}

std::vector<uint8_t> Core::Encrypt(std::span<const uint8_t> data) { return Encrypt(data, CryptoKey()); }
std::vector<uint8_t> Core::Decrypt(std::span<const uint8_t> data) { return Decrypt(data, CryptoKey()); }

}  // namespace Tavrik
