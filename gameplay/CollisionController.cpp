#include "gameplay/CollisionController.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "gameplay/Bot.h"
#include "gameplay/Factory.h"
#include "gameplay/GameplayHost.h"
#include "gameplay/PhysicsLayers.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerCamera.h"

namespace Pel {

PEL_REGISTER_TYPE(CollisionController, "Pel.CollisionController");

namespace {
constexpr float kNormalStep = 0.02f;  // the physics step outside slow motion, seconds
}

Player* CollisionController::Player() const { return player.Get(); }

engine::Object* CollisionController::ObjectOf(const engine::Collider* collider) {
    return collider ? collider->gameObject() : nullptr;
}

Player* CollisionController::ZoneOwner(const engine::Collider* zone) {
    engine::Object* o = ObjectOf(zone);
    engine::Transform* parent = o ? o->transform()->parent() : nullptr;
    auto* controller = parent ? parent->GetComponent<CollisionController>() : nullptr;
    return controller ? controller->Player() : nullptr;
}

void CollisionController::OnTriggerEnter(engine::Collider* zone) {
    engine::Object* zoneObject = ObjectOf(zone);
    if (!zoneObject || zoneObject->layer() != PhysicsLayers::EnemyTouchArea()) return;
    Pel::Player* a = Player();
    Pel::Player* b = ZoneOwner(zone);
    // A rider's own zones never strike it.
    if (!a || !b || a == b) return;
    Strike(zone, *a, *b);
}

void CollisionController::Strike(engine::Collider* zone, Pel::Player& a, Pel::Player& b) {
    const Model::Gameplay& g = Host::Gameplay();
    const engine::Vector3 zonePosition = ObjectOf(zone)->transform()->position();
    // In this body's axes, z above 1 means the zone lies ahead, and the sign of x gives the side
    // used for the knock-back and for b's pose.
    const engine::Vector3 relative = transform()->InverseTransformPoint(zonePosition);

    // Running into another rider from behind slows down, whether or not a strike follows.
    if (relative.z > 1) a.ChangeSpeed(a.Boost() * g.collisionSpeedEffect, g.collisionSpeedDuration, false);

    if (!b.IsReadyToAttack()) return;
    // A bot in its own ready pose is not struck, whereas the player can be struck even when ready.
    if (a.IsBot() && a.IsReadyToAttack()) return;

    if (!b.IsBot()) {
        StartRoutine(ISlowMotion(g.slowMotionDuration, g.slowMotionSpeed));
        if (PlayerCamera* camera = PlayerCamera::Main()) camera->SlowMotionEffect(g.slowMotionDuration);
    }

    AddForceOnColiders(a, b, relative.x);

    // A zone more than 0.7 above this body counts as a hit from the air; its damage comes on top
    // of the normal damage below.
    if (zonePosition.y - transform()->position().y > 0.7f && !b.IsBot()) {
        a.TakeDamage(g.jumpAttackAdditionalDamage);
        engine::Log::Info("Jump Attack !!!!!");
    }
    a.TakeDamage(b.DamagePower());
    const std::string& clip = Factory::Sounds().damage;
    if (!clip.empty()) Host::PlaySound(clip, 1);
    b.ConsumeWeapon(1);
    b.SetAttackPose(relative.x > 0 ? -1.0f : 1.0f);
    // Closes the bot's attack window early: its next step drops the pose, and UpdateAttackFlag
    // opens the next window on its own schedule.
    if (b.IsBot())
        if (Bot* bot = b.GetComponent<Bot>()) bot->shouldAttack = false;
}

void CollisionController::AddForceOnColiders(Pel::Player& a, Pel::Player& b, float relativeX) {
    const float duration = Host::Gameplay().disableControllerDuration;
    // The flags are opposites, so the riders are knocked different ways: with b on the right, a
    // gets false and b gets true.
    a.DisableController(!(relativeX > 0), duration);
    b.DisableController(relativeX > 0, duration);
}

// Bots set their own pose: for a bot's body, stays and exits do nothing and are no longer
// gathered once the first arrives.
bool CollisionController::DeclinedForBot() {
    Pel::Player* a = Player();
    if (!a || !a->IsBot()) return false;
    DeclineTriggerCallbacks(engine::kCallbackTriggerStay | engine::kCallbackTriggerExit);
    return true;
}

void CollisionController::OnTriggerStay(engine::Collider* zone) {
    if (DeclinedForBot()) return;
    engine::Object* zoneObject = ObjectOf(zone);
    if (!zoneObject || zoneObject->layer() != PhysicsLayers::EnemyInreachArea()) return;
    Pel::Player* a = Player();
    if (!a) return;
    Pel::Player* b = ZoneOwner(zone);
    if (!b || b == a) return;
    if (a->IsReadyToAttack() || b->IsReadyToAttack()) return;
    const engine::Vector3 relative = transform()->InverseTransformPoint(zoneObject->transform()->position());
    a->SetAttackPose(relative.x > 0 ? 0.5f : -0.5f);
}

void CollisionController::OnTriggerExit(engine::Collider* zone) {
    if (DeclinedForBot()) return;
    engine::Object* zoneObject = ObjectOf(zone);
    if (!zoneObject || zoneObject->layer() != PhysicsLayers::EnemyInreachArea()) return;
    Pel::Player* a = Player();
    if (!a) return;
    Pel::Player* b = ZoneOwner(zone);
    if (b == a) return;
    a->SetAttackPose(0);
}

engine::Routine CollisionController::ISlowMotion(float duration, float targetSpeed) {
    ++slowMotions_;
    const float half = 0.5f * targetSpeed * duration;
    float timer = 0;
    float written = 1;
    // Writes the time scale for the timer; a pause that froze the game meanwhile is waited out
    // rather than overridden. A timer that overshoots below 0 counts as 0 (never faster than 1).
    auto apply = [&](float t) {
        t = std::max(0.0f, t);
        float scale = 1 + (targetSpeed - 1) * std::min(1.0f, half > 0 ? t / half : 1.0f);
        engine::Time::SetTimeScale(scale);
        engine::Time::SetFixedDeltaTime(scale * kNormalStep);
        written = scale;
    };
    // Paused: frozen now, or in a frame that ran no game time (the one a pause ends in; the frame
    // of the strike that starts it runs). The timer stands still meanwhile, and the pause gives
    // this routine's speed back when it ends.
    const int64_t startFrame = engine::Time::frameCount();
    auto pausedByOthers = [&] {
        const bool ranNoTime = engine::Time::frameCount() != startFrame && engine::Time::deltaTime() == 0;
        return written != 0 && (engine::Time::timeScale() == 0 || ranNoTime);
    };

    while (timer < duration * targetSpeed) {
        if (!pausedByOthers()) {
            timer += engine::Time::fixedDeltaTime();
            apply(timer);
        }
        co_await engine::NextFrame();
    }
    while (timer > 0) {
        if (!pausedByOthers()) {
            timer -= engine::Time::fixedDeltaTime();
            apply(timer);
        }
        co_await engine::NextFrame();
    }
    while (pausedByOthers())
        co_await engine::NextFrame();
    engine::Time::SetTimeScale(1);
    engine::Time::SetFixedDeltaTime(kNormalStep);
    --slowMotions_;
}

// The count limits this to a body that runs a slow motion itself; disabling another one leaves the
// global time alone.
void CollisionController::OnDisable() {
    // A body that goes away mid slow motion must not leave the game slowed down.
    if (slowMotions_ > 0) {
        slowMotions_ = 0;
        engine::Time::SetTimeScale(1);
        engine::Time::SetFixedDeltaTime(kNormalStep);
    }
}

}  // namespace Pel
