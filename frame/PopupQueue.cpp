/*
 * Runs queued callbacks in the order they were added, at most one per frame and only while no
 * popup is current. Add puts a command in process-wide state and creates, when there is none, the
 * hidden object whose Update drains it. A delay counts only once its command is at the front, and
 * pauses while a popup is open.
 */
#include "frame/PopupQueue.h"
#include "frame/testing/Reset.h"

#include "engine/core/Guard.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "frame/GameManager.h"

namespace Tavrik {

namespace {
struct QueueState {
    std::vector<PopupQueue::Command> commands = [] {
        std::vector<PopupQueue::Command> v;
        v.reserve(20);
        return v;
    }();
    engine::Ref<PopupQueue> instance;
};

// Allocated once and never deleted, so the queue stays usable during static destruction at exit.
QueueState& S() {
    static auto* s = new QueueState();
    return *s;
}
}  // namespace

void PopupQueue::Add(float delay, std::function<void()> callback) {
    S().commands.push_back(Command{delay, std::move(callback)});
    if (!S().instance) {
        engine::Object* o = engine::Object::Create("PopupQueue");
        o->SetHideFlags(engine::HideFlags::HideInHierarchy);
        engine::DontDestroyOnLoad(o);
        S().instance = o->AddComponent<PopupQueue>();
    }
}

const std::vector<PopupQueue::Command>& PopupQueue::commands() { return S().commands; }
PopupQueue* PopupQueue::Instance() { return S().instance.Get(); }

void PopupQueue::Update() {
    if (GameManager::CurrentPopup()) return;
    auto& commands = S().commands;
    if (commands.empty()) return;
    if (commands.front().delay > 0.001f) {
        delayCounter += engine::Time::deltaTime();
        // Time beyond the delay is not carried over: with 0.2 s frames, a delay of 0.5 ends on the
        // third frame and the counter restarts at 0.
        if (delayCounter < commands.front().delay) return;
        delayCounter = 0;
    }
    // Taken out before the call, because the callback may call Add, and a growing vector would
    // invalidate a reference to its front.
    Command command = std::move(commands.front());
    commands.erase(commands.begin());
    if (!command.func) return;
    engine::Guard("PopupQueue: a queued command", [&] { command.func(); });
}

}  // namespace Tavrik

PEL_REGISTER_TYPE(Tavrik::PopupQueue, "PopupQueue");

// Test support (frame/testing/Reset.h): forgets the state above.
void pel::testing::ResetPopupQueue() {
    using namespace Tavrik;
    // Destroyed before the reference is cleared, since the object is reached through it;
    // delayCounter goes with the component.
    if (PopupQueue* q = S().instance.Get()) engine::Destroy(q->gameObject());
    S().instance.Clear();
    S().commands.clear();
}
