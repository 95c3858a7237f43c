// Remote records: a remote configuration record replacing an asset's dynamic record, and the
// cross-promotion list from the server. The first byte picks the kind. Oracle: a record taken
// from the server is stored, and what is stored loads back as the record in use.

#include "engine/core/Json.h"
#include "engine/platform/Files.h"
#include "fuzz/FuzzCommon.h"
#include "services/Config.h"
#include "services/CrossAdsConfig.h"
#include "services/InfrastructureConfig.h"
#include "toolkit/PlayerPrefsEx.h"

namespace {

template <class C, class D>
void Replace(std::string_view text) {
    // Only a record that was taken is stored: start without a stored one.
    Tavrik::PlayerPrefsEx::Delete(C::DataKey());
    C::Save(text);
    if (!engine::Files::Exists(Tavrik::PlayerPrefsEx::ObjectFilePath(C::DataKey()))) return;
    const D& live = C::Instance().dynamicModel;
    D stored = Tavrik::PlayerPrefsEx::GetObject(C::DataKey(), D{});
    PEL_FUZZ_CHECK(engine::ToJsonText(stored) == engine::ToJsonText(live),
                   engine::ToJsonText(live) + "\n" + engine::ToJsonText(stored));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pel_fuzz::Init();
    if (size == 0) return 0;
    std::string_view text = pel_fuzz::Text(data + 1, size - 1);
    switch (data[0] % 3) {
        case 0:
            Replace<Pel::Config, Pel::Model::DynamicModel>(text);
            break;
        case 1:
            Replace<Infrastructure::Config, Infrastructure::Model::DynamicModel>(text);
            break;
        default:
            if (CrossAdsConfig::AcceptList(text)) {
                auto list = CrossAdsConfig::GetList();
                (void)list;
            }
            break;
    }
    return 0;
}
