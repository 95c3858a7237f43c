#pragma once
// Multicast events with scoped connections. Handlers run in subscription order; a handler
// added or removed while the event is raised takes effect from the next raise. A
// `Connection` that goes out of scope (or is reset) unsubscribes, so a destroyed listener is
// never called. Whatever a handler throws is logged and the next handler runs.
//
// One event type with a locking policy: `Event<Args...>` is for the main thread (no lock);
// `LockedEvent<Args...>` may be subscribed to, unsubscribed from and raised on any thread (the
// list is guarded by a mutex, never held while a handler runs, so a handler may subscribe).

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/core/Guard.h"

namespace engine {

class Connection {
public:
    Connection() = default;
    explicit Connection(std::function<void()> disconnect) : disconnect_(std::move(disconnect)) {}
    Connection(Connection&& o) noexcept : disconnect_(std::move(o.disconnect_)) { o.disconnect_ = nullptr; }
    Connection& operator=(Connection&& o) noexcept {
        if (this != &o) {
            Disconnect();
            disconnect_ = std::move(o.disconnect_);
            o.disconnect_ = nullptr;
        }
        return *this;
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() { Disconnect(); }
    void Disconnect() {
        if (disconnect_) {
            auto d = std::move(disconnect_);
            disconnect_ = nullptr;
            d();
        }
    }
    // Keeps the subscription for the event's whole life.
    void Release() { disconnect_ = nullptr; }
    bool IsConnected() const { return static_cast<bool>(disconnect_); }

private:
    std::function<void()> disconnect_;
};

// The locking policies of BasicEvent.
struct EventNoLock {
    void lock() {}
    void unlock() {}
};
using EventMutex = std::mutex;

template <class Lock, class... Args>
class BasicEvent {
public:
    using Handler = std::function<void(Args...)>;

    BasicEvent() : slots_(std::make_shared<Slots>()) {}
    // `label` names the event in the log line of a handler that throws (default "event handler").
    explicit BasicEvent(const char* label) : slots_(std::make_shared<Slots>()), label_(label) {}
    BasicEvent(const BasicEvent&) = delete;
    BasicEvent& operator=(const BasicEvent&) = delete;

    // Subscribes for as long as the returned connection lives.
    [[nodiscard]] Connection Connect(Handler h) {
        int id = Add(std::move(h));
        std::weak_ptr<Slots> weak = slots_;
        return Connection([weak, id] {
            if (auto s = weak.lock()) Remove(*s, id);
        });
    }
    // Subscribes for the event's whole life ("event += handler"). Returns an id for Remove.
    int Add(Handler h) {
        std::lock_guard lock(slots_->lock);
        int id = slots_->nextId++;
        slots_->list.push_back({id, std::move(h)});
        return id;
    }
    void Remove(int id) { Remove(*slots_, id); }
    void Clear() {
        std::lock_guard lock(slots_->lock);
        slots_->list.clear();
    }
    bool Empty() const { return Count() == 0; }
    size_t Count() const {
        std::lock_guard lock(slots_->lock);
        return slots_->list.size();
    }

    void Invoke(Args... args) const {
        std::vector<Slot> snapshot;  // handlers may change the list
        {
            std::lock_guard lock(slots_->lock);
            snapshot = slots_->list;
        }
        for (auto& s : snapshot)
            Guard(label_, [&] { s.fn(args...); });
    }
    void operator()(Args... args) const { Invoke(args...); }

private:
    struct Slot {
        int id;
        Handler fn;
    };
    struct Slots {
        std::vector<Slot> list;
        int nextId = 1;
        [[no_unique_address]] Lock lock;
    };
    static void Remove(Slots& s, int id) {
        std::lock_guard lock(s.lock);
        std::erase_if(s.list, [id](const Slot& x) { return x.id == id; });
    }
    std::shared_ptr<Slots> slots_;
    const char* label_ = "event handler";
};

// A main-thread event.
template <class... Args>
using Event = BasicEvent<EventNoLock, Args...>;
// An event whose subscriptions and raises are safe from any thread.
template <class... Args>
using LockedEvent = BasicEvent<EventMutex, Args...>;

}  // namespace engine
