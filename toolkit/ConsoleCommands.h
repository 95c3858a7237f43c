#pragma once
// Console command declarations. A command is an ordinary static (or free) function declared
// once at namespace scope in its own .cpp:
//
//     PEL_CONSOLE_COMMAND(MobileNotification::TestNotif,
//                         ConsoleAttribute("game", "notif", "(delayInSeconds) : Test local notification
//                         system"),
//                         {"delayInSeconds"});
//     PEL_CONSOLE_COMMAND(Console::SaveLog, ConsoleAttribute("Save", "Log"));
//
// Declarations fill a process-wide list at static initialisation; the console collects them
// into its registry when it is created. Only declared functions can ever run. Parameters may be
// bool, int, float or std::string (by value or const reference); a declaration with any other
// parameter type is listed, but typing it reports "Not a type value!" and runs nothing.

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <variant>
#include <vector>

#include "engine/core/Object.h"  // PEL_CAT

namespace Tavrik {

// The declaration attached to a command: its space (first word), an alternative name (second
// word; empty: the function's own name) and a help text (empty: generated from the parameters).
struct ConsoleAttribute {
    std::string cmdSpace;  // lower case
    std::string cmdName;   // lower case
    std::string cmdhelp;   // as given
    explicit ConsoleAttribute(std::string_view space, std::string_view altName = "",
                              std::string_view help = "");
};

enum class ConsoleParameterType { Bool, Int, String, Float, Other };

struct ConsoleParameter {
    std::string name;
    ConsoleParameterType type = ConsoleParameterType::Other;
    std::string typeName;  // "bool", "int", "string", "float" or the short type name
};

using ConsoleArgument = std::variant<bool, int, float, std::string>;

// The operation behind a command: its own name, its parameters and how to call it with
// already converted arguments (one per parameter, in order).
struct ConsoleMethodInfo {
    std::string name;
    std::vector<ConsoleParameter> parameters;
    bool isStatic = true;
    std::function<void(const std::vector<ConsoleArgument>&)> invoke;  // empty for unsupported types
};

struct ConsoleDeclaration {
    ConsoleAttribute attribute;
    ConsoleMethodInfo info;
};

namespace ConsoleCommands {

// Every declaration so far, in declaration order (within a file; files in link order).
const std::vector<ConsoleDeclaration>& Declarations();
// Adds a declaration (static initialisation or later, main thread). Returns true.
bool Add(ConsoleAttribute attribute, ConsoleMethodInfo info);

// "ns::Type::Function" -> "Function".
std::string ShortName(std::string_view qualifiedName);
// The short name of a C++ type ("Tavrik::Box" -> "Box").
std::string ShortTypeName(const std::type_info& type);

namespace detail {

template <class P>
ConsoleParameter Describe(std::string name) {
    using U = std::remove_cvref_t<P>;
    ConsoleParameter p;
    p.name = std::move(name);
    if constexpr (std::is_same_v<U, bool>) {
        p.type = ConsoleParameterType::Bool, p.typeName = "bool";
    } else if constexpr (std::is_same_v<U, int>) {
        p.type = ConsoleParameterType::Int, p.typeName = "int";
    } else if constexpr (std::is_same_v<U, float>) {
        p.type = ConsoleParameterType::Float, p.typeName = "float";
    } else if constexpr (std::is_same_v<U, std::string> || std::is_same_v<U, std::string_view>) {
        p.type = ConsoleParameterType::String, p.typeName = "string";
    } else {
        p.type = ConsoleParameterType::Other, p.typeName = ShortTypeName(typeid(U));
    }
    return p;
}

template <class P>
constexpr bool kSupported =
    std::is_same_v<std::remove_cvref_t<P>, bool> || std::is_same_v<std::remove_cvref_t<P>, int> ||
    std::is_same_v<std::remove_cvref_t<P>, float> || std::is_same_v<std::remove_cvref_t<P>, std::string> ||
    std::is_same_v<std::remove_cvref_t<P>, std::string_view>;

template <class P>
decltype(auto) Take(const ConsoleArgument& a) {
    using U = std::remove_cvref_t<P>;
    if constexpr (std::is_same_v<U, std::string_view>) return std::string_view(std::get<std::string>(a));
    else return std::get<U>(a);
}

template <class R, class... Args, size_t... I>
void Call(R (*fn)(Args...), const std::vector<ConsoleArgument>& args, std::index_sequence<I...>) {
    fn(Take<Args>(args[I])...);
}

}  // namespace detail

template <class R, class... Args>
ConsoleMethodInfo Describe(std::string_view qualifiedName, R (*fn)(Args...),
                           std::initializer_list<const char*> parameterNames = {}) {
    ConsoleMethodInfo info;
    info.name = ShortName(qualifiedName);
    std::vector<std::string> names;
    for (const char* n : parameterNames)
        names.emplace_back(n);
    size_t i = 0;
    ((info.parameters.push_back(
          detail::Describe<Args>(i < names.size() ? names[i] : "arg" + std::to_string(i))),
      ++i),
     ...);
    if constexpr ((detail::kSupported<Args> && ...)) {
        info.invoke = [fn](const std::vector<ConsoleArgument>& args) {
            if (args.size() != sizeof...(Args)) return;
            detail::Call(fn, args, std::index_sequence_for<Args...>{});
        };
    }
    return info;
}

}  // namespace ConsoleCommands
}  // namespace Tavrik

// Declares a console command at namespace scope: the function, a ConsoleAttribute and,
// optionally, the parameter names in braces.
#define PEL_CONSOLE_COMMAND(Function, Attribute, ...)                          \
    [[maybe_unused]] static const bool PEL_CAT(pelConsoleCommand_, __LINE__) = \
        ::Tavrik::ConsoleCommands::Add(                                        \
            Attribute, ::Tavrik::ConsoleCommands::Describe(#Function, &Function __VA_OPT__(, ) __VA_ARGS__))
