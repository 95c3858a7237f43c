#pragma once
// Facts about the running application and the device, and the few actions the game asks of
// the platform (open a URL, quit). Class-wide and safe to call from any thread; the events
// are raised on the calling thread. Log lines carry the tag "Application: ".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Event.h"

namespace engine {

enum class NetworkReachability { NotReachable, ReachableViaCarrierDataNetwork, ReachableViaLocalAreaNetwork };

// Heap figures of the process, in bytes (zero where the allocator does not report them).
struct MemoryStats {
    uint64_t totalAllocated = 0;       // bytes handed out to the program
    uint64_t totalReserved = 0;        // bytes the allocator holds from the system
    uint64_t totalUnusedReserved = 0;  // reserved but free
};

class Application {
public:
    Application() = delete;

    // --- Identity -------------------------------------------------------------------------
    // Reverse-domain identifier, "com.tavrik.pel" unless set.
    static std::string identifier();
    static void SetIdentifier(std::string value);
    // Shown name, "Pel" unless set.
    static std::string productName();
    static void SetProductName(std::string value);
    // The build's version text.
    static std::string version();
    // "Linux" on this build.
    static std::string platform();
    static bool isMobilePlatform() { return false; }

    // --- Folders ----------------------------------------------------------------------------
    // Where data that must survive runs lives: $XDG_DATA_HOME/pel, or ~/.local/share/pel when
    // that is unset or not absolute. Created on first use.
    static std::string persistentDataPath();
    // Where data that may be thrown away lives: $XDG_CACHE_HOME/pel or ~/.cache/pel.
    static std::string temporaryCachePath();
    // Puts both folders under `dir` (dir + "/data" and dir + "/cache"); an empty text goes back
    // to the XDG folders. Call it at start-up, before the folders are first used: the preference
    // store stays in the folder where it was opened.
    static void SetDataDir(std::string dir);

    // --- Actions ----------------------------------------------------------------------------
    // Opens an http, https or mailto URL in the desktop's handler ("xdg-open", started without a
    // shell). Any other scheme, an empty URL or one with control characters is refused with an
    // error line. In headless mode the URL is only recorded. Returns whether it was handed on.
    static bool OpenURL(std::string_view url);
    static void SetHeadless(bool headless);
    static bool IsHeadless();
    // URLs accepted by OpenURL in headless mode, oldest first.
    static std::vector<std::string> OpenedUrls();
    static void ClearOpenedUrls();

    // Asks the frame loop to end. The first request raises `quitRequested()`; later ones only
    // keep the flag set.
    static void Quit();
    static bool IsQuitRequested();
    static void ResetQuitRequest();
    static Event<>& quitRequested();

    // --- Device -----------------------------------------------------------------------------
    // Stable for this machine and user: 32 lower-case hexadecimal digits, a one-way hash of
    // /etc/machine-id (or /var/lib/dbus/machine-id); when neither exists, a random id kept in
    // a small file ($XDG_STATE_HOME/pel/device-id, or dir + "/device-id" after SetDataDir),
    // outside the data folder, so wiping game data does not change it.
    static std::string deviceUniqueIdentifier();
    // Physical memory in MB, and memory available to new programs in MB (from /proc/meminfo;
    // 0 when unknown).
    static int systemMemorySize();
    static int SystemMemoryAvailable();
    // Video memory in MB; 0 when unknown (the render backend may set it).
    static int graphicsMemorySize();
    static void SetGraphicsMemorySize(int megabytes);
    static MemoryStats GetMemoryStats();

    // Local-area when a non-loopback interface is up with an address, carrier data when only a
    // mobile modem interface (wwan*, ppp*, rmnet*) is, otherwise not reachable.
    static NetworkReachability internetReachability();
    // Replaces the measured value (tests, headless runs); none goes back to measuring.
    static void SetInternetReachabilityOverride(std::optional<NetworkReachability> value);
};

namespace platform_detail {
// The value of `field` ("MemTotal") of a /proc/meminfo text in kB, or none.
std::optional<uint64_t> MeminfoField(std::string_view meminfo, std::string_view field);
// The device id made from the first readable, non-empty machine-id file, else from the id
// kept in `fallbackFile` (created with a random id when missing).
std::string MakeDeviceIdentifier(const std::vector<std::string>& machineIdFiles,
                                 const std::string& fallbackFile);
// SHA-256 of the bytes, as 64 lower-case hexadecimal digits.
std::string Sha256Hex(std::string_view bytes);
}  // namespace platform_detail

}  // namespace engine
