/*
 * Runs HTTP(S) requests through one shared libcurl multi handle, advanced once per frame and never
 * blocking. Send validates a request, builds its Transfer and puts it on the shared active list,
 * whose reference keeps it alive. Poll lets libcurl move data, during which the Transfer callbacks
 * fill the request's body, headers and progress, then turns finished transfers into results
 * through Finish. Requests that fail before starting join the same list, so their callbacks also
 * run from Poll and not from inside Send. All state sits in one unlocked process-wide object, so
 * calls must come from one thread.
 */
#include "engine/web/WebRequest.h"

#include <curl/curl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <limits>

#include "engine/core/Engine.h"
#include "engine/core/Guard.h"
#include "engine/core/Log.h"

namespace engine {

namespace {

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // std::tolower is undefined for negative values other than EOF, so bytes from 0x80 up must
        // be made unsigned first.
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (std::tolower(x) != std::tolower(y)) return false;
    }
    return true;
}

bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

// Accepts the characters HTTP allows in a header name. Setting bit 0x20 folds upper case onto
// lower, so 'A' (0x41) tests as 'a' (0x61), while '@' becomes 0x60 and '[' becomes 0x7B, both
// outside the letter range.
bool IsTokenChar(unsigned char c) {
    if (c >= '0' && c <= '9') return true;
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
    // strchr also finds the string's terminator, so without the test for 0 a NUL would pass as a
    // valid character.
    return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != 0;
}

// Line ends are stripped from the back as well, because libcurl hands over header lines with their
// CR LF still attached.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// The one multi handle and the engine system that drives it.
class WebSystem final : public EngineSystem {
public:
    void PollEvents() override { WebRequest::Poll(); }
    int Order() const override { return 100; }  // after input polling
};

struct WebState {
    CURLM* multi = nullptr;
    std::vector<std::shared_ptr<WebRequest>> active;    // sent, not yet delivered
    std::vector<std::shared_ptr<WebRequest>> finished;  // scratch of one Poll
    WebSystem system;
    bool registered = false;
    // Read in Send alone: switching it on does not stop transfers that are already running.
    bool offline = false;
    WebRequest::Limits limits;
};

// Created on first use and never deleted, so a Transfer destroyed late during program exit can
// still reach the multi handle, and the system pointer given to the engine stays valid.
WebState& W() {
    static auto* s = new WebState();
    return *s;
}

// Sets up libcurl and registers the polling system on first use. The registered flag keeps later
// calls from adding the system twice.
CURLM* Multi() {
    WebState& w = W();
    if (!w.multi) {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        w.multi = curl_multi_init();
    }
    if (!w.registered) {
        w.registered = true;
        Engine::Instance().AddSystem(&w.system);
    }
    return w.multi;
}

}  // namespace

// libcurl state of a running request.
struct WebRequest::Transfer {
    // A plain back pointer: the request owns this object through transfer_, so the owner outlives
    // it.
    WebRequest* owner = nullptr;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    FILE* file = nullptr;
    uint64_t maxFileBytes = 0;
    bool tooLarge = false;
    bool writeFailed = false;
    // Saved at the moment of failure, since later calls may overwrite errno before Poll builds the
    // message.
    int writeErrno = 0;
    // libcurl writes here for as long as the easy handle exists; the destructor cleans up that
    // handle before this member goes away.
    char errorBuffer[CURL_ERROR_SIZE] = {};

    // The order matters: the easy handle leaves the multi handle before its cleanup, and the
    // header list is freed only after the handle that refers to it.
    ~Transfer() {
        if (easy) {
            if (W().multi) curl_multi_remove_handle(W().multi, easy);
            curl_easy_cleanup(easy);
        }
        if (headers) curl_slist_free_all(headers);
        if (file) std::fclose(file);
    }

    // Receives body bytes after content decoding, so the limits apply to the unpacked size.
    // Returning fewer bytes than offered makes libcurl end the transfer with a write error; the
    // flags set here let Poll tell the real cause.
    static size_t OnBody(char* data, size_t size, size_t count, void* user) {
        auto* t = static_cast<Transfer*>(user);
        WebRequest& r = *t->owner;
        size_t n = size * count;
        if (t->file) {
            // Checked before writing, so the file never exceeds the limit: with 90 bytes received
            // and a limit of 100, a chunk of 10 is accepted and one of 11 ends the transfer.
            if (r.receivedBytes_ + n > t->maxFileBytes) {
                t->tooLarge = true;
                return 0;
            }
            if (std::fwrite(data, 1, n, t->file) != n) {
                t->writeFailed = true;
                t->writeErrno = errno;
                return 0;
            }
        } else {
            if (r.body_.size() + n > r.maxBytes_) {
                t->tooLarge = true;
                return 0;
            }
            r.body_.append(data, n);
        }
        r.receivedBytes_ += n;
        return n;
    }

    // libcurl calls this once per complete header line. "Content-Type: text/html\r\n" is stored as
    // the pair "Content-Type", "text/html"; repeated names are kept as separate entries.
    static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
        auto* t = static_cast<Transfer*>(user);
        WebRequest& r = *t->owner;
        size_t n = size * count;
        std::string_view line(data, n);
        if (StartsWithIgnoreCase(line, "HTTP/")) {
            // A new response (after a redirect or an interim 1xx): only the last one's headers count.
            r.responseHeaders_.clear();
            return n;
        }
        size_t colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0) return n;  // blank end line, folded lines
        r.responseHeaders_.emplace_back(std::string(Trim(line.substr(0, colon))),
                                        std::string(Trim(line.substr(colon + 1))));
        return n;
    }

    static int OnProgress(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t) {
        auto* t = static_cast<Transfer*>(user);
        // libcurl reports a total of 0 while the length is unknown; -1 makes downloadProgress
        // return 0 in that case.
        t->owner->expectedBytes_ = dltotal > 0 ? dltotal : -1;
        t->owner->transferredBytes_ = dlnow;
        // Any other value than 0 could make libcurl abort the transfer.
        return 0;
    }
};

WebRequest::WebRequest(std::string method, std::string url)
    : method_(std::move(method)), url_(std::move(url)) {}

WebRequest::~WebRequest() = default;

void WebRequest::SetOffline(bool offline) { W().offline = offline; }
bool WebRequest::IsOffline() { return W().offline; }

bool WebRequest::IsWebUrl(std::string_view url) {
    for (std::string_view scheme : {std::string_view("http://"), std::string_view("https://")})
        if (url.size() > scheme.size() && StartsWithIgnoreCase(url, scheme)) return true;
    return false;
}

std::shared_ptr<WebRequest> WebRequest::Get(std::string url) {
    // The constructor is private, which rules out make_shared. Requests must be owned by a
    // shared_ptr because Send calls shared_from_this.
    return std::shared_ptr<WebRequest>(new WebRequest("GET", std::move(url)));
}

std::shared_ptr<WebRequest> WebRequest::Post(std::string url, std::string body,
                                             const std::string& contentType) {
    std::shared_ptr<WebRequest> r(new WebRequest("POST", std::move(url)));
    r->postBody_ = std::move(body);
    if (!contentType.empty()) r->SetRequestHeader("Content-Type", contentType);
    return r;
}

bool WebRequest::SetRequestHeader(const std::string& name, const std::string& value) {
    bool validName = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return IsTokenChar(static_cast<unsigned char>(c));
    });
    // The explicit length of 3 includes the NUL, which would otherwise end the search set. A line
    // break in a value would start another header line in the request.
    bool validValue = value.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos;
    if (!validName || !validValue) {
        Log::Errorf(
            "WebRequest: header \"{}\" refused for {}: {}", name, url_,
            validName ? "its value holds a line break or NUL" : "the name is not a valid header name");
        return false;
    }
    if (sent_) {
        Log::Warningf("WebRequest: header \"{}\" set after Send is ignored ({})", name, url_);
        return false;
    }
    std::string line = name + ": " + value;
    for (std::string& h : requestHeaders_) {
        // The colon must directly follow the name, so setting "Accept" does not replace
        // "Accept-Language: en", which has '-' at index 6.
        if (h.size() > name.size() && h[name.size()] == ':' &&
            EqualsIgnoreCase(std::string_view(h).substr(0, name.size()), name)) {
            h = std::move(line);
            return true;
        }
    }
    requestHeaders_.push_back(std::move(line));
    return true;
}

const WebRequest::Limits& WebRequest::limits() { return W().limits; }
void WebRequest::SetLimits(const Limits& limits) { W().limits = limits; }

// Call before Send: an empty path there means the body stays in memory. Finish and Poll read this
// path again to name the file in errors and to remove it.
void WebRequest::SetDownloadFile(std::string path) { filePath_ = std::move(path); }

// A finished request reports 1 even if it failed. While running, 250 of 1000 expected bytes gives
// 0.25.
float WebRequest::downloadProgress() const {
    if (isDone()) return 1.0f;
    if (expectedBytes_ <= 0) return 0.0f;
    return std::clamp(
        static_cast<float>(static_cast<double>(transferredBytes_) / static_cast<double>(expectedBytes_)),
        0.0f, 1.0f);
}

// Returns the first match in order of arrival; further values of a repeated header, such as
// Set-Cookie, are found through responseHeaders().
std::string WebRequest::GetResponseHeader(const std::string& name) const {
    for (const auto& [k, v] : responseHeaders_)
        if (EqualsIgnoreCase(k, name)) return v;
    return {};
}

void WebRequest::FailBeforeStart(WebResult result, std::string error) {
    // Delivered by the next Poll, like any other completion.
    result_ = result;
    error_ = std::move(error);
    W().active.push_back(shared_from_this());
}

void WebRequest::Send() {
    if (sent_) {
        Log::Warningf("WebRequest: {} {} was already sent", method_, url_);
        return;
    }
    // Set before the checks below, so a request that fails to start is also used up and cannot be
    // sent again.
    sent_ = true;
    // Must come before the early failures: it registers the system whose Poll delivers them.
    CURLM* multi = Multi();
    if (!IsWebUrl(url_)) {
        FailBeforeStart(WebResult::ConnectionError,
                        "Unsupported URL (only http and https addresses are fetched)");
        return;
    }
    if (W().offline) {
        FailBeforeStart(WebResult::ConnectionError, "Offline (headless runs do not use the network)");
        return;
    }

    auto t = std::make_unique<Transfer>();
    t->owner = this;
    const bool toFile = !filePath_.empty();
    t->maxFileBytes = maxFileBytes_.value_or(W().limits.maxFileBytes);
    if (toFile) {
        t->file = std::fopen(filePath_.c_str(), "wb");
        if (!t->file) {
            FailBeforeStart(WebResult::DataError,
                            "Cannot open file " + filePath_ + " for writing: " + std::strerror(errno));
            return;
        }
    }
    t->easy = curl_easy_init();
    if (!t->easy) {
        FailBeforeStart(WebResult::ConnectionError, "Cannot create a transfer");
        return;
    }
    CURL* e = t->easy;
    curl_easy_setopt(e, CURLOPT_URL, url_.c_str());
    // Lets Poll find the request from the easy handle in a completion message.
    curl_easy_setopt(e, CURLOPT_PRIVATE, this);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorBuffer);
    // Keeps libcurl from using signals for its time-outs, which matters in a process with several
    // threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, static_cast<long>(kMaxRedirects));
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");  // every decoding libcurl has
    curl_easy_setopt(e, CURLOPT_USERAGENT, "Pel/" PEL_VERSION);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
    // libcurl skips the progress callback unless this is switched off.
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Transfer::OnProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, t.get());
    const Limits& limits = W().limits;
    const double timeout =
        timeoutSeconds_.value_or(toFile ? limits.fileTimeoutSeconds : limits.timeoutSeconds);
    // The cap of 2,000,000 s gives 2,000,000,000 ms, which still fits a 32-bit long; 30 s becomes
    // 30000. With 0 or less the option stays unset and libcurl applies no total limit.
    if (timeout > 0)
        curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(std::min(timeout, 2.0e6) * 1000.0));
    if (limits.connectTimeoutSeconds > 0)
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(std::min(limits.connectTimeoutSeconds, 2.0e6) * 1000.0));
    // A declared length past the limit fails before any byte is written.
    const uint64_t bodyLimit = toFile ? t->maxFileBytes : maxBytes_;
    // A larger limit would not fit the signed curl_off_t. OnBody enforces the limit regardless,
    // which also covers responses that declare no length.
    if (bodyLimit < static_cast<uint64_t>(std::numeric_limits<curl_off_t>::max()))
        curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(bodyLimit));
    if (method_ == "POST") {
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(postBody_.size()));
        // libcurl keeps this pointer without copying, so postBody_ must not change while the
        // transfer runs.
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, postBody_.data());  // kept alive by this request
    }
    for (const std::string& h : requestHeaders_)
        t->headers = curl_slist_append(t->headers, h.c_str());
    if (method_ == "POST")
        t->headers = curl_slist_append(t->headers, "Expect:");  // no 100-continue round trip
    if (t->headers) curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);

    CURLMcode mc = curl_multi_add_handle(multi, e);
    if (mc != CURLM_OK) {
        FailBeforeStart(WebResult::ConnectionError, curl_multi_strerror(mc));
        return;
    }
    transfer_ = std::move(t);
    // This reference keeps the request alive, and with it the raw pointers held by libcurl and the
    // Transfer, even if the caller drops its own.
    W().active.push_back(shared_from_this());
}

// Ends a request: closes its file, releases the libcurl state and records the result, after which
// isDone() is true. It does not call onCompleted; Poll does that later.
void WebRequest::Finish(WebResult result, std::string error) {
    if (transfer_) {
        if (transfer_->file) {
            // Clearing the member keeps ~Transfer from closing the file a second time.
            FILE* f = std::exchange(transfer_->file, nullptr);
            bool ok = std::fflush(f) == 0 && ::fsync(fileno(f)) == 0;
            // Taken before fclose, which may change errno.
            int err = errno;
            // fclose stands first so that it runs even when flushing failed. A failure here turns
            // Success into DataError, but does not replace an earlier error.
            ok = (std::fclose(f) == 0) && ok;
            if (!ok && result == WebResult::Success) {
                result = WebResult::DataError;
                error = "Cannot write file " + filePath_ + ": " + std::strerror(err);
            }
        }
        // Frees the easy handle and error buffer, so callers must copy what they need from the
        // Transfer before calling Finish.
        transfer_.reset();
        // What a failed or aborted download wrote is not a file anyone can use.
        if (result != WebResult::Success && !filePath_.empty()) ::unlink(filePath_.c_str());
    }
    result_ = result;
    error_ = std::move(error);
}

void WebRequest::Abort() {
    // A request that already failed in Send counts as done, so it is left alone and its callback
    // still runs.
    if (!sent_ || isDone()) return;
    Finish(WebResult::Aborted, "Request aborted");
    onCompleted = nullptr;  // the next Poll drops it without a call
}

// Includes requests that are done but still waiting for Poll to deliver them.
size_t WebRequest::ActiveCount() { return W().active.size(); }

void WebRequest::AbortAll() {
    auto list = W().active;
    for (auto& r : list)
        r->Abort();
    // Also drops requests that were done but not yet delivered, without calling their callbacks.
    W().active.clear();
}

void WebRequest::Poll() {
    WebState& w = W();
    if (w.active.empty()) return;
    if (w.multi) {
        int running = 0;
        curl_multi_perform(w.multi, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(w.multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            WebRequest* r = nullptr;
            curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&r));
            // Skips a message whose handle is no longer the request's current transfer.
            if (!r || !r->transfer_ || r->transfer_->easy != msg->easy_handle) continue;
            Transfer& t = *r->transfer_;
            long code = 0;
            curl_easy_getinfo(msg->easy_handle, CURLINFO_RESPONSE_CODE, &code);
            r->responseCode_ = code;
            // Copied now because Finish frees the easy handle, after which the message must not be
            // read.
            CURLcode rc = msg->data.result;
            // Success means the transfer completed; a 404 lands here too. The flags are tested
            // next, since a transfer stopped by OnBody otherwise looks like a plain write error.
            if (rc == CURLE_OK) {
                r->Finish(WebResult::Success, {});
            } else if (t.tooLarge || rc == CURLE_FILESIZE_EXCEEDED) {
                r->Finish(WebResult::DataError,
                          "Response larger than " +
                              std::to_string(r->filePath_.empty() ? r->maxBytes_ : t.maxFileBytes) +
                              " bytes");
            } else if (t.writeFailed) {
                r->Finish(WebResult::DataError,
                          "Cannot write file " + r->filePath_ + ": " + std::strerror(t.writeErrno));
            } else {
                // The buffer holds the more detailed text, but libcurl may leave it empty.
                std::string text = t.errorBuffer[0] ? std::string(t.errorBuffer) : curl_easy_strerror(rc);
                r->Finish(WebResult::ConnectionError, std::move(text));
            }
        }
    }
    // Deliver what is done; callbacks may send new requests (appended to `active`).
    w.finished.clear();
    // Removes by moving the last entry into the gap, so the index stays put to test the entry
    // moved in. Delivery may therefore differ from send order: with A running and B, C, D done,
    // the batch becomes B, D, C.
    for (size_t i = 0; i < w.active.size();) {
        if (w.active[i]->isDone()) {
            w.finished.push_back(std::move(w.active[i]));
            w.active[i] = std::move(w.active.back());
            w.active.pop_back();
        } else {
            ++i;
        }
    }
    if (w.finished.empty()) return;
    // The batch is local, so a callback that calls Send or even Poll cannot disturb the loop
    // below.
    auto finished = std::move(w.finished);
    w.finished.clear();
    for (auto& r : finished) {
        // Taken out of the request before the call, so it cannot run twice, and a callback that
        // captured its own request no longer keeps it alive afterwards.
        auto callback = std::move(r->onCompleted);
        r->onCompleted = nullptr;
        if (!callback) continue;
        Guard([&] { return "WebRequest: completion of " + r->method_ + " " + r->url_; },
              [&] { callback(*r); });
    }
    // Drops the last references held here; a request nobody else keeps is destroyed now.
    finished.clear();
    if (w.finished.capacity() < finished.capacity()) w.finished = std::move(finished);  // keep the storage
}

}  // namespace engine
