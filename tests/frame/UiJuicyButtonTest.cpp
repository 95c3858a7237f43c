/*
 * Tests a component that joins a button, its caption, a canvas group and particle emitters, above
 * all in its disabled look. On creation it finds these parts, keeps the alpha of the button's
 * disabled tint for itself and makes that tint opaque. SetInteractable then puts the kept alpha on
 * the group, so that the image, the label and the particles fade together. Clicks are injected as
 * pointer events at screen positions and take effect in the next frame.
 */
#include "../engine/ui/UiFixture.h"

#include "engine/core/Time.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/Input.h"
#include "frame/UiJuicyButton.h"

namespace Tavrik {
namespace {

using engine::Vector2;

// A 200 × 80 button in the middle of a 1280 × 720 overlay canvas: an image, a button with a
// half-transparent disabled tint, a canvas group, a label and two particle emitters below it
// (one of them inactive).
class UiJuicyButtonTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        engine::Time::SetTimeScale(1);
        // Injected pointer events reach the button through this object.
        engine::Object::Create("EventSystem")->AddComponent<engine::EventSystem>();
        engine::Object* canvas = engine::CreateUIObject("Canvas");
        canvas->AddComponent<engine::Canvas>();
        root = engine::CreateUIObject("Play", canvas->transform());
        engine::GetRectTransform(root)->SetSizeDelta({200, 80});
        image = root->AddComponent<engine::Image>();
        button = root->AddComponent<engine::Button>();
        // Must be set before the juicy component is added, which reads the alpha on creation.
        button->colors.disabledColor = {0.8f, 0.8f, 0.8f, 0.5f};
        group = root->AddComponent<engine::CanvasGroup>();
        label = engine::CreateUIObject("Label", root->transform())->AddComponent<engine::Text>();
        // The label lies over the button's image; as a raycast target it could take the click in
        // its place. The same goes for the sparks below.
        label->raycastTarget = false;
        sparks = engine::CreateUIObject("Sparks", root->transform())->AddComponent<UiParticle>();
        sparks->raycastTarget = false;
        sparks->rateOverTime = 30;
        engine::Object* hidden = engine::CreateUIObject("Glow", root->transform());
        glow = hidden->AddComponent<UiParticle>();
        hidden->SetActive(false);
        // Both emitters are stopped, so one found playing later was started by the component.
        sparks->Stop();
        glow->Stop();
        // Added last, because it looks for its parts when it is created.
        juicy = root->AddComponent<UiJuicyButton>();
        juicy->OnClick.Add([this] { ++clicks; });
    }
    // Press and release are both queued before the one frame that handles them, so a click needs
    // no second frame.
    static void Click(Vector2 screen) {
        engine::Input::InjectPointerDown(0, screen);
        engine::Input::InjectPointerUp(0, screen);
        Frames(1);
    }

    engine::Object* root = nullptr;
    engine::Image* image = nullptr;
    engine::Button* button = nullptr;
    engine::CanvasGroup* group = nullptr;
    engine::Text* label = nullptr;
    UiParticle* sparks = nullptr;
    UiParticle* glow = nullptr;
    UiJuicyButton* juicy = nullptr;
    int clicks = 0;
};

TEST_F(UiJuicyButtonTest, FindsItsPartsMovesTheDisabledAlphaToTheGroupAndStartsParticles) {
    EXPECT_EQ(juicy->button.Get(), button);
    EXPECT_EQ(juicy->caption.Get(), label);
    ASSERT_EQ(juicy->particles.size(), 2u) << "inactive emitters count too";
    EXPECT_EQ(juicy->particles[0].Get(), sparks);
    EXPECT_EQ(juicy->particles[1].Get(), glow);
    EXPECT_EQ(juicy->canvasGroup.Get(), group);
    EXPECT_FLOAT_EQ(juicy->disabledColorAlpha, 0.5f);
    EXPECT_EQ(button->colors.disabledColor.a, 1) << "the button's own tint no longer fades";

    // Creation only collects the emitters; the first frame starts them, including the one on the
    // inactive object.
    EXPECT_FALSE(sparks->IsPlaying());
    Frames(1);
    EXPECT_TRUE(sparks->IsPlaying());
    EXPECT_TRUE(glow->IsPlaying());

    juicy->SetText("Go!");
    EXPECT_EQ(label->text, "Go!");
    juicy->SetActive(false);
    EXPECT_FALSE(root->activeSelf());
}

TEST_F(UiJuicyButtonTest, DisabledLookFadesTheWholeButtonOnceAndBlocksClicks) {
    // The middle of the 1280 × 720 canvas, where the button sits.
    Vector2 centre{640, 360};
    Frames(20);  // sparks in flight
    Click(centre);
    EXPECT_EQ(clicks, 1);

    // Counted before disabling, with no frame in between, so an equal count afterwards means that
    // stopping the emitter did not clear what it had already emitted.
    size_t inFlight = sparks->quads.size();
    ASSERT_GT(inFlight, 0u);
    juicy->SetInteractable(false);
    EXPECT_FALSE(sparks->IsPlaying());
    EXPECT_EQ(sparks->quads.size(), inFlight) << "particles in flight stay";
    EXPECT_FLOAT_EQ(group->alpha, 0.5f);
    EXPECT_FALSE(group->interactable);

    // The group and the emitters changed at once; the button itself is asked only after a frame.
    Frames(1);
    EXPECT_FALSE(button->IsInteractable());
    // Drawn alpha = group alpha × the disabled tint's alpha: faded once, to 0.5.
    float drawn = engine::CanvasGroups::Evaluate(root->transform()).alpha * image->canvasRendererColor().a;
    // The group gives 0.5 and the opaque tint 1. Had the tint kept its own 0.5, the product would
    // be 0.25 and the button too faint.
    EXPECT_FLOAT_EQ(drawn, 0.5f);
    Click(centre);
    EXPECT_EQ(clicks, 1) << "a disabled button takes no click";

    // Enabling undoes each part: emitters run, the group is opaque and, a frame later, clicks
    // count again.
    juicy->SetInteractable(true);
    EXPECT_TRUE(sparks->IsPlaying());
    EXPECT_FLOAT_EQ(group->alpha, 1);
    Frames(1);
    EXPECT_TRUE(button->IsInteractable());
    Click(centre);
    EXPECT_EQ(clicks, 2);
}

TEST_F(UiJuicyButtonTest, AddsAGroupWhenTheButtonHasNone) {
    engine::Object* bare = engine::CreateUIObject("Bare");
    bare->AddComponent<engine::Image>();
    auto* b = bare->AddComponent<engine::Button>();
    // Unlike the fixture's 0.5, so the value checked below can only come from this button.
    b->colors.disabledColor.a = 0.25f;
    auto* j = bare->AddComponent<UiJuicyButton>();
    // The group is there as soon as the component is added, before any call to SetInteractable.
    ASSERT_NE(j->canvasGroup.Get(), nullptr);
    j->SetInteractable(false);
    EXPECT_FLOAT_EQ(j->canvasGroup->alpha, 0.25f);
    EXPECT_TRUE(j->particles.empty());
}

TEST_F(UiJuicyButtonTest, ACopyOfACreatedButtonKeepsItsDisabledLook) {
    // The tint of root is already opaque by now. A copy that read it afresh would get 1 and never
    // fade, so the 0.5 has to come across with the copied field.
    engine::Object* copy = engine::Instantiate(root);
    auto* j = copy->GetComponent<UiJuicyButton>();
    ASSERT_NE(j, nullptr);
    // The copy refers to its own button and not to the one it was cloned from.
    EXPECT_EQ(j->button.Get(), copy->GetComponent<engine::Button>());
    EXPECT_FLOAT_EQ(j->disabledColorAlpha, 0.5f);
    j->SetInteractable(false);
    EXPECT_FLOAT_EQ(copy->GetComponent<engine::CanvasGroup>()->alpha, 0.5f);
    EXPECT_FLOAT_EQ(group->alpha, 1) << "the original is untouched";
}

}  // namespace
}  // namespace Tavrik
