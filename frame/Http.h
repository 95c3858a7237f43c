#pragma once
// Tavrik::Http: the framework's web client. Fetches texts (and files) over HTTP(S) with
// retries, an optional time-out in game seconds, per-frame progress reports and a log line per
// request and per response.
//
// Every operation creates a `Request`, lists it in `Requests()` until it finishes, and runs it
// as a routine on the `Http` component (`Instance()`, created on first use on the hidden,
// persistent object "Http"). The transfer itself runs in the engine's web request facility
// (engine/web/WebRequest.h); everything here runs on the main thread, and callbacks are called
// from the routine on the main thread.
//
// One attempt: a GET, or a POST of `postData` (UTF-8, "application/json") when given, with the
// headers "Accept: */*" and "Cache-Control: no-cache, no-store, must-revalidate" followed by
// every entry of `header` (which may replace those two). Success is a complete response with
// code 200; the text is delivered without a leading UTF-8 byte-order mark. Any other outcome
// fails the attempt: `ServerError` for an HTTP code of 400 or above, `NetworkError` otherwise
// (no response, time-out, another code). After a failed attempt the next one starts 1 second
// of game time later; after the last, `onCompleted` gets the status and no text. A timed-out
// transfer is left to finish on its own; its late result is ignored.
//
// Only http:// and https:// addresses are fetched (anything else fails as a network error),
// redirects stay within those two schemes, and TLS certificates are verified.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Reflect.h"
#include "engine/core/Routine.h"

namespace Tavrik {

class Http : public engine::Component {
public:
    enum class Status { Ready = 0, Downloading = 1, Done = 2, NetworkError = 3, ServerError = 4 };

    using Header = std::map<std::string, std::string>;
    using CompletedCallback = std::function<void(Status, std::optional<std::string>)>;
    using TextCallback = std::function<void(std::optional<std::string>)>;
    using ProgressCallback = std::function<void(float)>;

    // One call's request; its fields may be read while it runs.
    struct Request {
        Status status = Status::Ready;
        int32_t timeout = 0;  // game seconds one attempt may wait for its response; 0 or below: no limit
        int32_t efforts = 1;  // attempts
        bool queued = false;  // queued requests start at least 1 second of game time apart
        std::string url;
        std::optional<std::string> postData;  // given: a POST with this body
        std::optional<Header> header;         // extra request headers
        CompletedCallback onCompleted;        // once: the final status and the text (none on failure)
        ProgressCallback onProgress;          // every frame while waiting: progress 0 .. 1
    };

    // The text with `onCompleted(status, text)`.
    static std::shared_ptr<Request> DownloadText(const std::string& url, std::optional<std::string> postdata,
                                                 std::optional<Header> header, CompletedCallback onCompleted,
                                                 ProgressCallback onProgress = {}, int32_t timeout = 0,
                                                 int32_t efforts = 1);
    // The text-only forms: `onCompleted(text)` with the text on success, none on failure.
    static std::shared_ptr<Request> DownloadText(const std::string& url, std::optional<std::string> postdata,
                                                 std::optional<Header> header, TextCallback onCompleted,
                                                 ProgressCallback onProgress = {}, int32_t timeout = 0,
                                                 int32_t efforts = 1);
    static std::shared_ptr<Request> DownloadText(const std::string& url, TextCallback onCompleted,
                                                 int32_t timeout = 0, int32_t efforts = 1);
    static std::shared_ptr<Request> DownloadText(const std::string& url, std::optional<std::string> postdata,
                                                 TextCallback onCompleted, int32_t timeout = 0,
                                                 int32_t efforts = 1);

    // Downloads `url` (GET) into `destinationPath`: the body goes to a temporary file next to it
    // ("<destinationPath>.download"), which replaces the destination only when an attempt
    // succeeded (code 200, file written and flushed); otherwise the destination is left as it
    // was and the temporary file removed. Missing parent folders are created. `onCompleted`
    // gets Done, NetworkError (also for a file that cannot be written) or ServerError, once.
    static void DownloadFile(const std::string& url, const std::string& destinationPath,
                             std::function<void(Status)> onCompleted, ProgressCallback onProgress = {},
                             int32_t timeout = 0, int32_t efforts = 1);

    // The component running the requests; created with its hidden, persistent object "Http"
    // when there is none.
    static Http* Instance();
    // Requests not yet finished (for inspection).
    static const std::vector<std::shared_ptr<Request>>& Requests();

    // Game time at which the last queued request started (runtime only: no field list).
    float requestTime = 0;

    void Awake() override;
    void OnDestroy() override;

private:
    static std::shared_ptr<Request> Start(std::shared_ptr<Request> request, std::string filePath = {});
    engine::Routine Run(std::shared_ptr<Request> request, std::string filePath);
};

}  // namespace Tavrik
