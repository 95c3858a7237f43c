/*
 * Plays clips by id or by weighted chance and tracks how long the current one has left. PlayById
 * and PlayRandom both start clips through Play, which records the id, the clip name and the
 * length. Update counts that length down, and PlayRandom reads it to decide whether a DiscardNext
 * pick may go ahead.
 */
#include "frame/SimpleAnimation.h"

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/math/Random.h"

namespace Tavrik {

PEL_REGISTER_TYPE(SimpleAnimation, "Tavrik.SimpleAnimation");

SimpleAnimation::SimpleAnimation() { groups.reserve(32); }

engine::AnimationState* SimpleAnimation::CurrentState() const {
    engine::Animation* animation = target.Get();
    if (!animation || currentName_.empty()) return nullptr;
    return animation->GetState(currentName_);
}

void SimpleAnimation::Play(const AnimationData& entry) {
    CurrentId = entry.id;
    currentName_.clear();
    // Reset before the checks, so after a failed start CurrentState is null and no leftover time
    // blocks a DiscardNext pick.
    animLength = 0;
    engine::Animation* animation = target.Get();
    if (!animation) {
        engine::Log::Warning("SimpleAnimation '" + name() + "': no target animation to play '" + entry.name +
                             "'");
        return;
    }
    if (!animation->Play(entry.name)) {
        engine::Log::Warning("SimpleAnimation '" + name() + "': the target has no clip '" + entry.name + "'");
        return;
    }
    currentName_ = entry.name;
    if (engine::AnimationState* state = animation->GetState(currentName_)) animLength = state->length;
}

engine::AnimationState* SimpleAnimation::PlayById(int id, bool justOnce) {
    if (justOnce && id == CurrentId) return CurrentState();
    for (const AnimationData& entry : animations) {
        if (entry.id != id) continue;
        // Makes the next PlayRandom rebuild its pool, for a group other than -1.
        lastGroup = -1;
        Play(entry);
        return CurrentState();
    }
    return nullptr;
}

engine::AnimationState* SimpleAnimation::PlayRandom(int group, Mode mode) {
    // Chances 3 and 1 at indices 0 and 2 give the pool 0, 0, 0, 2, so the first is picked three
    // times in four. The pool is kept while the group stays the same, so edits to `animations` are
    // not seen until it changes.
    if (group != lastGroup) {
        lastGroup = group;
        groups.clear();
        for (size_t i = 0; i < animations.size(); ++i)
            if (animations[i].group == group)
                for (int n = 0; n < animations[i].chance; ++n)
                    groups.push_back(static_cast<int>(i));
    }
    if (mode == Mode::DiscardNext && animLength > 0) return CurrentState();
    // An empty pool would make the modulo below divide by zero.
    if (groups.empty()) return CurrentState();

    int index = groups[engine::Random::Global().NextUInt() % groups.size()];
    // The pool was built from an earlier list; an entry removed since then cannot be picked.
    if (index < 0 || static_cast<size_t>(index) >= animations.size()) return CurrentState();
    const AnimationData& entry = animations[static_cast<size_t>(index)];
    if (entry.id != CurrentId) {
        Play(entry);
    } else if (engine::AnimationState* state = CurrentState()) {
        animLength = state->length;
    }
    return CurrentState();
}

void SimpleAnimation::Stop() {
    engine::Animation* animation = target.Get();
    if (!animation || !animation->isPlaying()) return;
    animation->Rewind();
    animation->Stop();
    // With no current id, PlayById with `justOnce` can start the same entry again.
    CurrentId = -1;
}

// Goes on below 0 after the clip has run out; PlayRandom only asks whether it is above 0.
void SimpleAnimation::Update() { animLength -= engine::Time::deltaTime(); }

}  // namespace Tavrik
