/*
 * Lets the player switch music, sound and vibration, each change going straight to AudioManager or
 * Vibration. Start copies the present values into the toggles before it connects the handlers, so
 * opening the popup changes no setting.
 */
#include "frame/Popup_Settings.h"

#include "frame/AudioManager.h"
#include "frame/Vibration.h"

namespace Tavrik {

void Popup_Settings::Start() {
    engine::Toggle* music = musicToggle.Get();
    engine::Toggle* sound = soundToggle.Get();
    engine::Toggle* vibra = vibraToggle.Get();

    // The present settings, without reacting to them.
    if (music) music->SetIsOnWithoutNotify(AudioManager::MusicVolume() > 0);
    // A volume of 0.4 shows as on and stays 0.4 until the player touches the switch; off and on
    // again makes it 1.
    if (sound) sound->SetIsOnWithoutNotify(AudioManager::SoundVolume() > 0);
    if (vibra) vibra->SetIsOnWithoutNotify(Vibration::Enabled());

    if (music)
        musicChanged_ =
            music->onValueChanged.Connect([](bool on) { AudioManager::SetMusicVolume(on ? 1.0f : 0.0f); });
    if (sound)
        soundChanged_ =
            sound->onValueChanged.Connect([](bool on) { AudioManager::SetSoundVolume(on ? 1.0f : 0.0f); });
    if (vibra) vibraChanged_ = vibra->onValueChanged.Connect([](bool on) { Vibration::SetEnabled(on); });
    if (engine::Button* close = closeButton.Get()) {
        engine::Ref<Popup_Settings> self(this);
        closeClick_ = close->onClick.Connect([self] {
            if (Popup_Settings* p = self.Get()) p->Back();
        });
    }

    ShowAllElements();
}

}  // namespace Tavrik

PEL_REGISTER_TYPE(Tavrik::Popup_Settings, "Popup_Settings");
