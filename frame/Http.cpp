/*
 * Turns each call into a shared Request, lists it in process-wide state and runs it as a routine
 * on one hidden component. The DownloadText forms end in the same Start as DownloadFile, where an
 * empty file path means a text download. Run then sends attempt after attempt until one succeeds
 * or the efforts are used up, and reports through the request's callbacks. A request leaves the
 * list just before its completion callback, so a callback that looks at Requests() no longer finds
 * its own request there.
 */
#include "frame/Http.h"
#include "frame/testing/Reset.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "engine/core/Guard.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/web/WebRequest.h"
#include "toolkit/DebugEx.h"

namespace Tavrik {

namespace {

struct HttpState {
    std::vector<std::shared_ptr<Http::Request>> requests;
    engine::Ref<Http> instance;
    HttpState() { requests.reserve(16); }
};

// Built on first use and never destroyed, so the state can be reached during static initialisation
// and at exit alike.
HttpState& S() {
    static auto* s = new HttpState();
    return *s;
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

void Forget(const std::shared_ptr<Http::Request>& request) { std::erase(S().requests, request); }

std::string ResponseHeaderText(const engine::WebRequest& web) {
    // Repeated headers are joined as one (", "), the way a header map holds them.
    std::map<std::string, std::string> headers;
    // Two headers X with the values "a" and "b" become one entry, "a, b"; emplace leaves the first
    // value in place and reports that nothing was added.
    for (const auto& [name, value] : web.responseHeaders()) {
        auto [it, added] = headers.emplace(name, value);
        if (!added) it->second += ", " + value;
    }
    return DebugEx::GetStringDebug(headers);
}

// Runs a caller's callback ("Http: completion of <url>: ..." when it throws).
template <class F>
void Call(const char* what, const std::string& url, F&& f) {
    engine::Guard([&] { return std::string("Http: ") + what + " of " + url; }, std::forward<F>(f));
}

// An empty callback has to stay empty: wrapped, it would pass the null test in Run and then throw
// when called.
Http::CompletedCallback TextOnly(Http::TextCallback onCompleted) {
    if (!onCompleted) return {};
    return
        [cb = std::move(onCompleted)](Http::Status, std::optional<std::string> text) { cb(std::move(text)); };
}

}  // namespace

// The form the other DownloadText overloads lead to. Only the presence of `postdata` selects a
// POST, so an empty string still posts an empty body, while nullopt makes a GET.
std::shared_ptr<Http::Request> Http::DownloadText(const std::string& url, std::optional<std::string> postdata,
                                                  std::optional<Header> header, CompletedCallback onCompleted,
                                                  ProgressCallback onProgress, int32_t timeout,
                                                  int32_t efforts) {
    auto request = std::make_shared<Request>();
    request->timeout = timeout;
    request->efforts = efforts;
    request->url = url;
    request->postData = std::move(postdata);
    request->header = std::move(header);
    request->onCompleted = std::move(onCompleted);
    request->onProgress = std::move(onProgress);
    return Start(std::move(request));
}

std::shared_ptr<Http::Request> Http::DownloadText(const std::string& url, std::optional<std::string> postdata,
                                                  std::optional<Header> header, TextCallback onCompleted,
                                                  ProgressCallback onProgress, int32_t timeout,
                                                  int32_t efforts) {
    return DownloadText(url, std::move(postdata), std::move(header), TextOnly(std::move(onCompleted)),
                        std::move(onProgress), timeout, efforts);
}

std::shared_ptr<Http::Request> Http::DownloadText(const std::string& url, TextCallback onCompleted,
                                                  int32_t timeout, int32_t efforts) {
    return DownloadText(url, std::nullopt, std::nullopt, TextOnly(std::move(onCompleted)), {}, timeout,
                        efforts);
}

std::shared_ptr<Http::Request> Http::DownloadText(const std::string& url, std::optional<std::string> postdata,
                                                  TextCallback onCompleted, int32_t timeout,
                                                  int32_t efforts) {
    return DownloadText(url, std::move(postdata), std::nullopt, TextOnly(std::move(onCompleted)), {}, timeout,
                        efforts);
}

void Http::DownloadFile(const std::string& url, const std::string& destinationPath,
                        std::function<void(Status)> onCompleted, ProgressCallback onProgress, int32_t timeout,
                        int32_t efforts) {
    auto request = std::make_shared<Request>();
    request->timeout = timeout;
    request->efforts = efforts;
    request->url = url;
    // Wrapped only when given, for the same reason as in TextOnly. The text argument is dropped
    // because the body is in the file.
    if (onCompleted)
        request->onCompleted = [cb = std::move(onCompleted)](
                                   Status status, const std::optional<std::string>&) { cb(status); };
    request->onProgress = std::move(onProgress);
    // An empty path must not reach Run, which would take it for a text download. The failure is
    // reported before DownloadFile returns, and the request never appears in Requests().
    if (destinationPath.empty()) {
        engine::Log::Errorf("Http: no destination file for {}", url);
        request->status = Status::NetworkError;
        if (request->onCompleted)
            Call("completion", url, [&] { request->onCompleted(Status::NetworkError, std::nullopt); });
        return;
    }
    Start(std::move(request), destinationPath);
}

// The new component is recorded by Awake rather than here; the Ref stops returning it once
// OnDestroy has cleared it.
Http* Http::Instance() {
    if (Http* h = S().instance.Get()) return h;
    engine::Object* o = engine::Object::Create("Http");
    o->SetHideFlags(engine::HideFlags::HideInHierarchy);
    engine::DontDestroyOnLoad(o);
    return o->AddComponent<Http>();
}

const std::vector<std::shared_ptr<Http::Request>>& Http::Requests() { return S().requests; }

void Http::Awake() { S().instance = this; }

void Http::OnDestroy() {
    // Only the recorded component clears the record, so destroying a second Http leaves the
    // current one in use.
    if (S().instance.Get() == this) S().instance.Clear();
}

// Listed before the routine starts, so that Forget finds the entry however soon the request ends.
// The list, the routine and the caller share ownership of the request.
std::shared_ptr<Http::Request> Http::Start(std::shared_ptr<Request> request, std::string filePath) {
    S().requests.push_back(request);
    Http* http = Instance();
    http->StartRoutine(http->Run(request, std::move(filePath)));
    return request;
}

// Both parameters are taken by value because the routine outlives the call to Start: its frame
// must own them across every co_await.
engine::Routine Http::Run(std::shared_ptr<Request> request, std::string filePath) {
    // Spacing applies once per request, not to its retries. If the last queued request started at
    // 10.0, the next may start from 11.0; as requestTime begins at 0, the first one waits until
    // game time reaches 1.
    if (request->queued) {
        engine::WaitUntil spaced([this] { return engine::Time::time() - requestTime >= 1.0f; });
        co_await spaced;
        requestTime = engine::Time::time();
    }
    const bool toFile = !filePath.empty();
    const std::string tempPath = toFile ? filePath + ".download" : std::string();
    if (toFile) {
        std::error_code ec;
        auto parent = std::filesystem::path(filePath).parent_path();
        // A bare file name such as "a.bin" has no parent, so there is nothing to create. The
        // error_code overload keeps a failure from throwing out of the routine.
        if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    }
    // At least one attempt, so that every request ends with exactly one completion call.
    const int32_t efforts = std::max<int32_t>(1, request->efforts);
    // Left by co_return on success or by the break after the last attempt. With efforts 3 and no
    // success there are three sends and two waits of 1 second.
    for (int32_t attempt = 1;; ++attempt) {
        std::shared_ptr<engine::WebRequest> web =
            request->postData ? engine::WebRequest::Post(request->url, *request->postData, "application/json")
                              : engine::WebRequest::Get(request->url);
        web->SetRequestHeader("Accept", "*/*");
        web->SetRequestHeader("Cache-Control", "no-cache, no-store, must-revalidate");
        if (request->header)
            for (const auto& [name, value] : *request->header)
                web->SetRequestHeader(name, value);
        if (toFile) web->SetDownloadFile(tempPath);

        std::string line = "\n" + web->method() + " " + request->url;
        if (request->header) line += "\nHeader: " + DebugEx::GetStringDebug(*request->header);
        if (request->postData) line += "\nPostData:" + *request->postData;
        line += "\n";
        engine::Log::Info(line);

        request->status = Status::Downloading;
        // Taken anew for each attempt, so the time-out limits one attempt and not the whole
        // request.
        const float sentAt = engine::Time::time();
        web->Send();
        while (!web->isDone()) {
            if (request->onProgress) {
                float progress = web->downloadProgress();
                Call("progress report", request->url, [&] { request->onProgress(progress); });
            }
            // With timeout 5 and a send at 20.0, waiting stops on the first frame later than 25.0.
            // The transfer is then not done, which makes `complete` false below.
            if (request->timeout > 0 && engine::Time::time() - sentAt > static_cast<float>(request->timeout))
                break;
            co_await engine::NextFrame();
        }

        const bool complete = web->isDone() && web->result() == engine::WebResult::Success;
        std::string log = "\nDownloaded " + std::to_string(web->downloadedBytes()) + " Bytes from " +
                          web->method() + " " + request->url + "\nHeader: " + ResponseHeaderText(*web) +
                          "\nError: " + (web->error().empty() ? std::string("No error") : web->error()) +
                          "\n" + (toFile ? "(saved to " + tempPath + ")" : web->text()) + "\n";
        engine::Log::Info(log);

        bool succeeded = complete && web->responseCode() == 200;
        // The destination is touched only here, after a full 200 response. A failed rename counts
        // as a failed attempt, so it is retried like any other while efforts remain.
        if (succeeded && toFile) {
            std::error_code ec;
            std::filesystem::rename(tempPath, filePath, ec);
            if (ec) {
                engine::Log::Errorf("Http: cannot move {} to {}: {}", tempPath, filePath, ec.message());
                succeeded = false;
            }
        }
        if (succeeded) {
            // Unlisting and the final status come before the callback, so the callback sees a
            // finished request. The routine's own pointer keeps the request alive after the list
            // lets go.
            Forget(request);
            request->status = Status::Done;
            std::string text;
            // For a file the text stays an empty string rather than nullopt, since nullopt stands
            // for failure. For a text, the three mark bytes are cut: a 5-byte body that starts
            // with them yields 2 bytes.
            if (!toFile) {
                std::string_view body = web->text();
                if (body.starts_with(kByteOrderMark)) body.remove_prefix(kByteOrderMark.size());
                text.assign(body);
            }
            if (request->onCompleted)
                Call("completion", request->url,
                     [&] { request->onCompleted(Status::Done, std::move(text)); });
            co_return;
        }

        // A 404 gives ServerError; a 204, a time-out without a response or a failed rename after a
        // 200 gives NetworkError. The status stays readable during the wait and returns to
        // Downloading with the next attempt.
        request->status = web->responseCode() >= 400 ? Status::ServerError : Status::NetworkError;
        // A transfer this routine stopped waiting for is cancelled, not left running: it must not
        // hold a connection or write into the next attempt's file.
        web->Abort();
        // Removed only after the abort, so a partial body is not left behind. The file may not
        // exist yet, hence the ignored error code.
        if (toFile) {
            std::error_code ec;
            std::filesystem::remove(tempPath, ec);
        }
        // Tested before the wait, so the last failure is reported without a further second of
        // delay.
        if (attempt >= efforts) break;
        co_await engine::WaitSeconds(1.0f);
    }
    Forget(request);
    if (request->onCompleted) {
        Status status = request->status;
        Call("completion", request->url, [&] { request->onCompleted(status, std::nullopt); });
    }
}

}  // namespace Tavrik

PEL_REGISTER_TYPE(Tavrik::Http, "Tavrik.Http");

// Test support (frame/testing/Reset.h): forgets the state above.
void pel::testing::ResetHttp() {
    using namespace Tavrik;
    // The record is cleared here as well, so the next Instance() creates a new component whether
    // or not OnDestroy has run yet. Dropping the list calls no completion callbacks.
    if (Http* h = S().instance.Get()) engine::Destroy(h->gameObject());
    S().instance.Clear();
    S().requests.clear();
}
