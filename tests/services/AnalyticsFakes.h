/*
 * Turns each report into one line of text, so that a test can compare a whole sequence of calls
 * with a list of strings. Reports pass through Note and remote reads through Read, which keep
 * separate lists and share one switch that makes both throw. Remote values come from maps the test
 * fills beforehand, with the caller's default as the fallback. A fetch is answered inside the
 * call, by script or by default outcome, or is left without an answer.
 */
#pragma once
// A recording analytics adapter for the analytics and advertising tests.

#include <deque>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Time.h"
#include "services/Analytics.h"

class FakeAnalytics : public Infrastructure::Analytics::IAnalytics {
public:
    // Never leaves the callback uncalled, which is how a test imitates a service that does not
    // respond.
    enum class Fetch { Succeed, Fail, Never };

    std::vector<std::string> calls;     // every report, as one line each
    std::vector<std::string> readKeys;  // keys of remote reads, in order
    std::vector<double> fetchTimes;     // real time of each fetch call
    std::deque<Fetch> fetchScript;      // outcome per attempt; when empty: `fetchDefault`
    Fetch fetchDefault = Fetch::Fail;
    std::map<std::string, std::string> texts;
    std::map<std::string, int32_t> ints;
    bool isThrowing = false;

    void SetUserProperty(const std::string& key, const std::string& value) override {
        Note("SetUserProperty " + key + " " + value);
    }
    void FetchRemoteConfig(std::function<void(bool)> onReceived) override {
        // Noted before the report line, so an attempt that throws in Note still leaves its time.
        fetchTimes.push_back(engine::Time::realtimeSinceStartup());
        Note("FetchRemoteConfig");
        // One script entry is used up per attempt. With {Fail, Succeed} and a default of Fail,
        // three fetches answer false, true and false.
        Fetch f = fetchDefault;
        if (!fetchScript.empty()) {
            f = fetchScript.front();
            fetchScript.pop_front();
        }
        if (f != Fetch::Never) onReceived(f == Fetch::Succeed);
    }
    std::string GetRemoteConfigValue(const std::string& key, std::string def) override {
        Read(key);
        auto it = texts.find(key);
        return it == texts.end() ? def : it->second;
    }
    float GetRemoteConfigValue(const std::string& key, float def) override {
        Read(key);
        // The offset proves that the float overload was reached: asking with 1.0 gives 1.5, while
        // an untouched default would give 1.0.
        return def + 0.5f;
    }
    int32_t GetRemoteConfigValue(const std::string& key, int32_t def) override {
        Read(key);
        // No entry is created for a missing key, so the caller's default comes back and the map
        // stays as the test set it.
        auto it = ints.find(key);
        return it == ints.end() ? def : it->second;
    }
    void LevelStart(const std::string& mode, int32_t n) override {
        Note("LevelStart " + mode + " " + std::to_string(n));
    }
    void LevelEnd(const std::string& mode, int32_t n, bool winner) override {
        Note("LevelEnd " + mode + " " + std::to_string(n) + (winner ? " won" : " lost"));
    }
    void EarnReource(const std::string& item, const std::string& currency, int32_t v) override {
        Note("Earn " + item + " " + currency + " " + std::to_string(v));
    }
    void SpendReource(const std::string& item, const std::string& currency, int32_t v) override {
        Note("Spend " + item + " " + currency + " " + std::to_string(v));
    }
    void AdShowRequest(Infrastructure::AdType type, const std::string& placement) override {
        // The type is written as its number: 0 for interstitial, 1 for rewarded, 2 for banner.
        Note("AdShowRequest " + std::to_string(static_cast<int>(type)) + " " + placement);
    }
    void AdShowFailed(Infrastructure::AdType type, const std::string& placement) override {
        Note("AdShowFailed " + std::to_string(static_cast<int>(type)) + " " + placement);
    }
    void LogEvent(const std::string& name) override { Note("LogEvent " + name); }
    void LogEvent(const std::string& name, const std::string& action, const std::string& label) override {
        Note("LogEvent " + name + " " + action + " " + label);
    }
    void LogEvent(const std::string& name, const std::map<std::string, std::string>& params) override {
        std::string line = "LogEvent " + name;
        // std::map iterates in key order, so the line does not depend on the order in which
        // parameters were given.
        for (auto& [k, v] : params)
            line.append(" ").append(k).append("=").append(v);
        Note(line);
    }
    std::string ToString() const override { return "FakeAnalytics"; }

private:
    void Note(std::string line) {
        // Throws before storing, so `calls` lists completed reports only. The text in the message
        // lets a test find the failed one in the log.
        if (isThrowing) throw std::runtime_error("adapter broke on " + line);
        calls.push_back(std::move(line));
    }
    void Read(const std::string& key) {
        if (isThrowing) throw std::runtime_error("adapter broke reading " + key);
        readKeys.push_back(key);
    }
};
