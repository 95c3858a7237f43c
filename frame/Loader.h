#pragma once
// The game's loader: the start-up loader of the toolkit (toolkit/Loader.h) with its text
// downloads fetched over the game's web client.

#include <string>
#include <string_view>

#include "toolkit/Loader.h"

namespace Pel {

class Loader : public Infrastructure::Loader {
public:
    // The game's download routine (installed before the splash screen): fetches `entry.url` with
    // `Tavrik::Http` (one attempt, no time-out) and completes when the answer was handled or after
    // `kDownloadTimeoutSeconds` of real time. A non-empty text is kept in `entry.text`; its digest
    // (`TextDigest`) is compared with the one stored under `kDigestKeyPrefix` + name, which it
    // replaces when different (`changed`). A failed or empty download leaves the record as it is.
    // An answer arriving after the wait still fills in the record.
    static constexpr const char* kDigestKeyPrefix = "Pelmora.Loader.Request.";
    static engine::Task<> DownloadWithHttp(Infrastructure::Loader& loader,
                                           Infrastructure::DownloadText& entry);
    // MD5 of the text's 7-bit ASCII bytes (each character outside ASCII becomes "?"), as 32
    // upper-case hexadecimal digits.
    static std::string TextDigest(std::string_view text);
};

}  // namespace Pel
