/*
 * Finds files by a path without extension and turns them into object templates, assets, text,
 * bytes or whatever a registered loader makes. JSON files go through FindFile, ReadFile and
 * ParseJson; a "template" tree is then built by Builder, while an "asset" object is created from
 * its registered type. Results are kept in one shared Cache, except text and bytes, which are read
 * again on each call. Templates are cached by weak reference, assets are owned by the cache.
 * Loaders must be registered before LoadOtherAny is asked for their type.
 */
#include "engine/core/Resources.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/Assert.h"
#include "engine/core/Layers.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"

namespace fs = std::filesystem;

namespace engine {

namespace {

// Looks beside the program, then one folder up, then in share/pel under that. For /opt/x/bin/game
// this tries /opt/x/bin, /opt/x and /opt/x/share/pel. A candidate counts only when it holds both
// asset folders. With no match the program's own folder is returned, and "." when the link cannot
// be read.
std::string FindContentFolder() {
    std::error_code ec;
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return ".";
    const fs::path dir = program.parent_path();
    for (const fs::path& candidate : {dir, dir.parent_path(), dir.parent_path() / "share" / "pel"})
        if (fs::is_directory(candidate / "assets", ec) &&
            fs::is_directory(candidate / "assets-generated", ec))
            return candidate.string();
    return dir.string();
}

struct Cache {
    std::string folder = Resources::ContentFolder() + "/assets";
    std::vector<std::string> extra{Resources::ContentFolder() + "/assets-generated"};  // sounds and music
    // Weak, so a template destroyed elsewhere reads as null here and LoadTemplate builds it again.
    std::unordered_map<std::string, Ref<Object>> templates;
    // Owns the assets: the raw pointers LoadAssetAny returns last only until ClearCache.
    std::unordered_map<std::string, std::unique_ptr<Asset>> assets;
    std::unordered_map<std::type_index, Resources::Loader> loaders;
    // Keyed by type name and path together, see LoadOtherAny.
    std::unordered_map<std::string, std::shared_ptr<void>> others;
};
// Created on first use and never deleted, so it can still be reached during static destruction.
Cache& C() {
    static auto* c = new Cache();
    return *c;
}

// Reads in binary so the bytes come through unchanged. An empty file gives an empty string; none
// means it could not be opened.
std::optional<std::string> ReadFile(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The parsed JSON file of a resource; none when absent, and logged when it does not parse.
std::optional<Json> ReadJsonResource(const std::string& path, std::string& file) {
    auto found = Resources::FindFile(path, {"json"});
    if (!found) return std::nullopt;
    // Set before reading and parsing, so the caller can name the file in its own messages.
    file = *found;
    auto text = ReadFile(file);
    std::string error;
    auto json = text ? ParseJson(*text, &error) : std::nullopt;
    if (!json) Log::Errorf("Resources: {}: {}", file, text ? error : "cannot be read");
    return json;
}

// A reference field waiting for its target. `field` points straight into the object being read, so
// that object must stay in place until ResolveRefs has run.
struct PendingRef {
    Object* root;
    std::string path;
    void* field;
    bool (*assign)(void*, void*);
    std::string where;
};

// Builds one object tree in two passes: Build creates objects and reads their fields, then
// ResolveRefs fills in references. Errors are gathered rather than stopping at the first, so one
// run reports as many problems as it can.
struct Builder {
    std::string file;
    std::vector<std::string> errors;
    std::vector<PendingRef> refs;
    // The first object created, or the component's own object in ReadComponent. Reference paths
    // are looked up from here.
    Object* root = nullptr;

    void Fail(const std::string& where, const std::string& msg) {
        errors.push_back(where.empty() ? msg : where + ": " + msg);
    }

    // Reads the fields through the type's own reader; a type without one is skipped. References
    // are only queued, because the object a path names may come later in the tree.
    void ReadMembers(Tracked& target, const TypeInfo& type, const Json& members, const std::string& where) {
        if (!type.read) return;
        JsonReadContext ctx;
        ctx.onReference = [&](const Json& j, void* field, const std::type_info&,
                              bool (*assign)(void*, void*)) {
            refs.push_back({root, j.get<std::string>(), field, assign, where + "." + ctx.Where()});
        };
        type.read(target, members, ctx);
        for (auto& e : ctx.errors)
            Fail(where, e);
    }

    // Creates the object for one JSON node and then its children, depth first. Only a node that is
    // not an object gives null; other errors are recorded and building goes on. The root's `where`
    // is empty, so the first component of its second child is reported as
    // ".children[1].components[0]".
    Object* Build(const Json& j, Transform* parent, const std::string& where) {
        if (!j.is_object()) {
            Fail(where, "expected an object tree {\"name\": ..., \"components\": [...]}");
            return nullptr;
        }
        // The transform's type is settled first because CreateTemplate needs it. After an unknown
        // type the object is still created, with a null type, so the rest of the tree can be
        // checked too.
        const TypeInfo* transformType = nullptr;
        const Json* transformJson = nullptr;
        if (auto it = j.find("transform"); it != j.end()) {
            transformJson = &*it;
            if (it->is_object() && it->contains("type")) {
                std::string tn = (*it)["type"].is_string() ? (*it)["type"].get<std::string>() : "";
                transformType = Types::Find(tn);
                if (!transformType || !transformType->isTransform) {
                    Fail(where + ".transform.type", fmt::format("unknown transform type \"{}\"", tn));
                    transformType = nullptr;
                }
            }
        }
        // A missing name, or one that is not a string, becomes "GameObject" without an error.
        std::string name =
            j.contains("name") && j["name"].is_string() ? j["name"].get<std::string>() : "GameObject";
        Object* o = Object::CreateTemplate(name, transformType);
        // Only the outermost call finds root unset, so the recursive calls for children leave it
        // alone.
        if (!root) root = o;
        if (parent) o->transform()->SetParent(parent, false);
        if (auto it = j.find("active"); it != j.end()) {
            if (it->is_boolean()) o->SetActive(it->get<bool>());
            else Fail(where + ".active", "expected true or false");
        }
        if (auto it = j.find("tag"); it != j.end() && it->is_string()) o->SetTag(it->get<std::string>());
        // Takes a number as it is, or a name looked up in Layers, where a negative result means
        // the name is unknown.
        if (auto it = j.find("layer"); it != j.end()) {
            if (it->is_number_integer()) o->SetLayer(it->get<int>());
            else if (it->is_string()) {
                int layer = Layers::NameToLayer(it->get<std::string>());
                if (layer < 0)
                    Fail(where + ".layer", fmt::format("unknown layer \"{}\"", it->get<std::string>()));
                else o->SetLayer(layer);
            } else Fail(where + ".layer", "expected a layer name or number");
        }
        // Read with the type the transform really has, so a node that gives no "type" still gets
        // its fields.
        if (transformJson) {
            if (transformJson->is_object())
                ReadMembers(*o->transform(), *o->transform()->Type(), *transformJson, where + ".transform");
            else Fail(where + ".transform", "expected an object");
        }
        if (auto it = j.find("components"); it != j.end()) {
            if (!it->is_array()) Fail(where + ".components", "expected an array");
            else
                for (size_t i = 0; i < it->size(); ++i) {
                    const Json& cj = (*it)[i];
                    std::string cw = fmt::format("{}.components[{}]", where, i);
                    if (!cj.is_object() || !cj.contains("component") || !cj["component"].is_string()) {
                        Fail(cw, "expected {\"component\": \"TypeName\", ...fields}");
                        continue;
                    }
                    std::string tn = cj["component"].get<std::string>();
                    const TypeInfo* t = Types::Find(tn);
                    // Being registered is not enough: asset types are in the same registry, so the
                    // entry must also be a component that can be created.
                    if (!t || !t->isComponent || !t->create) {
                        Fail(cw + ".component", fmt::format("unknown component type \"{}\"", tn));
                        continue;
                    }
                    if (t->isTransform) {
                        Fail(cw, "the transform goes in \"transform\", not in \"components\"");
                        continue;
                    }
                    Component* c = o->AddComponent(*t);
                    // The type name goes into the location, giving for example
                    // ".components[0](Button).target" for a field of that component.
                    if (c) ReadMembers(*c, *t, cj, fmt::format("{}({})", cw, tn));
                }
        }
        if (auto it = j.find("children"); it != j.end()) {
            if (!it->is_array()) Fail(where + ".children", "expected an array");
            else
                for (size_t i = 0; i < it->size(); ++i)
                    Build((*it)[i], o->transform(), fmt::format("{}.children[{}]", where, i));
        }
        return o;
    }

    // Must run after the whole tree is built, so that a path can name an object declared later
    // than the field.
    void ResolveRefs() {
        for (auto& r : refs) {
            Transform* t = r.root->transform()->Find(r.path);
            if (!t) {
                Fail(r.where, fmt::format("no object at path \"{}\" in this template", r.path));
                continue;
            }
            // `assign` gets the object found and returns false when it cannot supply what the
            // field's type asks for; the field's type is known only to that function.
            if (!r.assign(r.field, t->gameObject()))
                Fail(r.where,
                     fmt::format("the object at \"{}\" has no component of the field's type", r.path));
        }
    }
};
}  // namespace

const std::string& Resources::ContentFolder() {
    static const std::string folder = FindContentFolder();
    return folder;
}

// The caches are emptied because their keys hold only the path, so entries from the old folder
// would still be returned. Asset pointers obtained earlier are invalid afterwards.
void Resources::SetAssetsFolder(std::string folder) {
    C().folder = std::move(folder);
    ClearCache();
}
const std::string& Resources::AssetsFolder() { return C().folder; }

// Added folders are searched last, in the order added; one already in the list is not added twice.
void Resources::AddSearchFolder(std::string folder) {
    auto& extra = C().extra;
    if (std::find(extra.begin(), extra.end(), folder) == extra.end()) extra.push_back(std::move(folder));
}
const std::vector<std::string>& Resources::SearchFolders() { return C().extra; }

// Folder order outranks extension order. With {"png", "jpg"}, a jpg in the main folder is chosen
// over a png in an extra one.
std::optional<std::string> Resources::FindFile(const std::string& path,
                                               std::initializer_list<const char*> exts) {
    auto tryFolder = [&](const std::string& folder) -> std::optional<std::string> {
        for (const char* ext : exts) {
            std::string f = fmt::format("{}/{}.{}", folder, path, ext);
            std::error_code ec;
            if (fs::is_regular_file(f, ec)) return f;
        }
        return std::nullopt;
    };
    if (auto f = tryFolder(C().folder)) return f;
    for (auto& folder : C().extra)
        if (auto f = tryFolder(folder)) return f;
    return std::nullopt;
}

std::optional<std::string> Resources::LoadText(const std::string& path, const char* ext) {
    auto f = FindFile(path, {ext});
    if (!f) return std::nullopt;
    return ReadFile(*f);
}

std::optional<std::vector<uint8_t>> Resources::LoadBytes(const std::string& path,
                                                         std::initializer_list<const char*> exts) {
    auto f = FindFile(path, exts);
    if (!f) return std::nullopt;
    auto text = ReadFile(*f);
    if (!text) return std::nullopt;
    return std::vector<uint8_t>(text->begin(), text->end());
}

Object* Resources::BuildTemplate(const Json& tree, const std::string& where) {
    return BuildTemplate(tree, where, nullptr);
}

// All or nothing: a single error destroys the tree built so far and returns null. Errors are
// appended to `problems` when given, without `where`; otherwise they are logged with it.
Object* Resources::BuildTemplate(const Json& tree, const std::string& where,
                                 std::vector<std::string>* problems) {
    Builder b;
    Object* root = b.Build(tree, nullptr, "");
    if (root) b.ResolveRefs();
    if (problems) problems->insert(problems->end(), b.errors.begin(), b.errors.end());
    else
        for (auto& e : b.errors)
            Log::Errorf("Resources: {}: {}", where, e.empty() ? "error" : e);
    if (!b.errors.empty()) {
        if (root) Destroy(root);
        return nullptr;
    }
    return root;
}

// Reads fields into an existing component, with reference paths looked up from its own object.
// Unlike BuildTemplate nothing is undone on failure: fields already read keep their new values and
// false is returned.
bool Resources::ReadComponent(Component& c, const Json& members, const std::string& where) {
    Builder b;
    b.root = c.gameObject();
    b.ReadMembers(c, *c.Type(), members, "");
    b.ResolveRefs();
    for (auto& e : b.errors)
        Log::Errorf("Resources: {}: {}", where, e);
    return b.errors.empty();
}

Object* Resources::LoadTemplate(const std::string& path) {
    auto& cache = C().templates;
    if (auto it = cache.find(path); it != cache.end()) {
        if (Object* o = it->second.Get()) return o;
        // The template was destroyed since it was cached, so the dead entry is dropped and the
        // file is read again.
        cache.erase(it);
    }
    std::string file;
    auto json = ReadJsonResource(path, file);
    if (!json) return nullptr;
    if (!json->is_object() || !json->contains("template")) return nullptr;  // another kind of resource
    Object* root = BuildTemplate((*json)["template"], file);
    // Only successes are cached, so a failed path is read again at the next call.
    if (root) cache[path] = Ref<Object>(root);
    return root;
}

// Returns a pointer the cache owns. An asset is stored only once it has been read without errors;
// on an earlier return the unique_ptr frees it.
Asset* Resources::LoadAssetAny(const std::string& path) {
    auto& cache = C().assets;
    if (auto it = cache.find(path); it != cache.end()) return it->second.get();
    std::string file;
    auto json = ReadJsonResource(path, file);
    if (!json) return nullptr;
    if (!json->is_object() || !json->contains("asset")) return nullptr;
    const Json& tj = (*json)["asset"];
    std::string tn = tj.is_string() ? tj.get<std::string>() : "";
    const TypeInfo* t = Types::Find(tn);
    PEL_CHECK_OR_RETURN(t && t->create && !t->isComponent, nullptr,
                        "Resources: {}: asset: unknown asset type \"{}\"", file, tn);
    // Held as Tracked until the cast shows it is an Asset; if it is not, this pointer deletes it
    // through the virtual destructor.
    std::unique_ptr<Tracked> made(t->create());
    auto* asset = dynamic_cast<Asset*>(made.get());
    PEL_CHECK_OR_RETURN(asset, nullptr, "Resources: {}: asset: \"{}\" is not an asset type", file, tn);
    std::unique_ptr<Asset> owned(asset);
    (void)made.release();  // `owned` holds it now
    if (t->read) {
        JsonReadContext ctx;
        t->read(*asset, *json, ctx);
        for (auto& e : ctx.errors)
            Log::Errorf("Resources: {}: {}", file, e);
        if (!ctx.Ok()) return nullptr;
    }
    asset->type_ = t;
    asset->path_ = path;
    // The last part of the path: "cards/ace" gives "ace".
    asset->name_ = fs::path(path).filename().string();
    Asset* raw = owned.get();
    cache[path] = std::move(owned);
    return raw;
}

// Lists resource paths in the form the load methods take, relative to the search folder and
// without extension. A file cards/ace.json under a search folder is listed as "cards/ace".
std::vector<std::string> Resources::List(const std::string& folder, bool subfolders) {
    std::vector<std::string> out;
    std::vector<std::string> roots{C().folder};
    roots.insert(roots.end(), C().extra.begin(), C().extra.end());
    for (const std::string& root : roots) {
        fs::path base = fs::path(root) / folder;
        std::error_code ec;
        if (!fs::is_directory(base, ec)) continue;
        auto add = [&](const fs::directory_entry& e) {
            if (!e.is_regular_file()) return;
            fs::path rel = fs::relative(e.path(), root, ec);
            rel.replace_extension();
            out.push_back(rel.generic_string());
        };
        if (subfolders)
            for (auto& e : fs::recursive_directory_iterator(base, ec))
                add(e);
        else
            for (auto& e : fs::directory_iterator(base, ec))
                add(e);
    }
    // Sorted first because unique only drops neighbours. Repeats arise when folders share a path
    // or files differ only in extension, such as ace.json and ace.png.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Destroys each cached template that is still alive, whether or not it is in use. Values in
// `others` live on while a caller shares them. Assets stay, as raw pointers to them may be held.
void Resources::UnloadUnusedAssets() {
    for (auto& [path, ref] : C().templates)
        if (Object* o = ref.Get()) Destroy(o);
    C().templates.clear();
    C().others.clear();
}

void Resources::ClearCache() {
    UnloadUnusedAssets();
    C().assets.clear();
}

void Resources::RegisterLoader(std::type_index type, Loader loader) { C().loaders[type] = std::move(loader); }

std::shared_ptr<void> Resources::LoadOtherAny(std::type_index type, const std::string& path) {
    // The type is part of the key, so one path can be cached separately for two types.
    std::string key = std::string(type.name()) + "|" + path;
    if (auto it = C().others.find(key); it != C().others.end()) return it->second;
    auto l = C().loaders.find(type);
    PEL_CHECK_OR_RETURN(l != C().loaders.end(), nullptr, "Resources: no loader for the type asked of \"{}\"",
                        path);
    auto made = l->second(path);
    // A null result is not stored, so the loader runs again next time.
    if (made) C().others[key] = made;
    return made;
}

}  // namespace engine
