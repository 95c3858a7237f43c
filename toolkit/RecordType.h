#pragma once
// A record type chosen at run time (the profile's record type, for example): how to make a
// fresh record and how to write and read it as JSON, for every record derived from `Base`.
//
//     const RecordType<Database>& t = RecordType<Database>::Of<ProfileModel>();
//     std::shared_ptr<Database> fresh = t.Create();   // a ProfileModel
//
// `Base` needs a virtual destructor; the concrete type needs a field list.

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>

#include "engine/core/Json.h"

namespace Tavrik {

// The type's name without namespaces or enclosing classes ("Pel::Model::ProfileModel" gives
// "ProfileModel").
template <class T>
std::string SimpleTypeName() {
    int status = 0;
    char* demangled = abi::__cxa_demangle(typeid(T).name(), nullptr, nullptr, &status);
    std::string full = status == 0 && demangled ? demangled : typeid(T).name();
    std::free(demangled);
    // Drop template arguments, then everything up to the last "::".
    if (size_t lt = full.find('<'); lt != std::string::npos) full.resize(lt);
    if (size_t colon = full.rfind("::"); colon != std::string::npos) full.erase(0, colon + 2);
    return full;
}

template <class Base>
class RecordType {
public:
    template <class T>
    static const RecordType& Of() {
        static_assert(std::is_base_of_v<Base, T>);
        static const RecordType type(
            SimpleTypeName<T>(), typeid(T), [] { return std::shared_ptr<Base>(std::make_shared<T>()); },
            [](const Base& b, engine::Json& j) { engine::WriteJson(j, static_cast<const T&>(b)); },
            [](const engine::Json& j, Base& b, engine::JsonReadContext& c) {
                engine::ReadJson(j, static_cast<T&>(b), c);
            });
        return type;
    }

    const std::string& Name() const { return name_; }
    const std::type_info& Info() const { return info_; }
    std::shared_ptr<Base> Create() const { return create_(); }
    // Whether `value` is of exactly this type.
    bool IsTypeOf(const Base& value) const { return typeid(value) == info_; }
    void Write(const Base& value, engine::Json& out) const { write_(value, out); }
    void Read(const engine::Json& in, Base& value, engine::JsonReadContext& ctx) const {
        read_(in, value, ctx);
    }

    std::string ToJsonText(const Base& value, bool pretty = false) const {
        engine::Json j;
        Write(value, j);
        return j.dump(pretty ? 2 : -1);
    }
    // A fresh record of this type read from the text (missing members keep their defaults).
    // Returns the parser's message or the members at fault in `error` and none on failure.
    std::shared_ptr<Base> FromJsonText(std::string_view text, std::string* error = nullptr) const {
        std::string message;
        auto j = engine::ParseJson(text, &message);
        if (!j) {
            if (error) *error = message;
            return nullptr;
        }
        auto out = Create();
        engine::JsonReadContext ctx;
        Read(*j, *out, ctx);
        if (!ctx.Ok()) {
            if (error) {
                error->clear();
                for (auto& e : ctx.errors)
                    *error += (error->empty() ? "" : "; ") + e;
            }
            return nullptr;
        }
        return out;
    }

    bool operator==(const RecordType& o) const { return &o == this; }

private:
    using CreateFn = std::shared_ptr<Base> (*)();
    using WriteFn = void (*)(const Base&, engine::Json&);
    using ReadFn = void (*)(const engine::Json&, Base&, engine::JsonReadContext&);
    RecordType(std::string name, const std::type_info& info, CreateFn c, WriteFn w, ReadFn r)
        : name_(std::move(name)), info_(info), create_(c), write_(w), read_(r) {}

    std::string name_;
    const std::type_info& info_;
    CreateFn create_;
    WriteFn write_;
    ReadFn read_;
};

}  // namespace Tavrik
