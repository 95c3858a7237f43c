/*
 * Runs a repeating pass that compares each item's rectangle with the viewport and switches objects
 * on or off to match. Start finds the two rectangles, OnEnable starts the loop, and each pass
 * measures in the viewport's space by adding the content's anchored position to the item's.
 */
#include "toolkit/UIScrollOptimizer.h"

namespace Tavrik {

PEL_REGISTER_TYPE(UIScrollOptimizer, "Tavrik.UIScrollOptimizer");

using engine::Vector2;

void UIScrollOptimizer::Start() {
    rectTransform = engine::AsRectTransform(transform());
    engine::Transform* p = transform()->parent();
    parent = p ? engine::AsRectTransform(p) : nullptr;
}

void UIScrollOptimizer::OnEnable() {
    // A disabled component's passes go on while its object is active: one loop at a time.
    if (passes_) StopRoutine(passes_);
    passes_ = StartRoutine(Passes());
}

engine::Routine UIScrollOptimizer::Passes() {
    for (;;) {
        // The pass comes before the wait, so enabling does not cost a quarter second of stale
        // items.
        UpdateChilderen();
        co_await engine::WaitSeconds(kInterval);
    }
}

// Vertical example with y upwards, content at 100, a viewport of 300 and no extra offset: an item
// at -120 with height 40 spans -20 to -60 and is visible, while one at -50 spans 50 to 10 and is
// hidden above the top. The comparisons are strict, so an item that merely touches an edge is
// hidden.
bool UIScrollOptimizer::IsVisible(Vector2 itemPosition, Vector2 itemSize, Vector2 contentPosition,
                                  Vector2 viewportSize) const {
    if (scrollDirection == ScrollDirection::Vertical) {
        float b = itemPosition.y;
        float a = -itemSize.y;
        return b + a + contentPosition.y < 0 && b + contentPosition.y + (viewportSize.y + extraOffset.y) > 0;
    }
    float b = itemPosition.x;
    float a = itemSize.x;
    return b + a + contentPosition.x > 0 && b + contentPosition.x - (viewportSize.x + extraOffset.x) < 0;
}

void UIScrollOptimizer::UpdateChilderen() {
    engine::RectTransform* content = rectTransform.Get();
    engine::RectTransform* viewport = parent.Get();
    if (!content || !viewport) return;
    Vector2 c = content->anchoredPosition();
    engine::Rect view = viewport->rect();
    Vector2 viewSize{view.width, view.height};
    const auto& items = content->children();
    // Switching objects runs their components' hooks, which may re-parent or destroy items:
    // walk by index and re-read the size each time.
    for (size_t i = 0; i < items.size(); ++i) {
        engine::RectTransform* item = engine::AsRectTransform(items[i]);
        if (!item) continue;
        engine::Rect r = item->rect();
        bool visible = IsVisible(item->anchoredPosition(), {r.width, r.height}, c, viewSize);
        // The item's own rectangle decides for all its children together.
        if (manageChild) {
            const auto& grandchildren = item->children();
            for (size_t j = 0; j < grandchildren.size(); ++j) {
                engine::Object* o = grandchildren[j]->gameObject();
                if (o->activeSelf() != visible) o->SetActive(visible);
            }
        } else {
            engine::Object* o = item->gameObject();
            if (o->activeSelf() != visible) o->SetActive(visible);
        }
    }
}

}  // namespace Tavrik
