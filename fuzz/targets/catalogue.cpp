// The resource catalogue (Configs/ResourceEx and Configs/ResourceFiles) as the game queries it:
// the folders of levels, riders, road segments and music, listed by id and loaded by id.

#include <filesystem>
#include <fstream>

#include "engine/core/Resources.h"
#include "fuzz/FuzzCommon.h"
#include "toolkit/ResourceEx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pel_fuzz::Init();
    static const std::string assets = pel_fuzz::DataDir() + "/catalogue-assets";
    static bool made = [] {
        std::filesystem::create_directories(assets + "/Configs");
        return true;
    }();
    (void)made;
    // Needed for every input, since the end of each run points the engine back at the shipped
    // assets.
    engine::Resources::SetAssetsFolder(assets);
    for (const char* name : {"ResourceEx", "ResourceFiles"}) {
        // The temporary stream closes at the end of this statement, so each file is fully written
        // before the catalogue is queried.
        std::ofstream(assets + "/Configs/" + name + ".json", std::ios::binary)
            .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    // Drops what was loaded before, so that the queries below read the files just written.
    engine::Resources::ClearCache();
    Tavrik::ResourceEx::Unload();
    Tavrik::ResourceFiles::Unload();
    for (const char* folder : {"Game/Levels/", "Game/Riders/", "Game/Roads/Segments/Theme_0/", "Musics"}) {
        auto all = Tavrik::ResourceEx::LoadAll(folder, false);
        // Starting at 1 passes lists of no or one entry. Equal ids are allowed: 3, 3, 7 holds,
        // while 7, 3 aborts.
        for (size_t i = 1; i < all.size(); ++i)
            PEL_FUZZ_CHECK(all[i - 1]->Id() <= all[i]->Id(), folder);
        Tavrik::ResourceEx::LoadAll(folder, true);
        // The list is sorted by now, so this loads the lowest id; front() on an empty list would
        // be undefined.
        if (!all.empty()) Tavrik::ResourceEx::Load<engine::Asset>(folder, all.front()->Id());
        Tavrik::ResourceFiles::FindAll(folder, true);
        Tavrik::ResourceFiles::Find(folder, false, [](const auto& f) { return f.Id() > 0; });
    }
    Tavrik::ResourceEx::Unload();
    Tavrik::ResourceFiles::Unload();
    engine::Resources::SetAssetsFolder(std::string(PEL_SOURCE_DIR) + "/assets");
    return 0;
}
