#pragma once
// SimpleAnimation plays named clips of an engine Animation component by id, or at random from a
// weighted group. Each entry of `animations` names a clip of `target`; entries sharing a
// `group` form a pool in which an entry with `chance` n is n times as likely as one with 1.
//
//   anim->PlayById(3);                                    // the first entry with id 3
//   anim->PlayRandom(1);                                  // any entry of group 1, by weight
//   anim->PlayRandom(1, SimpleAnimation::Mode::DiscardNext);  // only once the clip has run out
//
// Picking uses the process-wide random generator (engine::Random), so a seeded run repeats.
// Picking the entry that is already playing leaves its clip running and only restarts the
// countdown of its length.

#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/render/Animation.h"

namespace Tavrik {

class SimpleAnimation : public engine::Component {
public:
    struct AnimationData {
        std::string title;           // a label for people
        std::string name;            // the clip's name in `target`
        engine::AnimationClip clip;  // the clip itself, as authored (playing goes by `name`)
        int id = 0;
        int group = 0;
        int chance = 1;  // weight within its group; 0 or less: never picked at random

        PEL_FIELDS(title, name, clip, id, group, chance)
    };

    enum class Mode {
        StopPrevious = 0,  // a new pick replaces the clip at once
        DiscardNext = 1,   // a pick while the current clip still has time left is ignored
    };

    engine::Ref<engine::Animation> target;
    std::vector<AnimationData> animations;

    // runtime state
    // The weighted pool of `lastGroup`: indices into `animations`, each entry `chance` times.
    std::vector<int> groups;
    int lastGroup = -1;
    float animLength = -1;  // seconds left of the current clip
    int CurrentId = -1;     // id of the entry played last (-1: none, or stopped)

    PEL_FIELDS_DERIVED(Component, target, animations)

    SimpleAnimation();

    // The engine's state of the clip played last (null when none, or the clip is gone).
    engine::AnimationState* CurrentState() const;

    // Plays the first entry with `id`. With `justOnce`, asking for the entry that is current
    // changes nothing. Returns the state of the clip playing afterwards (null for an unknown id).
    engine::AnimationState* PlayById(int id, bool justOnce = false);
    // Plays an entry of `group` picked by weight (see Mode). Returns the state of the clip
    // playing afterwards (the current one when nothing new was picked).
    engine::AnimationState* PlayRandom(int group, Mode mode = Mode::StopPrevious);
    // Rewinds and stops `target` when it is playing; no entry is current afterwards.
    void Stop();

    void Update() override;

private:
    void Play(const AnimationData& entry);
    std::string currentName_;  // the clip name of CurrentState
};

}  // namespace Tavrik
