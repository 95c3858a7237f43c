// Templates (prefabs, screens, popups, riders, road segments): built from their JSON tree as the
// loader builds them, then cloned into the scene (their components wake up) and destroyed.

#include "engine/core/Json.h"
#include "engine/core/Object.h"
#include "engine/core/Resources.h"
#include "fuzz/FuzzCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pel_fuzz::Init();
    auto json = engine::ParseJson(pel_fuzz::Text(data, size));
    if (!json || !json->is_object()) return 0;
    auto it = json->find("template");
    const engine::Json& tree = it != json->end() ? *it : *json;
    if (engine::Object* original = engine::Resources::BuildTemplate(tree, "fuzz input")) {
        engine::Instantiate(original);
    }
    pel_fuzz::ResetScene();
    return 0;
}
