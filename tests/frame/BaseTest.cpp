/*
 * Checks the component base class through a bare Widget: delayed calls, delayed destruction and
 * access to rectangles. Time moves only through Frames, at 60 frames to the second, so each check
 * counts frames just before and just after a deadline. Ref handles are used to see whether an
 * object or component is gone.
 */
#include <string>
#include <vector>

#include "FrameFixture.h"
#include "engine/ui/RectTransform.h"
#include "toolkit/Base.h"

using namespace engine;
using namespace Tavrik;

namespace {
struct Widget : Base {};
class BaseTest : public FrameTest {};
}  // namespace

PEL_REGISTER_TYPE(Widget, "Test.Widget");

TEST_F(BaseTest, DelayCallWaitsGameSecondsAndNeverCallsIntoADeadObject) {
    Widget* w = Object::Create("W")->AddComponent<Widget>();
    int now = 0, later = 0, never = 0;
    // The delay is shorter than a frame, and the call runs before DelayCall returns.
    w->DelayCall(0.001f, [&] { ++now; });
    EXPECT_EQ(now, 1);  // at once
    w->DelayCall(0.5f, [&] { ++later; });
    // 29 frames are 0.483 s, short of 0.5; two more make 0.517.
    Frames(29);
    EXPECT_EQ(later, 0);
    Frames(2);
    EXPECT_EQ(later, 1);

    Time::SetTimeScale(0);  // game time stands still
    w->DelayCall(0.1f, [&] { ++later; });
    Frames(30);
    EXPECT_EQ(later, 1);
    Time::SetTimeScale(1);
    Frames(8);
    EXPECT_EQ(later, 2);

    Widget* dying = Object::Create("D")->AddComponent<Widget>();
    dying->DelayCall(0.2f, [&] { ++never; });
    Widget* sleeping = Object::Create("S")->AddComponent<Widget>();
    sleeping->DelayCall(0.2f, [&] { ++never; });
    Destroy(dying->gameObject());
    // Hiding must cancel the pending call just as destroying does.
    sleeping->SetVisible(false);
    EXPECT_FALSE(sleeping->Visible());
    Frames(30);
    EXPECT_EQ(never, 0);
}

TEST_F(BaseTest, DestroyAfterDelayAndRectangles) {
    Object* parent = CreateUIObject("P");
    Object* child = CreateUIObject("C", parent->transform());
    Widget* w = child->AddComponent<Widget>();
    EXPECT_EQ(w->rectTransform(), GetRectTransform(child));
    EXPECT_EQ(w->parentRectTransform(), GetRectTransform(parent));
    Widget* plain = Object::Create("Plain")->AddComponent<Widget>();
    EXPECT_EQ(plain->rectTransform(), nullptr);
    EXPECT_EQ(plain->parentRectTransform(), nullptr);

    Ref<Widget> script = w;
    w->DestroyScript(0.25f);
    // 12 frames are 0.2 s of the 0.25; five more pass it.
    Frames(12);
    EXPECT_TRUE(script);
    Frames(5);
    EXPECT_FALSE(script);
    EXPECT_NE(Ref<Object>(child).Get(), nullptr);  // only the component went

    Ref<Object> p = parent;
    plain->DestroyObject(0);
    Ref<Widget> w2 = parent->AddComponent<Widget>();
    w2->DestroyObject(0.25f);
    Frames(17);
    EXPECT_FALSE(p);
}
