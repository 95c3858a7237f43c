#pragma once
// Multicast events with scoped connections. Handlers run in subscription order; a handler
// added or removed while the event is raised takes effect from the next raise. A
// `Connection` that goes out of scope (or is reset) unsubscribes, so a destroyed listener is
// never called. Whatever a handler throws is logged and the next handler runs.

#include <functional>
#include <memory>
#include <vector>

#include "engine/core/Guard.h"
#include "engine/core/Log.h"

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

template <class... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;

    Event() : slots_(std::make_shared<Slots>()) {}
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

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
        int id = slots_->nextId++;
        slots_->list.push_back({id, std::move(h)});
        return id;
    }
    void Remove(int id) { Remove(*slots_, id); }
    void Clear() { slots_->list.clear(); }
    bool Empty() const { return slots_->list.empty(); }
    size_t Count() const { return slots_->list.size(); }

    void Invoke(Args... args) const {
        auto snapshot = slots_->list;  // handlers may change the list
        for (auto& s : snapshot)
            Guard("event handler", [&] { s.fn(args...); });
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
    };
    static void Remove(Slots& s, int id) {
        std::erase_if(s.list, [id](const Slot& x) { return x.id == id; });
    }
    std::shared_ptr<Slots> slots_;
};

}  // namespace engine
