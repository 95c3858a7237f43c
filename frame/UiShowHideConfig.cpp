/*
 * Finds shared transition settings by scanning for a positive id, and on initialization numbers
 * the entries that came without one so that this scan can reach them.
 */
#include "frame/UiShowHideConfig.h"

#include <algorithm>

#include "engine/core/Log.h"

namespace Tavrik {

const UiShowHideConfig::State* UiShowHideConfig::GetStateById(int32_t id, const State* defaultState) {
    if (id <= 0) return defaultState;
    for (const State& s : Instance().configs)
        if (s.id == id) return &s;
    return defaultState;
}

int UiShowHideConfig::AssignIds() {
    // Starting at 0 keeps new ids positive even when the stored ones are all negative. Ids 5, 0,
    // -1 become 5, 6, 7.
    int32_t last = 0;
    for (const State& s : configs)
        last = std::max(last, s.id);
    int given = 0;
    for (State& s : configs) {
        if (s.id > 0) continue;
        s.id = ++last;
        ++given;
    }
    return given;
}

void UiShowHideConfig::OnInitialize() {
    if (int given = AssignIds())
        engine::Log::Warningf(
            "UiShowHideConfig: {} shared setting(s) had no id (0 or below) and were numbered "
            "after the largest id; give them ids in the asset to refer to them",
            given);
}

}  // namespace Tavrik

PEL_REGISTER_TYPE(Tavrik::UiShowHideConfig, "UiShowHideConfig");
