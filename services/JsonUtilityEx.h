#pragma once
// Tavrik::JsonUtilityEx: the engine's JSON serializer for lists, arrays and signed JSON.
//
// Signed JSON is {"data": D, "signature": S} where D is the record's compact JSON text and S is
// Core::ComputeMD5(D, Core::Salt()). Text that does not parse gives none (or an empty list) and
// an error line with the parser's message.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "toolkit/Core.h"

namespace Tavrik {

template <class T>
struct ArrayData {
    std::vector<T> list;
    PEL_FIELDS(list)
};

template <class T>
struct ListData {
    std::vector<T> list;
    PEL_FIELDS(list)
};

struct SafeJson {
    std::string data;       // a JSON text
    std::string signature;  // 32 upper-case hexadecimal digits
    PEL_FIELDS(data, signature)
};

class JsonUtilityEx {
public:
    JsonUtilityEx() = delete;

    template <class T>
    static std::string ToSafeJson(const T& data, bool pretty) {
        SafeJson safe;
        safe.data = engine::ToJsonText(data);
        safe.signature = Core::ComputeMD5(safe.data, Core::Salt());
        return engine::ToJsonText(safe, pretty);
    }

    // The record of a signed text; none when the text is shorter than 3 characters, does not
    // parse, or (when validating) its signature is not the digest of its data.
    template <class T>
    static std::optional<T> FromSafeJson(std::string_view json, bool validateSignature) {
        if (json.size() < 3) return std::nullopt;
        SafeJson safe;
        if (!Parse(json, safe, "signed JSON")) return std::nullopt;
        if (validateSignature && safe.signature != Core::ComputeMD5(safe.data, Core::Salt()))
            return std::nullopt;
        T out{};
        if (!Parse(safe.data, out, "the data of signed JSON")) return std::nullopt;
        return out;
    }

    template <class T>
    static std::string ArrayToJson(std::span<const T> array) {
        ArrayData<T> wrapper;
        wrapper.list.assign(array.begin(), array.end());
        return engine::ToJsonText(wrapper);
    }
    template <class T>
    static std::string ListToJson(const std::vector<T>& list) {
        ListData<T> wrapper;
        wrapper.list = list;
        return engine::ToJsonText(wrapper);
    }
    template <class T>
    static std::vector<T> ListFromJson(std::string_view json) {
        ListData<T> wrapper;
        if (!Parse(json, wrapper, "a list")) return {};
        return std::move(wrapper.list);
    }

private:
    template <class T>
    static bool Parse(std::string_view text, T& out, const char* what) {
        auto result = engine::FromJsonText(text, out);
        if (!result) engine::Log::Errorf("JsonUtilityEx: {} does not parse: {}", what, result.error);
        return result.ok;
    }
};

}  // namespace Tavrik
