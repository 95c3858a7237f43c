#pragma once
// SequentialAnimation plays the clips named in `animations` one after another, in a loop: once
// `target` has stopped playing, it cross-fades (0.1 s, stopping every other clip) to the next
// name in the list. The index moves on before each play, so with several names the first clip
// played is the second of the list; a list of one name replays that clip each time it ends.

#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/render/Animation.h"

namespace Tavrik {

class SequentialAnimation : public engine::Component {
public:
    struct AnimationData {
        std::string name;  // a clip name of `target`
        PEL_FIELDS(name)
    };

    engine::Ref<engine::Animation> target;
    std::vector<AnimationData> animations;

    // runtime state
    int currIndex = 0;  // the entry played last

    PEL_FIELDS_DERIVED(Component, target, animations)

    // The engine's state of the clip played last (null before the first, or when it is gone).
    engine::AnimationState* currState() const;

    void Update() override;

private:
    std::string currName_;
};

}  // namespace Tavrik
