#pragma once
// A record of two texts: a type name and a value (configuration assets use it for prices and
// reward items).

#include <string>

#include "engine/core/Reflect.h"

namespace Tavrik {

struct TypeValue {
    std::string type;
    std::string value;
    PEL_FIELDS(type, value)
    friend bool operator==(const TypeValue&, const TypeValue&) = default;
};

}  // namespace Tavrik
