#pragma once
// The four resource counters. Each shows one resource of the profile or of the running level's
// statistics, picked by its `source`:
//   Profile 0           the profile's amount
//   PlayingTotal 1      the level's start amount + grabbed amount
//   PlayingGrabbed 2    the level's grabbed amount
//   PlayingAvailable 3  the level's available amount
//   any other value     0

#include "frame/UiResourcePresenter.h"

namespace Tavrik {

class UiCoinsPresenter : public UiResourcePresenter<UiCoinsPresenter> {
public:
    enum class SourceType { Profile = 0, PlayingTotal = 1, PlayingGrabbed = 2, PlayingAvailable = 3 };
    SourceType source = SourceType::Profile;
    PEL_FIELDS_DERIVED(UiResourcePresenter<UiCoinsPresenter>, source)
    int Value() const override;
};

class UiGemsPresenter : public UiResourcePresenter<UiGemsPresenter> {
public:
    enum class SourceType { Profile = 0, PlayingTotal = 1, PlayingGrabbed = 2, PlayingAvailable = 3 };
    SourceType source = SourceType::Profile;
    PEL_FIELDS_DERIVED(UiResourcePresenter<UiGemsPresenter>, source)
    int Value() const override;
};

class UiKeysPresenter : public UiResourcePresenter<UiKeysPresenter> {
public:
    enum class SourceType { Profile = 0, PlayingTotal = 1, PlayingGrabbed = 2, PlayingAvailable = 3 };
    SourceType source = SourceType::Profile;
    PEL_FIELDS_DERIVED(UiResourcePresenter<UiKeysPresenter>, source)
    int Value() const override;
};

class UiScoresPresenter : public UiResourcePresenter<UiScoresPresenter> {
public:
    enum class SourceType { Profile = 0, PlayingTotal = 1, PlayingGrabbed = 2, PlayingAvailable = 3 };
    SourceType source = SourceType::Profile;
    PEL_FIELDS_DERIVED(UiResourcePresenter<UiScoresPresenter>, source)
    int Value() const override;
};

}  // namespace Tavrik
