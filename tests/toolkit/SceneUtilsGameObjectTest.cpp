/*
 * Exercises GameObjectEx on live scenes: cloning objects, components, rectangles and materials,
 * destroying at once, finding components, and refreshing shaders. It also covers how
 * TransformEx::CopyValuesFrom treats rectangles. The fixture empties the current scene around each
 * test, because objects are created straight into that shared scene. Many of the clone tests start
 * from the same rider, placed under a parent whose own transform makes local and world values
 * differ.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/ui/Image.h"
#include "toolkit/GameObjectEx.h"
#include "toolkit/TransformEx.h"

namespace Tavrik {
namespace {

using engine::Object;
using engine::RectTransform;
using engine::Transform;
using engine::Vector2;
using engine::Vector3;
namespace Quat = engine::Quat;

// The value is a listed field and is carried over by cloning. The awakes counter is not listed, so
// a copy starts at 0 and counts only its own Awake calls.
class Speed : public engine::Component {
public:
    float value = 0;
    int awakes = 0;
    PEL_FIELDS_DERIVED(Component, value)
    void Awake() override { ++awakes; }
};

// It holds no data; lookups are checked by comparing pointers to it.
class Marker : public engine::Component {};

class SceneUtilsGameObjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Engine::Instance().Init({.headless = true});
        engine::Scene::Current().Reset();
    }
    // The scene is shared by the process, so objects left here would turn up in later tests.
    void TearDown() override { engine::Scene::Current().Reset(); }

    // "Rider" under a moved, turned and scaled parent, with its own local values.
    Object* MakeRider() {
        // The parent is moved, turned and scaled so that mixing up local and world values shows.
        // The rider's local height of 2, for example, is 4 in the world.
        parent_ = Object::Create("Road")->transform();
        parent_->SetPosition({100, 0, 0});
        parent_->SetRotation(Quat::Euler(0, 90, 0));
        parent_->SetLocalScale({2, 2, 2});
        Object* rider = Object::Create("Rider", parent_);
        rider->transform()->SetLocalPosition({1, 2, 3});
        rider->transform()->SetLocalRotation(Quat::Euler(0, 30, 0));
        rider->transform()->SetLocalScale({1, 0.5f, 1});
        rider->AddComponent<Speed>()->value = 7;
        // The child shows that a clone takes the whole subtree and not just the object.
        Object::Create("Wheel", rider->transform());
        return rider;
    }
    // Only local values are compared, so the two transforms may have different parents. A
    // quaternion and its negative describe the same rotation, so the absolute dot product is
    // compared with 1.
    static void ExpectSameLocalValues(const Transform* a, const Transform* b) {
        EXPECT_NEAR(glm::distance(a->localPosition(), b->localPosition()), 0, 1e-4f);
        EXPECT_NEAR(glm::distance(a->localScale(), b->localScale()), 0, 1e-4f);
        EXPECT_NEAR(std::abs(glm::dot(a->localRotation(), b->localRotation())), 1, 1e-5f);
    }

    Transform* parent_ = nullptr;
};

// By default a clone is placed beside its source under the same parent. It gets exactly the
// source's name, with no suffix added.
TEST_F(SceneUtilsGameObjectTest, CloneKeepsTheNameAndTheLocalPlacement) {
    Object* rider = MakeRider();
    Object* copy = GameObjectEx::Clone(rider);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, rider);
    EXPECT_EQ(copy->name(), "Rider");
    EXPECT_EQ(copy->transform()->parent(), parent_);
    // The two children are the rider and its copy.
    EXPECT_EQ(parent_->childCount(), 2);
    ExpectSameLocalValues(copy->transform(), rider->transform());
    EXPECT_EQ(copy->transform()->childCount(), 1);
    EXPECT_EQ(copy->transform()->GetChild(0)->name(), "Wheel");

    // Without the parent the copy stands at the root with the same local values.
    Object* loose = GameObjectEx::Clone(rider, false);
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(loose->name(), "Rider");
    EXPECT_EQ(loose->transform()->parent(), nullptr);
    ExpectSameLocalValues(loose->transform(), rider->transform());

    // The cast selects the overload for objects, since a bare nullptr would fit several of them.
    EXPECT_EQ(GameObjectEx::Clone(static_cast<const Object*>(nullptr)), nullptr);
}

// The source may be an object or one of its components. The whole object is copied either way, and
// the type argument picks what is returned from the copy.
TEST_F(SceneUtilsGameObjectTest, CloneOfAComponentReturnsTheCopysComponent) {
    Object* rider = MakeRider();
    Speed* speed = rider->GetComponent<Speed>();
    Speed* copy = GameObjectEx::Clone<Speed>(speed);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, speed);
    EXPECT_EQ(copy->value, 7);
    // One Awake ran on the copy. The rider's own count was not carried over, or this would be 2.
    EXPECT_EQ(copy->awakes, 1);
    EXPECT_EQ(copy->gameObject()->name(), "Rider");
    EXPECT_EQ(copy->transform()->parent(), parent_);

    EXPECT_NE(GameObjectEx::Clone<Speed>(rider, false), nullptr);
    EXPECT_EQ(GameObjectEx::Clone<Marker>(rider), nullptr);  // copied, but it has no Marker
    // The requested type need not be the type of the source: a Speed goes in and the copy's
    // Transform comes out.
    EXPECT_EQ(GameObjectEx::Clone<Transform>(speed, false)->parent(), nullptr);
    EXPECT_EQ(GameObjectEx::Clone<Speed>(static_cast<const Speed*>(nullptr)), nullptr);
}

// When the world position stays, the position that is kept is the rider's local one read as world,
// and not the place where the rider stands under Road.
TEST_F(SceneUtilsGameObjectTest, CloneUnderAParentTakesTheLocalValuesAsWorldWhenItStays) {
    Object* rider = MakeRider();
    Transform* target = Object::Create("Target")->transform();
    target->SetPosition({10, 0, 0});
    target->SetLocalScale({2, 2, 2});

    struct Case {
        bool worldPositionStays;
        // The position expected under the target, which stands at x 10 with scale 2. Staying turns
        // the world point (1, 2, 3) into ((1 - 10) / 2, 2 / 2, 3 / 2), that is (-4.5, 1, 1.5). Not
        // staying leaves (1, 2, 3) as the local value.
        Vector3 localPosition;
    };
    // The copy first stands at the root with the rider's local values; staying keeps those as
    // its world placement.
    const Case cases[] = {{false, {1, 2, 3}}, {true, {(1 - 10) / 2.0f, 1, 1.5f}}};
    for (const Case& c : cases) {
        Speed* copy = GameObjectEx::Clone<Speed>(rider, target, c.worldPositionStays);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->gameObject()->name(), "Rider");
        EXPECT_EQ(copy->transform()->parent(), target);
        EXPECT_NEAR(glm::distance(copy->transform()->localPosition(), c.localPosition), 0, 1e-4f)
            << c.worldPositionStays;
    }
    // Asking for Object returns the copied object itself, even when the source is a component.
    Object* plain = GameObjectEx::Clone<Object>(rider->GetComponent<Speed>(), target);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->transform()->parent(), target);
    // nullptr converts to a pointer but not implicitly to bool, so this call is the one with a
    // parent argument, and a null parent means the root.
    EXPECT_EQ(GameObjectEx::Clone(rider, nullptr)->transform()->parent(), nullptr);
}

// The default clone keeps the parent, but here the parent is a template. The copy goes to the root
// instead, so that a live object does not end up inside a template.
TEST_F(SceneUtilsGameObjectTest, CloneOfATemplatePartIsALiveObjectAtTheRoot) {
    Object* templ = Object::CreateTemplate("Pickup");
    Object* part = Object::CreateTemplate("Coin");
    // Parenting without keeping the world position leaves the part's local values alone; the
    // position is set afterwards and is local to the template.
    part->transform()->SetParent(templ->transform(), false);
    part->transform()->SetLocalPosition({0, 1, 0});
    part->AddComponent<Speed>();

    // The capture begins before the clone so that an error logged while the part is copied or
    // taken out of its template is counted.
    engine::Log::Capture cap;
    Speed* copy = GameObjectEx::Clone<Speed>(part);
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(copy->gameObject()->IsTemplate());
    EXPECT_EQ(copy->transform()->parent(), nullptr);
    // The local offset inside the template becomes the position at the root.
    EXPECT_EQ(copy->transform()->localPosition(), Vector3(0, 1, 0));
    // Awake runs once on the copy, as for any live object.
    EXPECT_EQ(copy->awakes, 1);
    EXPECT_EQ(cap.Count(engine::LogType::Error), 0);
}

// A rectangle has layout fields besides its local position, rotation and scale. Copying just the
// plain values would lose its anchors and size.
TEST_F(SceneUtilsGameObjectTest, CloneOfARectangleKeepsItsLayout) {
    Object* panel = engine::CreateUIObject("Panel");
    RectTransform* panelRect = engine::GetRectTransform(panel);
    panelRect->SetSizeDelta({400, 300});
    Object* button = engine::CreateUIObject("Button", panelRect);
    RectTransform* rect = GameObjectEx::GetRectTransform(button);
    ASSERT_NE(rect, nullptr);
    // The values differ from each other and from plain zeros, so a field that is dropped or
    // swapped shows up below.
    rect->SetAnchors({0, 0}, {0.5f, 1});
    rect->SetPivot({0, 0});
    rect->SetSizeDelta({-20, -10});
    rect->SetAnchoredPosition3D({5, 6, 7});

    Object* copy = GameObjectEx::Clone(button);
    RectTransform* copyRect = GameObjectEx::GetRectTransform(copy);
    ASSERT_NE(copyRect, nullptr);
    EXPECT_EQ(copyRect->parent(), panelRect);
    EXPECT_EQ(copyRect->anchorMin(), Vector2(0, 0));
    EXPECT_EQ(copyRect->anchorMax(), Vector2(0.5f, 1));
    EXPECT_EQ(copyRect->sizeDelta(), Vector2(-20, -10));
    EXPECT_EQ(copyRect->anchoredPosition3D(), Vector3(5, 6, 7));
    // The resulting rectangle and world position are compared too. They can only agree because
    // both buttons lie under the same panel.
    EXPECT_EQ(copyRect->rect(), rect->rect());
    EXPECT_EQ(copyRect->position(), rect->position());

    // The lookup answers null for an object without a rectangle, and for null itself, so callers
    // can test the result instead of the input.
    EXPECT_EQ(GameObjectEx::GetRectTransform(Object::Create("Plain")), nullptr);
    EXPECT_EQ(GameObjectEx::GetRectTransform(nullptr), nullptr);
}

TEST_F(SceneUtilsGameObjectTest, CopyValuesFromCopiesRectangleLayoutOnlyBetweenRectangles) {
    RectTransform* parent = engine::GetRectTransform(engine::CreateUIObject("Panel"));
    parent->SetSizeDelta({400, 300});
    RectTransform* source = engine::GetRectTransform(engine::CreateUIObject("Source", parent));
    source->SetAnchors({0.25f, 0}, {0.75f, 1});
    source->SetSizeDelta({10, -40});
    source->SetAnchoredPosition3D({3, 4, 5});
    source->SetLocalScale({2, 2, 1});
    // The target shares the source's parent, which makes the resulting rectangles and local
    // positions comparable.
    RectTransform* target = engine::GetRectTransform(engine::CreateUIObject("Target", parent));

    TransformEx::CopyValuesFrom(target, source);
    EXPECT_EQ(target->anchorMin(), source->anchorMin());
    EXPECT_EQ(target->anchorMax(), source->anchorMax());
    EXPECT_EQ(target->sizeDelta(), source->sizeDelta());
    EXPECT_EQ(target->anchoredPosition3D(), source->anchoredPosition3D());
    EXPECT_EQ(target->rect(), source->rect());
    EXPECT_EQ(target->localPosition(), source->localPosition());
    EXPECT_EQ(target->localScale(), Vector3(2, 2, 1));

    // A plain source gives only its local values; the rectangle keeps its layout fields.
    Transform* plain = Object::Create("Plain")->transform();
    plain->SetLocalPosition({1, 1, 1});
    RectTransform* other = engine::GetRectTransform(engine::CreateUIObject("Other"));
    TransformEx::CopyValuesFrom(other, plain);
    EXPECT_EQ(other->localPosition(), Vector3(1, 1, 1));
    // This is the size a new UI object starts with, so it shows that the plain source left the
    // layout alone.
    EXPECT_EQ(other->sizeDelta(), Vector2(100, 100));
    // In the other direction the plain transform has no layout to receive, and only the local
    // values arrive.
    TransformEx::CopyValuesFrom(plain, source);
    EXPECT_EQ(plain->localPosition(), source->localPosition());
}

// The copy shares the shader object with the original, while its own properties, such as the
// color, are separate.
TEST_F(SceneUtilsGameObjectTest, CloneOfAMaterialIsACopyWithTheSameName) {
    engine::Material material(engine::Shader::Find("Unlit/Color"));
    material.name = "Road";
    material.color = engine::Color::Red();
    auto copy = GameObjectEx::Clone(&material);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->name, "Road");
    EXPECT_EQ(copy->shader, material.shader);
    EXPECT_EQ(copy->color, engine::Color::Red());
    // Changing the copy afterwards proves that the two do not share their color.
    copy->color = engine::Color::Blue();
    EXPECT_EQ(material.color, engine::Color::Red());
    // An empty shared pointer gives an empty result.
    EXPECT_EQ(GameObjectEx::Clone(std::shared_ptr<engine::Material>()), nullptr);
}

// The reference reads as empty and the parent has no children right after the call, without
// waiting for the end of the frame.
TEST_F(SceneUtilsGameObjectTest, DestroyNowDetachesDeactivatesAndDestroys) {
    Object* rider = MakeRider();
    engine::Ref<Object> ref(rider);
    GameObjectEx::DestroyNow(rider);
    EXPECT_EQ(parent_->childCount(), 0);
    EXPECT_FALSE(ref);
    // The frame lets the engine finish any pending destruction, and the rider must still not be
    // found in the scene afterwards.
    engine::Engine::Instance().RunFrame();
    EXPECT_EQ(engine::Scene::Current().Find("Rider"), nullptr);
    GameObjectEx::DestroyNow(nullptr);
}

TEST_F(SceneUtilsGameObjectTest, ComponentLookupsWithChildren) {
    struct Case {
        bool ownMarker, childMarker, childActive, includeChildren, includeInactive;
        int expect;  // 0 none, 1 own, 2 the child's
    };
    // The object's own marker wins over the child's. A child's marker counts only when children
    // are included, and an inactive child's only when inactive ones are included as well. The last
    // row has no marker anywhere, so the widest search still finds nothing.
    const Case cases[] = {
        {true, true, true, true, true, 1},    {false, true, true, true, false, 2},
        {false, true, false, true, false, 0}, {false, true, false, true, true, 2},
        {false, true, true, false, true, 0},  {false, false, true, true, true, 0},
    };
    for (const Case& c : cases) {
        // Each row builds its own small tree, so the previous row's objects are cleared first.
        engine::Scene::Current().Reset();
        Object* self = Object::Create("Self");
        Marker* own = c.ownMarker ? self->AddComponent<Marker>() : nullptr;
        Object* child = Object::Create("Child", self->transform());
        Marker* childs = c.childMarker ? child->AddComponent<Marker>() : nullptr;
        child->SetActive(c.childActive);
        // The expectation is resolved to a pointer because the components differ in every row.
        Marker* expected = c.expect == 1 ? own : c.expect == 2 ? childs : nullptr;
        EXPECT_EQ(GameObjectEx::GetComponent<Marker>(self, c.includeChildren, c.includeInactive), expected)
            << c.ownMarker << c.childMarker << c.childActive << c.includeChildren << c.includeInactive;
    }

    engine::Scene::Current().Reset();
    Object* self = Object::Create("Self");
    Marker* own = self->AddComponent<Marker>();
    Object* child = Object::Create("Child", self->transform());
    Marker* childs = child->AddComponent<Marker>();
    Object* hidden = Object::Create("Hidden", self->transform());
    Marker* hiddens = hidden->AddComponent<Marker>();
    hidden->SetActive(false);
    EXPECT_EQ(GameObjectEx::GetComponents<Marker>(self, false, true), (std::vector<Marker*>{own}));
    // With children included, the object's own component is listed twice: once from the object,
    // once from the search below it, which begins at the object itself. A caller that acts on each
    // entry must expect the repeat.
    EXPECT_EQ(GameObjectEx::GetComponents<Marker>(self, true, false),
              (std::vector<Marker*>{own, own, childs}));
    EXPECT_EQ(GameObjectEx::GetComponents<Marker>(self, true, true),
              (std::vector<Marker*>{own, own, childs, hiddens}));
    // A null object gives an empty list.
    EXPECT_TRUE(GameObjectEx::GetComponents<Marker>(nullptr, true, true).empty());
}

// A material may hold a shader object that has the name of the registered one without being it.
// Refreshing looks the name up and swaps the pointer.
TEST_F(SceneUtilsGameObjectTest, RefreshMaterialTakesTheRegisteredShaderOfTheSameName) {
    auto registered = engine::Shader::Find("Unlit/Color");
    ASSERT_NE(registered, nullptr);
    // Each call makes a separate shader object, so comparing pointers tells whether the swap took
    // place.
    auto stale = [] { return std::make_shared<engine::Shader>("Unlit/Color", engine::Shader::Kind::Unlit); };

    engine::Material material(stale());
    EXPECT_EQ(GameObjectEx::RefreshMaterial(&material), &material);
    EXPECT_EQ(material.shader, registered);

    engine::Material flagged(stale());
    // Materials marked DontSave are passed over and keep their shader even though a registered one
    // exists.
    flagged.hideFlags = engine::HideFlags::DontSave;
    auto before = flagged.shader;
    GameObjectEx::RefreshMaterial(&flagged);
    EXPECT_EQ(flagged.shader, before);

    // No shader is registered under this name. The material keeps the one it has and does not end
    // up with none.
    engine::Material unknown(std::make_shared<engine::Shader>("No/Such/Shader", engine::Shader::Kind::Lit));
    before = unknown.shader;
    GameObjectEx::RefreshMaterial(&unknown);
    EXPECT_EQ(unknown.shader, before);
    EXPECT_EQ(GameObjectEx::RefreshMaterial(nullptr), nullptr);
}

// The three materials sit on different component types and levels: a mesh renderer on the root, a
// line renderer on an inactive child, and an image below that child.
TEST_F(SceneUtilsGameObjectTest, RefreshMaterialsReachesInactiveRenderersAndGraphics) {
    auto stale = [] {
        return std::make_shared<engine::Material>(
            std::make_shared<engine::Shader>("Unlit/Color", engine::Shader::Kind::Unlit));
    };
    Object* root = Object::Create("Root");
    auto* mesh = root->AddComponent<engine::MeshRenderer>();
    mesh->material = stale();
    Object* hidden = Object::Create("Hidden", root->transform());
    auto* line = hidden->AddComponent<engine::LineRenderer>();
    line->material = stale();
    hidden->SetActive(false);
    // The icon is never switched off itself; it is inactive through its parent.
    Object* ui = engine::CreateUIObject("Icon", hidden->transform());
    auto* image = ui->AddComponent<engine::Image>();
    image->material = stale();

    // The object is returned for chaining, and null comes back as null.
    EXPECT_EQ(GameObjectEx::RefreshMaterials(root), root);
    auto registered = engine::Shader::Find("Unlit/Color");
    EXPECT_EQ(mesh->material->shader, registered);
    EXPECT_EQ(line->material->shader, registered);
    EXPECT_EQ(image->material->shader, registered);
    EXPECT_EQ(GameObjectEx::RefreshMaterials(nullptr), nullptr);
}

}  // namespace
}  // namespace Tavrik
