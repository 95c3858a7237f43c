#pragma once
// UiCrossAds: the cross-promotion view. Placed on a screen, it plays the cached videos of the
// allowed entries one after another at suitable levels, and a tap on the video pings the
// entry's tracking URL and opens its store page.
//
// On its first frame the view hides the target object and, when the profile level is above
// Pel::Config's `adCross.minLevel` and a multiple of `adCross.interval` (0: never), starts
// playing and hides the banner ad. Playing takes the next entry of the rotation (the plain
// preference "UiPelVideo.Index" counts the tries across runs); an entry whose video is not
// cached yet is skipped after 1 second, and with no allowed entry (or a video that fails to
// play) the view tries again after 5 seconds of game time. When a video has been prepared the
// target object shows it (the target material receives the player's texture) and analytics
// hears Show; when it ends the next one plays.
//
// References set where the screen is assembled: the video player, the target object (the visual
// that shows the video), the target graphic (whose material becomes the target material unless
// one is set in code), the target button (tap area) and the target text (the entry's name).
// Log lines carry the tag "[PelCrossAd] ". Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/Event.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"
#include "services/Config.h"
#include "services/CrossAdsConfig.h"
#include "toolkit/Base.h"

namespace engine {
class VideoPlayer;
class Graphic;
class Button;
class Text;
class Material;
}  // namespace engine

class UiCrossAds : public Tavrik::Base {
public:
    static constexpr const char* indexKey = "UiPelVideo.Index";
    static constexpr float kRetrySeconds = 5;      // no allowed entry, or a failed video
    static constexpr float kNotCachedSeconds = 1;  // the entry's video is not cached yet
    static constexpr double kClickDelaySeconds = 0.1;
    static constexpr double kTrackerWaitSeconds = 1.0;

    engine::Ref<engine::VideoPlayer> videoPlayer;
    engine::Ref<engine::Object> targetObject;
    engine::Ref<engine::Graphic> targetGraphic;
    engine::Ref<engine::Button> targetButton;
    engine::Ref<engine::Text> targetText;
    PEL_FIELDS_DERIVED(Tavrik::Base, videoPlayer, targetObject, targetGraphic, targetButton, targetText)

    // Receives the video's texture. Runtime only: when none is set by the first frame, the view
    // gives the target graphic a material of its own and uses that.
    std::shared_ptr<engine::Material> targetMaterial;
    // The entry being shown. Runtime only.
    CrossAdsConfig::CrossAd currentCross;

    // The device's advertising identifier, once a view has received it ("" until then).
    static inline std::string adId;

    // How the advertising identifier is asked for: the function gets a callback to call (later,
    // on the main thread) with the identifier. The default answers "" at the next frame (the
    // desktop has no advertising identifier).
    using AdvertisingIdRequest = std::function<void(std::function<void(std::string)>)>;
    static void SetAdvertisingIdRequest(AdvertisingIdRequest request);

    // Whether the view plays at profile level `level` under `settings`.
    static bool ShowsAtLevel(int level, const Pel::Model::AdCross& settings);
    // `trackerUrl` with every "{adid}" replaced by `adid` and then every "{pub}" by `pub`; the
    // values are percent-encoded (letters, digits and "-._~" stay as they are).
    static std::string BuildTrackerUrl(std::string_view trackerUrl, std::string_view adid,
                                       std::string_view pub);

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    void PlayVideo();
    void OnPrepared();
    void SetTargetVisible(bool visible);
    engine::Routine Click(CrossAdsConfig::CrossAd entry);

    engine::Connection onEnd_, onPrepared_, onError_;
    engine::Ref<engine::RoutineState> retry_;
};
