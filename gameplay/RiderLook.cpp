#include "gameplay/RiderLook.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Time.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshCombine.h"
#include "engine/render/RenderLists.h"
#include "gameplay/Player.h"
#include "gameplay/Playground.h"

namespace Pel {

PEL_REGISTER_TYPE(RiderLook, "Pel.RiderLook");

namespace {
constexpr float kHitStopScale = 0.02f;  // the game's speed during a hit-stop
}  // namespace

int RiderLook::hitStopLeft_ = 0;
float RiderLook::hitStopRestore_ = 1;
bool RiderLook::hitStopStartDue_ = false;
bool RiderLook::hitStopEndDue_ = false;

void RiderLook::Start() {
    player_ = GetComponent<Player>();
    if (player_ && player_->visual) {
        // Parts that move together draw as one mesh: each wheel, the bike, the upper body
        // without its arms (they swing and hold the weapons), the legs.
        engine::Transform* visual = player_->visual.Get();
        engine::Transform* bike = visual->Find("Bike");
        engine::Transform* torso = visual->Find("Torso");
        engine::Transform* front = frontWheel.Get();
        engine::Transform* rear = rearWheel.Get();
        if (front) engine::CombineMeshes(front);
        if (rear) engine::CombineMeshes(rear);
        if (bike) engine::CombineMeshes(bike, {front, rear});
        if (torso) engine::CombineMeshes(torso, {torso->Find("RightArm"), torso->Find("LeftArm")});
        engine::CombineMeshes(visual, {bike, torso});
        auto found = player_->visual->gameObject()->GetComponentsInChildren<engine::MeshRenderer>(true);
        tinted_.reserve(found.size());
        for (engine::MeshRenderer* r : found)
            if (r->enabled())
                if (engine::Material* m = r->GetMaterial()) tinted_.push_back({r, m->color});
    }
    if (player_) lastHealth_ = player_->Health();
    if (shadow) shadowScale_ = shadow->localScale();
}

void RiderLook::OnEnable() {
    engine::BeforeDraw::Add(&RiderLook::PlaceAllDue);
    engine::RenderList<RiderLook>::Add(this);
}

void RiderLook::OnDisable() {
    PlaceDue();
    engine::RenderList<RiderLook>::Remove(this);
}

void RiderLook::PlaceAllDue() {
    for (RiderLook* look : engine::RenderList<RiderLook>::All())
        look->PlaceDue();
}

void RiderLook::PlaceDue() {
    if (wheelsDue_) {
        wheelsDue_ = false;
        // Euler(wheelAngle_, 0, 0): a turn about the axle alone, one sine and cosine.
        const engine::Quaternion turn =
            glm::angleAxis(wheelAngle_ * engine::Mathf::Deg2Rad, engine::Vector3{1, 0, 0});
        if (frontWheel) frontWheel->SetLocalRotation(turn);
        if (rearWheel) rearWheel->SetLocalRotation(turn);
    }
    if (shadowDue_) {
        shadowDue_ = false;
        if (shadow) {
            shadow->SetLocalPosition(shadowPosition_);
            shadow->SetLocalScale(shadowSize_);
        }
    }
}

float RiderLook::FlashAmount() const { return flashShown_; }

void RiderLook::SetFlash(float amount) {
    if (amount == flashShown_) return;
    flashShown_ = amount;
    for (auto& t : tinted_)
        if (engine::MeshRenderer* r = t.renderer.Get()) {
            // Brighter than white: parts drawn with vertex colours under a white material
            // whiten too.
            const engine::Color& c = t.color;
            const float k = 1 + 3 * amount;
            r->GetMaterial()->color = {c.r * k + amount, c.g * k + amount, c.b * k + amount, c.a};
        }
}

void RiderLook::LateUpdate() {
    engine::Transform* self = transform();
    // Wheels: the distance covered along the heading turns them.
    const engine::Vector3 position = self->position();
    if (hasLast_) {
        float moved = engine::Dot(position - lastPosition_, self->forward());
        if (wheelRadius > 0) {
            const float angle = wheelAngle_ + moved / wheelRadius * engine::Mathf::Rad2Deg;
            // fmod leaves an angle under a whole turn as it is (the call is the costly part).
            wheelAngle_ = std::fabs(angle) < 360.0f ? angle : std::fmod(angle, 360.0f);
        }
        wheelsDue_ = true;
    }
    lastPosition_ = position;
    hasLast_ = true;

    // Shadow: under the body on the road, smaller and fainter the higher the body is.
    if (shadow && player_ && player_->ChildObject()) {
        engine::Vector3 body = player_->ChildObject()->localPosition();
        float k = std::clamp(1.0f - body.y / 6.0f, 0.45f, 1.0f);
        shadowPosition_ = {body.x, 0.05f, body.z};
        shadowSize_ = shadowScale_ * k;
        shadowDue_ = true;
    }

    // Flash on a lost health point; hit-stop on a knock-out.
    if (player_) {
        int health = player_->Health();
        if (lastHealth_ >= 0 && health < lastHealth_) {
            flashLeft_ = flashSeconds;
            Player* hero = Playground::Player();
            if (health == 0 && player_ != hero && hero && hero->State() == Player::StateMode::Riding &&
                hitStopLeft_ == 0 && !hitStopStartDue_ && !hitStopEndDue_ && hitStopFrames > 0) {
                hitStopLeft_ = hitStopFrames;
                hitStopStartDue_ = true;
                StepHitStop();
            }
        }
        lastHealth_ = health;
    }
    if (flashLeft_ > 0) {
        flashLeft_ -= engine::Time::unscaledDeltaTime();
        SetFlash(flashLeft_ > 0 ? std::clamp(flashLeft_ / std::max(1e-4f, flashSeconds), 0.0f, 1.0f) * 0.85f
                                : 0.0f);
    }
    UpdateBoostLook();

    // The hit-stop belongs to the class: one rider counts its frames down, those that ran game
    // time (a pause holds the count).
    if (player_ == Playground::Player() && (hitStopLeft_ > 0 || hitStopEndDue_)) {
        if (hitStopLeft_ > 0 && engine::Time::deltaTime() > 0 && --hitStopLeft_ == 0) hitStopEndDue_ = true;
        StepHitStop();
    }
}

void RiderLook::StepHitStop() {
    // The game froze in this frame (a pause): the start or end waits for the game to run again,
    // when the pause has given its speed back.
    if (engine::Time::timeScale() == 0) return;
    if (hitStopStartDue_) {
        hitStopStartDue_ = false;
        hitStopRestore_ = engine::Time::timeScale();
        engine::Time::SetTimeScale(kHitStopScale);
    }
    if (hitStopEndDue_) {
        hitStopEndDue_ = false;
        // Only while the clock is still ours: a slow motion that set its own speed meanwhile
        // keeps it (putting back the old speed could leave the game slowed for good).
        if (engine::Time::timeScale() == kHitStopScale) engine::Time::SetTimeScale(hitStopRestore_);
    }
}

}  // namespace Pel

namespace Pel {

void RiderLook::UpdateBoostLook() {
    if (!player_ || player_ != Playground::Player()) return;
    // Up quickly when the boost starts, down gently as it eases off.
    const float target = std::clamp((player_->Boost() - 1.0f) / 0.4f, 0.0f, 1.0f);
    const float dt = engine::Time::unscaledDeltaTime();
    const float rate = target > boostShown_ ? 6.0f : 2.5f;
    float next = boostShown_ + std::clamp(target - boostShown_, -rate * dt, rate * dt);
    if (player_->Health() == 0) next = 0;
    if (next == boostShown_ && next == 0) return;
    engine::Camera* camera = engine::Camera::main();
    if (camera && boostShown_ == 0) fovAtRest_ = camera->fieldOfView;
    boostShown_ = next;
    engine::ScreenEffects::speedLines = boostShown_;
    if (camera && fovAtRest_ > 0) camera->fieldOfView = fovAtRest_ + boostFovKick * boostShown_;
}

void RiderLook::OnDestroy() {
    if (boostShown_ == 0) return;
    boostShown_ = 0;
    engine::ScreenEffects::speedLines = 0;
    if (engine::Camera* camera = engine::Camera::main(); camera && fovAtRest_ > 0)
        camera->fieldOfView = fovAtRest_;
}

}  // namespace Pel
