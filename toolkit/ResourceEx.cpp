/*
 * Finds the two resource catalogues, checks them and answers folder queries on them. A catalogue
 * comes from the assets folder when the loader has it there, and otherwise from the generated JSON
 * file, which is read once and kept for the rest of the run. Queries go through Instance(),
 * normalise the folder asked for, then filter the records and, for lists, sort them by Id.
 * ResourceEx drops records without ids while loading, because its Id() throws on them and the sort
 * calls it.
 */
#include "toolkit/ResourceEx.h"

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>

#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/platform/Files.h"

namespace Tavrik {

PEL_REGISTER_TYPE(ResourceEx, "Tavrik.ResourceEx");
PEL_REGISTER_TYPE(ResourceFiles, "Tavrik.ResourceFiles");

namespace catalogue_detail {

std::string NormalizeFolder(std::string dire) {
    // An empty folder becomes "/", so it does not act as a prefix that matches everything.
    if (dire.empty() || dire.back() != '/') dire.push_back('/');
    return dire;
}

namespace {
// Bytes outside A to Z pass through unchanged, so the result does not depend on the locale.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

// The trailing "/" that callers add to `str` keeps the prefix test on folder borders: "Level/"
// does not match "Levels/", while "levels/" does match "Levels/Winter/" when sub-folders are
// wanted.
bool IsSimilarPath(const std::string& path, const std::string& str, bool subfolders) {
    if (!subfolders) return path == str;
    if (path.size() < str.size()) return false;
    for (size_t i = 0; i < str.size(); ++i)
        if (Lower(path[i]) != Lower(str[i])) return false;
    return true;
}

std::string GeneratedCatalogue(const std::string& name) {
    return engine::Resources::ContentFolder() + "/generated/catalogue/Configs/" + name + ".json";
}

bool ReadCatalogueFile(const std::string& file, const char* typeName, engine::Tracked& out,
                       void (*read)(engine::Tracked&, const engine::Json&, engine::JsonReadContext&)) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::stringstream ss;
    ss << in.rdbuf();
    std::string error;
    auto json = engine::ParseJson(ss.str(), &error);
    if (!json) {
        engine::Log::Errorf("ResourceEx: {}: {}", file, error);
        return false;
    }
    // The first two tests guard the lookup, which is made only on an object that has the member.
    if (!json->is_object() || !json->contains("asset") || (*json)["asset"] != typeName) {
        engine::Log::Errorf("ResourceEx: {}: asset: expected \"{}\"", file, typeName);
        return false;
    }
    engine::JsonReadContext ctx;
    // Field errors are collected, so one run logs them all. `out` may be partly filled when this
    // returns false, and the caller must then discard it.
    read(out, *json, ctx);
    for (auto& e : ctx.errors)
        engine::Log::Errorf("ResourceEx: {}: {}", file, e);
    return ctx.Ok();
}

}  // namespace catalogue_detail

namespace {

// The catalogue from the assets folder, else the generated one (owned here).
template <class T>
T* LoadCatalogue(const std::string& path, const char* typeName) {
    if (T* t = engine::Resources::LoadAsset<T>(path)) return t;
    // One object per catalogue type, whatever the path. After Unload() the next load gets this
    // same object back, with its earlier changes still in it.
    static std::unique_ptr<T> generated;
    if (generated) return generated.get();
    std::string file = catalogue_detail::GeneratedCatalogue(SimpleTypeName<T>());
    if (file.empty()) return nullptr;
    auto made = std::make_unique<T>();
    // A failed read frees `made` and stores nothing, so a later call tries the file again.
    if (!catalogue_detail::ReadCatalogueFile(file, typeName, *made, engine::TypeOf<T>().read)) return nullptr;
    generated = std::move(made);
    return generated.get();
}

// Records of the game's catalogue must carry an id (they are sorted and loaded by it): one
// without is named and left out, so the rest of its folder still works.
void SkipRecordsWithoutIds(ResourceEx& catalogue, const std::string& where) {
    // Counts positions as they were before the erase, so the log matches the file: if the second
    // of three records is bare, it is reported as files[1].
    size_t index = 0;
    std::erase_if(catalogue.files, [&](const ResourceEx::File& f) {
        bool bare = f.ids.empty();
        if (bare)
            engine::Log::Errorf("ResourceEx: {}: files[{}] (path \"{}\") has no ids; the record is skipped",
                                where, index, f.path);
        ++index;
        return bare;
    });
}

// The pointers lead into `files`, so they hold only while that vector is left unchanged. `match`
// may be null, meaning no filter, and is called only after the folder test passes.
template <class F, class Match>
std::vector<const F*> Collect(const std::vector<F>& files, std::string dire, bool subfolders,
                              const Match* match) {
    dire = catalogue_detail::NormalizeFolder(std::move(dire));
    std::vector<const F*> out;
    for (const F& f : files)
        if (catalogue_detail::IsSimilarPath(f.dire, dire, subfolders) && (!match || (*match)(f)))
            out.push_back(&f);
    std::sort(out.begin(), out.end(), [](const F* a, const F* b) { return a->Id() < b->Id(); });
    return out;
}

template <class Match>
void Require(const Match& match) {
    // Checked up front, so an empty function is reported even when the folder has no records to
    // call it on.
    if (!match) throw std::invalid_argument("ResourceEx: the predicate `match` must be given");
}

}  // namespace

ResourceEx* ResourceEx::LoadConfigAsset(const std::string& path) {
    ResourceEx* catalogue = LoadCatalogue<ResourceEx>(path, "Tavrik.ResourceEx");
    if (catalogue && !catalogue->idsChecked_) {
        // Asks the loader again only to learn the source: the same pointer means the assets
        // folder, and the log then names that file.
        bool own = engine::Resources::LoadAsset<ResourceEx>(path) == catalogue;
        SkipRecordsWithoutIds(*catalogue,
                              own ? engine::Files::Combine(engine::Resources::AssetsFolder(), path + ".json")
                                  : catalogue_detail::GeneratedCatalogue("ResourceEx"));
        // The flag lives on the object, so loading the same object again skips the pass.
        catalogue->idsChecked_ = true;
    }
    return catalogue;
}

std::vector<const ResourceEx::File*> ResourceEx::LoadAll(std::string dire, bool subfolders) {
    // The template arguments are spelled out because Match cannot be deduced from nullptr.
    return Collect<File, Match>(Instance().files, std::move(dire), subfolders, nullptr);
}

std::vector<const ResourceEx::File*> ResourceEx::LoadAll(std::string dire, bool subfolders,
                                                         const Match& match) {
    Require(match);
    return Collect(Instance().files, std::move(dire), subfolders, &match);
}

ResourceFiles* ResourceFiles::LoadConfigAsset(const std::string& path) {
    return LoadCatalogue<ResourceFiles>(path, "Tavrik.ResourceFiles");
}

// Stops at the first accepted record without sorting. If Ids 7 and 3 are accepted in that
// catalogue order, this returns 7, while FindAll lists 3 first.
const ResourceFiles::File* ResourceFiles::Find(std::string dire, bool subfolders, const Match& match) {
    Require(match);
    dire = catalogue_detail::NormalizeFolder(std::move(dire));
    for (const File& f : Instance().files)
        if (catalogue_detail::IsSimilarPath(f.dire, dire, subfolders) && match(f)) return &f;
    return nullptr;
}

std::vector<const ResourceFiles::File*> ResourceFiles::FindAll(std::string dire, bool subfolders) {
    return Collect<File, Match>(Instance().files, std::move(dire), subfolders, nullptr);
}

std::vector<const ResourceFiles::File*> ResourceFiles::FindAll(std::string dire, bool subfolders,
                                                               const Match& match) {
    Require(match);
    return Collect(Instance().files, std::move(dire), subfolders, &match);
}

}  // namespace Tavrik
