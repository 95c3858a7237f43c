#pragma once
// The settings record: the terms text, whether the player agreed to it, and the vibration
// preference. The record is process-wide; the `Settings` component placed in the scene loads
// it when created (then sets its terms text to the component's `terms`) and saves it under
// "Settings.Data" (a scrambled typed object file of PlayerPrefsEx) whenever the application
// is paused, resumed or quits.
//
// A stored record that cannot be read is logged and the defaults stay.

#include <string>

#include "engine/core/Object.h"

namespace Tavrik {

class Settings : public engine::Component {
public:
    static constexpr const char* kDataKey = "Settings.Data";

    struct Data {
        std::string terms;        // the terms text
        bool termsAgree = false;  // the player agreed to the terms
        bool vibration = true;    // the vibration preference of the record
        PEL_FIELDS(terms, termsAgree, vibration)
    };

    std::string terms;  // the terms text given by the scene
    PEL_FIELDS_DERIVED(engine::Component, terms)

    // The process-wide record.
    static Data& data();
    static const std::string& TermsDescription() { return data().terms; }
    static bool TermsAgree() { return data().termsAgree; }
    static void SetTermsAgree(bool agree) { data().termsAgree = agree; }
    static bool Vibration() { return data().vibration; }
    static void SetVibration(bool on) { data().vibration = on; }

    // data := the stored record, or the present one when nothing (readable) is stored.
    static void Load();
    static void Save();

    void Awake() override;
    void OnApplicationPause(bool paused) override;
    void OnApplicationQuit() override;
};

}  // namespace Tavrik
