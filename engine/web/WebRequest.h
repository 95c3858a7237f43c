#pragma once
// The engine's web requests: asynchronous HTTP(S) GET and POST over libcurl.
//
//     auto r = WebRequest::Get("https://example.org/list.json");
//     r->SetRequestHeader("Accept", "*/*");
//     r->onCompleted = [](WebRequest& done) { ... done.responseCode(), done.text() ... };
//     r->Send();
//
// Transfers run in one libcurl multi handle that the frame loop drives without blocking once
// per frame (an engine system, polled at the start of the frame; headless runs too). A request
// is kept alive by the facility from `Send` until it has finished, so a caller may drop its
// handle; `onCompleted` is called once, on the main thread, from the frame loop (never from
// inside `Send` or `Abort`). Everything here is main-thread only.
//
// What a request promises:
//   - Only "http" and "https" addresses are fetched; redirects are followed (at most
//     `kMaxRedirects`) and only to those two schemes. TLS peers and host names are verified.
//   - `isDone()` once finished: `result()` tells whether the transfer completed (whatever the
//     response code) or why not, with the transport's error text in `error()`.
//   - The response code, the headers of the final response, the body bytes received and, while
//     it runs, the download progress (0 .. 1; 0 while the length is unknown, 1 once done).
//   - The body is kept in memory (`text()`, at most `maxBytes`, default `kDefaultMaxBytes`) or,
//     with `SetDownloadFile`, written to that file (at most `maxFileBytes`, default
//     `Limits::maxFileBytes`, checked while receiving), which is flushed and closed when the
//     request finishes. The caller decides whether to keep the file of a completed transfer;
//     the partial file of one that failed or was aborted is removed.
//   - Every request has a total time-out (default `Limits::timeoutSeconds`, or
//     `Limits::fileTimeoutSeconds` for a download to a file) and a connect time-out, so none
//     outlives the caller that stopped waiting for it.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

enum class WebResult {
    InProgress,       // not sent yet, or running
    Success,          // the transfer completed; see responseCode()
    ConnectionError,  // no (complete) response: refused, unreachable, TLS failure, time-out...
    DataError,        // the body could not be kept: too large, or the file could not be written
    Aborted,          // stopped by Abort()
};

class WebRequest : public std::enable_shared_from_this<WebRequest> {
public:
    static constexpr int kMaxRedirects = 5;
    static constexpr uint64_t kDefaultMaxBytes = 64ull << 20;  // in-memory bodies

    using ResponseHeaders = std::vector<std::pair<std::string, std::string>>;

    // Process-wide defaults of the requests sent afterwards.
    struct Limits {
        uint64_t maxFileBytes = 50ull << 20;  // a download to a file
        double timeoutSeconds = 30;           // whole transfer, in-memory body
        double fileTimeoutSeconds = 300;      // whole transfer, download to a file
        double connectTimeoutSeconds = 10;
    };
    static const Limits& limits();
    static void SetLimits(const Limits& limits);

    // Whether `url` is an http or https address (scheme in any case) with something after the
    // scheme: the only kind this facility fetches.
    static bool IsWebUrl(std::string_view url);

    static std::shared_ptr<WebRequest> Get(std::string url);
    // A POST of `body` with the header "Content-Type: <contentType>".
    static std::shared_ptr<WebRequest> Post(std::string url, std::string body,
                                            const std::string& contentType = "application/json");

    ~WebRequest();
    WebRequest(const WebRequest&) = delete;
    WebRequest& operator=(const WebRequest&) = delete;

    // --- Before Send ----------------------------------------------------------------------
    // Sets a request header, replacing one of the same name (names compare case-insensitively).
    // A name that is empty or not a token, or a value with a line break or NUL, is refused with
    // a log line (returns false).
    bool SetRequestHeader(const std::string& name, const std::string& value);
    // Writes the body to `path` (created or truncated at Send) instead of keeping it in memory.
    void SetDownloadFile(std::string path);
    // The largest in-memory body accepted; a larger one fails the request with DataError.
    void SetMaxBytes(uint64_t bytes) { maxBytes_ = bytes; }
    // The largest body written to the download file; a larger one fails with DataError.
    void SetMaxFileBytes(uint64_t bytes) { maxFileBytes_ = bytes; }
    // Real seconds the whole transfer may take before it fails as a ConnectionError (0: no
    // limit; unset: the default of Limits).
    void SetTimeoutSeconds(double seconds) { timeoutSeconds_ = seconds; }

    // Called once when the request has finished (not after Abort).
    std::function<void(WebRequest&)> onCompleted;

    // Starts the transfer. A request is sent at most once (later calls are ignored with a log line).
    void Send();
    // Stops a running transfer: it is done with result Aborted and `onCompleted` is not called.
    void Abort();

    // --- Reading --------------------------------------------------------------------------
    const std::string& url() const { return url_; }
    const std::string& method() const { return method_; }
    bool isSent() const { return sent_; }
    bool isDone() const { return result_ != WebResult::InProgress; }
    WebResult result() const { return result_; }
    long responseCode() const { return responseCode_; }  // 0 without a response
    const std::string& error() const { return error_; }  // empty when there was none
    uint64_t downloadedBytes() const { return receivedBytes_; }
    float downloadProgress() const;
    const std::string& text() const { return body_; }
    const std::vector<std::string>& requestHeaders() const { return requestHeaders_; }  // "Name: value"
    const ResponseHeaders& responseHeaders() const { return responseHeaders_; }
    // The value of the final response's header `name` (case-insensitive); empty when missing.
    std::string GetResponseHeader(const std::string& name) const;

    // Offline, every request fails at once (delivered at the next poll, like any failure) and
    // nothing reaches the network. Headless runs of the game are offline, so the moment a
    // download answers can never change what a seed plays.
    static void SetOffline(bool offline);
    static bool IsOffline();

    // Requests sent and not yet finished.
    static size_t ActiveCount();
    // Aborts every running request (test isolation, shutdown).
    static void AbortAll();
    // Drives the transfers once and delivers finished requests. The frame loop calls it every
    // frame; tests may call it directly.
    static void Poll();

private:
    struct Transfer;
    friend struct Transfer;
    WebRequest(std::string method, std::string url);
    void Finish(WebResult result, std::string error);
    void FailBeforeStart(WebResult result, std::string error);

    std::string method_;
    std::string url_;
    std::string postBody_;
    std::vector<std::string> requestHeaders_;
    std::string filePath_;
    uint64_t maxBytes_ = kDefaultMaxBytes;
    std::optional<uint64_t> maxFileBytes_;
    std::optional<double> timeoutSeconds_;

    bool sent_ = false;
    WebResult result_ = WebResult::InProgress;
    long responseCode_ = 0;
    std::string error_;
    uint64_t receivedBytes_ = 0;
    int64_t expectedBytes_ = -1;  // from the transfer, -1 while unknown
    int64_t transferredBytes_ = 0;
    std::string body_;
    ResponseHeaders responseHeaders_;

    std::unique_ptr<Transfer> transfer_;  // libcurl state while running
};

}  // namespace engine
