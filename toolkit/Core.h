#pragma once
// Tavrik::Core: the framework's core options, loaded from "Configs/Core" on first use.
//
// The asset holds the text key and salt from which local storage derives its scrambling key,
// and the online service identity. Initialisation (once, on the first access to any member)
// derives the device ids, the hashed salt and the scrambling key, then clears the clear text
// key and salt so they do not stay in memory. The derived values never change during a run.
// Main thread only.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Resources.h"

namespace Tavrik {

class Core : public engine::Asset {
public:
    struct SecurityOptions {
        // Set in the core configuration asset; these defaults are placeholders only.
        std::string cryptokey = "placeholder-key";
        std::string salt = "placeholder-salt";
        PEL_FIELDS(cryptokey, salt)
    };
    struct OnlineOptions {
        int32_t gameId = 0;
        std::string onlineDomain = "online.tavrik.example";
        PEL_FIELDS(gameId, onlineDomain)
    };

    SecurityOptions securityOptions;
    OnlineOptions onlineOptions;
    // Filled at initialisation (runtime only, never read from the asset):
    std::string baseDeviceId;        // the platform's unique device identifier
    std::string deviceId;            // ComputeMD5(baseDeviceId, salt)
    std::string hashsalt;            // ComputeMD5(salt, salt): 32 hexadecimal digits
    std::vector<uint8_t> cryptoKey;  // ASCII of the text key followed by hashsalt (>= 32 bytes)

    PEL_FIELDS(securityOptions, onlineOptions)

    // The loaded and initialised asset. A missing asset is logged and replaced by defaults.
    static Core& Instance();
    // Forgets the loaded asset, so the next use loads and initialises it again (tests; a run
    // that switches its assets folder).
    static void Unload();
    static const std::string& DeviceId() { return Instance().deviceId; }
    static const std::string& BaseDeviceId() { return Instance().baseDeviceId; }
    static int GameId() { return Instance().onlineOptions.gameId; }
    static const std::string& OnlineDomain() { return Instance().onlineOptions.onlineDomain; }
    static const std::string& Salt() { return Instance().hashsalt; }
    static const std::vector<uint8_t>& CryptoKey() { return Instance().cryptoKey; }
    // The last non-empty "."-separated piece of the application identifier, else the product
    // name without spaces in lower case.
    static std::string GameName();

    // MD5 of the ASCII bytes of text followed by salt, as 32 upper-case hexadecimal digits.
    static std::string ComputeMD5(std::string_view text, std::string_view salt);

    // Byte i becomes data[i] + key[i mod key length] (mod 256); Decrypt subtracts.
    static std::vector<uint8_t> Encrypt(std::span<const uint8_t> data);
    static std::vector<uint8_t> Decrypt(std::span<const uint8_t> data);
    static std::vector<uint8_t> Encrypt(std::span<const uint8_t> data, std::span<const uint8_t> key);
    static std::vector<uint8_t> Decrypt(std::span<const uint8_t> data, std::span<const uint8_t> key);

private:
    void Initialize();
};

}  // namespace Tavrik
