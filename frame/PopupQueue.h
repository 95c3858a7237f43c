#pragma once
// Deferred popup openers: each command runs once no popup is open and its own delay has
// passed in frames without a popup (the count pauses, and keeps its value, while one is open).
// First in, first out. The queue's frame component lives on the hidden, persistent object
// "PopupQueue", created on first use.

#include <functional>
#include <vector>

#include "engine/core/Object.h"

namespace Tavrik {

class PopupQueue : public engine::Component {
public:
    struct Command {
        float delay = 0;  // game seconds to wait without a popup before running
        std::function<void()> func;
    };

    // Appends a command (creates the queue's object on first use).
    static void Add(float delay, std::function<void()> callback);
    static const std::vector<Command>& commands();
    // The queue's component (created on first use of Add).
    static PopupQueue* Instance();

    float delayCounter = 0;  // game seconds waited for the first command (runtime only: no field list)

    void Update() override;
};

}  // namespace Tavrik
