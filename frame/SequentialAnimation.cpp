/*
 * Update polls the target and starts the next listed clip once nothing is playing, remembering its
 * name so currState can look it up.
 */
#include "frame/SequentialAnimation.h"

namespace Tavrik {

PEL_REGISTER_TYPE(SequentialAnimation, "Tavrik.SequentialAnimation");

namespace {
constexpr float kCrossFadeSeconds = 0.1f;
}

engine::AnimationState* SequentialAnimation::currState() const {
    engine::Animation* animation = target.Get();
    if (!animation || currName_.empty()) return nullptr;
    return animation->GetState(currName_);
}

void SequentialAnimation::Update() {
    engine::Animation* animation = target.Get();
    // The empty-list test also protects the modulo below from dividing by zero. With three names,
    // index 2 wraps to 0.
    if (!animation || animation->isPlaying() || animations.empty()) return;
    int count = static_cast<int>(animations.size());
    // A negative index (set from outside) starts over at the list's beginning.
    currIndex = currIndex < 0 ? 0 : (currIndex + 1) % count;
    const std::string& next = animations[static_cast<size_t>(currIndex)].name;
    animation->CrossFade(next, kCrossFadeSeconds, engine::PlayMode::StopAll);
    currName_ = next;
}

}  // namespace Tavrik
