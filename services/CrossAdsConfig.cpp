#include "services/CrossAdsConfig.h"

PEL_REGISTER_TYPE(CrossAdsConfig, "CrossAdsConfig");

void CrossAdsConfig::OnInitialize() {
    data = LoadData(data);
}

void CrossAdsConfig::SaveList(const CrossAdsList& list) {
    Instance().data = list;
    SaveData(list);
}
