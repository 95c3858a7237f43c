#pragma once
// The resource catalogue: one record per resource file, written when the application is built
// (tools/catalogue), which the game queries by folder to learn which levels, riders, road
// segments and music tracks exist and in which order.
//
// Two catalogues share the record layout and the folder rules:
//   ResourceEx     listing by folder sorted by id, and typed loading of the listed files;
//                  every record carries at least one id (a record without ids is logged with
//                  the catalogue file and skipped when the catalogue loads; Id of a bare File throws
//                  std::out_of_range).
//   ResourceFiles  find and list without loading; Id of a record without ids is -1.
// Each is a configuration asset found as "Configs/ResourceEx" / "Configs/ResourceFiles" in the
// assets folder or, failing that, in the catalogue generated into the build tree.
//
// Folder rule: the folder asked for gets a trailing "/" if it lacks one (nothing else changes).
// Without sub-folders a record matches when its folder equals it exactly (case-sensitive); with
// sub-folders when its folder starts with it, ignoring ASCII case. Lists are new vectors of
// pointers to the catalogue's records, sorted by Id (not stable); the catalogue is read-only.
// Main thread only.

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Resources.h"
#include "toolkit/StaticConfig.h"

namespace Tavrik {

namespace catalogue_detail {
// Appends "/" unless the folder already ends with one.
std::string NormalizeFolder(std::string dire);
bool IsSimilarPath(const std::string& path, const std::string& str, bool subfolders);
// The catalogue file named `name` ("ResourceEx") generated into the build tree, if any.
std::string GeneratedCatalogue(const std::string& name);
// Reads a catalogue asset from a file outside the assets folder into `out`; false (logged) when
// it is missing, does not parse, or is not of `typeName`.
bool ReadCatalogueFile(const std::string& file, const char* typeName, engine::Tracked& out,
                       void (*read)(engine::Tracked&, const engine::Json&, engine::JsonReadContext&));
}  // namespace catalogue_detail

class ResourceEx : public StaticConfig<ResourceEx> {
public:
    struct File {
        std::string path;               // resource path handed to the resource loader
        std::string dire;               // folder relative to the resource root, ending with "/"
        std::string name;               // the file's name (not read at run time)
        std::vector<std::string> tags;  // free labels (for callers' predicates)
        std::vector<int32_t> ids;       // numbers of the file; the first is its Id
        PEL_FIELDS(path, dire, name, tags, ids)

        // The first id; std::out_of_range when there is none.
        int32_t Id() const { return ids.at(0); }
    };
    using Match = std::function<bool(const File&)>;

    bool justFilesWithId = true;  // generator option: only files with an id are listed
    std::vector<File> files;      // catalogue order
    PEL_FIELDS_DERIVED(StaticConfigBase, justFilesWithId, files)
    bool idsChecked_ = false;  // records without ids dropped (runtime only)

    // The resource at `path` as T (the catalogue is not consulted); null when there is none.
    template <class T>
    static T* Load(const std::string& path) {
        return engine::Resources::Load<T>(path);
    }
    // The first record in catalogue order directly in `dire` whose Id is `id`, loaded as T.
    template <class T>
    static T* Load(std::string dire, int id) {
        dire = catalogue_detail::NormalizeFolder(std::move(dire));
        for (const File& f : Instance().files)
            if (catalogue_detail::IsSimilarPath(f.dire, dire, false) && f.Id() == id)
                return engine::Resources::Load<T>(f.path);
        return nullptr;
    }

    // The records of a folder sorted by Id; nothing is loaded.
    static std::vector<const File*> LoadAll(std::string dire, bool subfolders);
    // ... keeping those `match` accepts (asked only for records of the folder). `match` must be
    // given (std::invalid_argument otherwise).
    static std::vector<const File*> LoadAll(std::string dire, bool subfolders, const Match& match);
    // The chosen records in Id order, each loaded as T; records that give nothing are skipped.
    template <class T>
    static std::vector<T*> LoadAll(std::string dire, bool subfolders, const Match& match) {
        std::vector<T*> out;
        auto records = LoadAll(std::move(dire), subfolders, match);
        out.reserve(records.size());
        for (const File* f : records)
            if (T* t = engine::Resources::Load<T>(f->path)) out.push_back(t);
        return out;
    }

    static ResourceEx* LoadConfigAsset(const std::string& path);
};

class ResourceFiles : public StaticConfig<ResourceFiles> {
public:
    struct File {
        std::string path;
        std::string dire;
        std::string name;
        std::vector<std::string> tags;
        std::vector<int32_t> ids;
        PEL_FIELDS(path, dire, name, tags, ids)

        // The first id; -1 when there is none.
        int32_t Id() const { return ids.empty() ? -1 : ids.front(); }
    };
    using Match = std::function<bool(const File&)>;

    bool justFilesWithId = true;
    std::vector<File> files;
    PEL_FIELDS_DERIVED(StaticConfigBase, justFilesWithId, files)

    // The first record in catalogue order of the folder that `match` accepts; null if none.
    static const File* Find(std::string dire, bool subfolders, const Match& match);
    static std::vector<const File*> FindAll(std::string dire, bool subfolders);
    static std::vector<const File*> FindAll(std::string dire, bool subfolders, const Match& match);

    static ResourceFiles* LoadConfigAsset(const std::string& path);
};

}  // namespace Tavrik
