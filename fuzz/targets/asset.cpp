// Configuration assets and level files: any JSON resource naming an asset type ("asset": ...),
// read as the loader reads it. Oracle: what was read, written and read again writes the same.

#include <memory>

#include "engine/core/Json.h"
#include "engine/core/Object.h"
#include "fuzz/FuzzCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pel_fuzz::Init();
    auto json = engine::ParseJson(pel_fuzz::Text(data, size));
    if (!json || !json->is_object()) return 0;
    auto it = json->find("asset");
    if (it == json->end() || !it->is_string()) return 0;
    const engine::TypeInfo* type = engine::Types::Find(it->get<std::string>());
    if (!type || !type->create || type->isComponent || !type->read) return 0;
    std::unique_ptr<engine::Tracked> asset(type->create());
    engine::JsonReadContext ctx;
    type->read(*asset, *json, ctx);
    if (!ctx.Ok() || !type->write) return 0;

    engine::Json once;
    type->write(*asset, once);
    std::unique_ptr<engine::Tracked> again(type->create());
    engine::JsonReadContext ctx2;
    type->read(*again, once, ctx2);
    PEL_FUZZ_CHECK(ctx2.Ok(), once.dump() + "\n" + (ctx2.errors.empty() ? "" : ctx2.errors[0]));
    engine::Json twice;
    type->write(*again, twice);
    PEL_FUZZ_CHECK(once == twice, once.dump() + "\n" + twice.dump());
    return 0;
}
