#pragma once
// Configuration assets: lazily loaded singletons under "Configs/".
//
//     class Config : public StaticConfig<Config> { ... };                        // "Configs/Config"
//     class Config : public StaticConfig<Config, InfrastructureConfig> { ... };  //
//     "Configs/InfrastructureConfig"
//
// `Instance()` loads the asset on first use from "Configs/" + the simple class name of FIELNAME,
// stores it and calls its OnInitialize once. A missing asset is a fault of the build: it is
// logged and a fresh record of defaults takes its place, so the game goes on.
//
// The dynamic record (the part remote configuration may replace) is persisted as a typed object
// file under the asset's name followed by its version ("InfrastructureConfig1"), so raising
// `version` in the asset makes earlier copies invisible. A stored copy that does not decode is
// logged and the asset's own record is used; the file is left as it is.
//
// A concrete type may declare `static T* LoadConfigAsset(const std::string& path)` to find its
// asset elsewhere (the resource catalogue does). Main thread only.

#include <memory>
#include <string>
#include <string_view>

#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "toolkit/PlayerPrefsEx.h"
#include "toolkit/RecordType.h"

namespace Tavrik {

class StaticConfigBase : public engine::Asset {
public:
    // Version of the persisted dynamic record; part of its storage key.
    int32_t version = 1;

    virtual void OnInitialize() {}

    PEL_FIELDS(version)
};

template <class T, class FIELNAME = T>
class StaticConfig : public StaticConfigBase {
public:
    static T& Instance() {
        if (T* t = instance_.Get()) return *t;
        const std::string path = "Configs/" + SimpleTypeName<FIELNAME>();
        T* loaded = T::LoadConfigAsset(path);
        if (!loaded) {
            engine::Log::Errorf(
                "StaticConfig: the configuration asset \"{}\" is missing or not a {}; using "
                "the defaults",
                path, SimpleTypeName<T>());
            fallback_ = std::make_unique<T>();
            loaded = fallback_.get();
        }
        instance_ = loaded;
        loaded->OnInitialize();
        return *loaded;
    }

    // The asset as found by the engine's resource loader (the default way to find it).
    static T* LoadConfigAsset(const std::string& path) { return engine::Resources::LoadAsset<T>(path); }

    // The storage key of the dynamic record: the asset's name followed by its version.
    static std::string DataKey() {
        T& t = Instance();
        std::string name = t.name().empty() ? SimpleTypeName<FIELNAME>() : t.name();
        return name + std::to_string(t.version);
    }

    // Forgets the loaded asset, so the next use loads and initialises it again (tests; a run
    // that switches its assets folder).
    static void Unload() {
        instance_.Clear();
        fallback_.reset();
    }

protected:
    template <class D>
    static void SaveData(const D& data) {
        PlayerPrefsEx::SetObject(DataKey(), data);
    }

    // Replaces `data` with the record in `json` and stores it; a text that does not parse is
    // logged under `owner` and changes nothing. Texts shorter than "{}" are ignored.
    template <class D>
    static void ReplaceData(std::string_view json, D& data, const char* owner) {
        if (json.size() < 2) return;
        D parsed;
        auto result = engine::FromJsonText(json, parsed);
        if (!result) {
            engine::Log::Errorf("{}: the dynamic record does not parse: {}", owner, result.error);
            return;
        }
        data = std::move(parsed);
        SaveData(data);
    }

    template <class D>
    static D LoadData(D defaultObject) {
        std::string key = DataKey();
        try {
            return PlayerPrefsEx::GetObject(key, defaultObject);
        } catch (const StorageError&) {
            // Already logged with the file and the parser's message; keep the asset's record.
            engine::Log::Errorf("StaticConfig: keeping the values of the asset for \"{}\"", key);
            return defaultObject;
        }
    }

private:
    static inline engine::Ref<T> instance_;
    static inline std::unique_ptr<T> fallback_;
};

}  // namespace Tavrik
