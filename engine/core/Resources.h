#pragma once
// Resources by path without extension, below the assets folder ("Configs/Core",
// "States/State_Main", "Game/Levels/Level_01").
//
// Files:
//   *.json with "template": an object tree (a template, cloned with Instantiate):
//       {"template": {"name": "Rider", "active": true, "tag": "Player", "layer": "Rider",
//                     "transform": {"position": [0, 0, 0], "rotation": [0, 90, 0],
//                                   "scale": [1, 1, 1]},
//                     "components": [{"component": "Pel.Player", "speed": 4,
//                                     "weapon": "Body/Hand"           (a reference: a path
//                                                                      from this template's root)
//                                     "prefab": {"resource": "Prefabs/PickUps/Heal"}}],
//                     "children": [ ...more objects... ]}}
//     "component" names a registered component type; its other members are the type's
//     fields. A reference field takes a path of object names from the template's root ("" or
//     "." is the root itself), and the component of the field's type on that object. The
//     transform is a Transform unless it names another transform type
//     ("transform": {"type": "RectTransform", ...}).
//   *.json with "asset": a configuration asset (a registered Asset type and its fields):
//       {"asset": "Pel.Config", "speed": 5, ...}
//   *.txt, *.wav, *.ogg, *.png, *.mp4 ...: read as text or bytes by their loaders.
//
// Loading a resource as a type it is not gives null. A malformed file gives null and an
// error naming the file and the member at fault.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/Object.h"

namespace engine {

// Base of configuration assets and other resource records loaded from JSON.
class Asset : public Tracked {
public:
    ~Asset() override = default;
    const std::string& name() const { return name_; }
    const std::string& resourcePath() const { return path_; }
    const TypeInfo* Type() const { return type_; }

private:
    friend class Resources;
    std::string name_;
    std::string path_;
    const TypeInfo* type_ = nullptr;
};

// References to resources held in fields: the path, loaded on first use.
template <class T>
class ResourceLink {
public:
    ResourceLink() = default;
    explicit ResourceLink(std::string path) : path_(std::move(path)) {}
    const std::string& path() const { return path_; }
    T* Get() const;
    explicit operator bool() const { return Get() != nullptr; }
    T* operator->() const { return Get(); }
    bool operator==(const ResourceLink& o) const { return path_ == o.path_; }

private:
    std::string path_;
};

class Resources {
public:
    // The folder holding the game's content: assets/ (the source assets), assets-generated/
    // (sounds and music made at build time) and generated/catalogue/. Found from the running
    // program's own location: its folder or the one above (a build tree, where assets/ links
    // to the source assets), or <prefix>/share/pel beside <prefix>/bin (an installed game).
    // No path of the source or build tree is compiled in. Falls back to the program's folder.
    static const std::string& ContentFolder();
    // The folder resources are read from (ContentFolder()/assets unless set).
    static void SetAssetsFolder(std::string folder);
    static const std::string& AssetsFolder();
    // Further folders searched after the assets folder, in the order added (files generated
    // at build time: sounds and music).
    static void AddSearchFolder(std::string folder);
    static const std::vector<std::string>& SearchFolders();

    // The full file path of a resource with one of the given extensions, if it exists.
    static std::optional<std::string> FindFile(const std::string& path,
                                               std::initializer_list<const char*> exts);
    static std::optional<std::string> LoadText(const std::string& path, const char* ext = "txt");
    static std::optional<std::vector<uint8_t>> LoadBytes(const std::string& path,
                                                         std::initializer_list<const char*> exts);

    // A template object tree (cached; null when missing or not a template).
    static Object* LoadTemplate(const std::string& path);
    // A template's root component of type T (null when missing or lacking it).
    template <class T>
    static T* Load(const std::string& path);
    // A configuration asset of type T (cached; null when missing or of another type).
    template <class T>
    static T* LoadAsset(const std::string& path);
    static Asset* LoadAssetAny(const std::string& path);

    // Resource paths of the files directly in a folder ("Game/Levels" → "Game/Levels/Level_01",
    // ...), sorted by name; with subfolders when asked.
    static std::vector<std::string> List(const std::string& folder, bool subfolders = false);

    // Builds a template from a JSON object tree. `where` names the source in errors.
    static Object* BuildTemplate(const Json& tree, const std::string& where);
    // The same, handing each problem ("member.path: message", the path from the tree's root
    // starting with ".", or only the message for the root itself) to `problems` instead of the
    // log. Null when there is any.
    static Object* BuildTemplate(const Json& tree, const std::string& where,
                                 std::vector<std::string>* problems);
    // Reads a component's members from JSON (used by templates and tests).
    static bool ReadComponent(Component& c, const Json& members, const std::string& where);

    // Drops cached templates and assets nothing refers to any more (here: all of them that
    // are not in use by a live clone, which never refers back to its template).
    static void UnloadUnusedAssets();
    static void ClearCache();

    // Registers a loader for non-JSON resources by type (audio clips, textures, videos).
    using Loader = std::function<std::shared_ptr<void>(const std::string& path)>;
    static void RegisterLoader(std::type_index type, Loader loader);
    template <class T>
    static std::shared_ptr<T> LoadOther(const std::string& path) {
        return std::static_pointer_cast<T>(LoadOtherAny(typeid(T), path));
    }
    static std::shared_ptr<void> LoadOtherAny(std::type_index type, const std::string& path);
};

template <class T>
T* Resources::Load(const std::string& path) {
    if constexpr (std::is_same_v<T, Object>) {
        return LoadTemplate(path);
    } else if constexpr (std::is_base_of_v<Asset, T>) {
        return LoadAsset<T>(path);
    } else {
        Object* o = LoadTemplate(path);
        return o ? o->GetComponent<T>() : nullptr;
    }
}

template <class T>
T* Resources::LoadAsset(const std::string& path) {
    return dynamic_cast<T*>(LoadAssetAny(path));
}

template <class T>
T* ResourceLink<T>::Get() const {
    if (path_.empty()) return nullptr;
    return Resources::Load<T>(path_);
}

template <class T>
struct JsonCodec<ResourceLink<T>> {
    static void Write(Json& j, const ResourceLink<T>& r) { j = r.path(); }
    static void Read(const Json& j, ResourceLink<T>& r, JsonReadContext& c) {
        if (j.is_null()) r = ResourceLink<T>();
        else if (j.is_string()) r = ResourceLink<T>(j.get<std::string>());
        else if (j.is_object() && j.contains("resource") && j["resource"].is_string())
            r = ResourceLink<T>(j["resource"].get<std::string>());
        else c.Fail("expected a resource path");
    }
};

}  // namespace engine
