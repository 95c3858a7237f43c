#pragma once
// Loosely coupled notifications between scene components. A sender wraps a message kind and
// an optional value into one Param and the engine delivers it, by the operation name
// "OnMessage", to the components of one object (SendMessage / Message), of the object and
// everything below it (BroadcastMessage / Broadcast), or of the object and its ancestors
// (SendMessageUpward). Delivery finishes inside the send call; no receiver is not an error.
//
// Receiving: implement IMessages and register the type once in its .cpp:
//
//     class Gate : public engine::Component, public Tavrik::IMessages {
//         void OnMessage(const Tavrik::Messages::Param& param) override {
//             if (param.Is(GameMessage::Open)) ...
//         }
//     };
//     TAVRIK_MESSAGES_RECEIVER(Gate);
//
// A plain `void OnMessage(const std::any&)` registered with PEL_METHOD also receives; its
// argument holds a Messages::Param.

#include <any>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>

#include "engine/core/Object.h"

namespace Tavrik {

namespace Messages {

// The operation every delivery invokes.
inline constexpr std::string_view MethodName = "OnMessage";

// A message kind: an enumeration (or integer) value that remembers its type, so that two
// kinds compare only when they come from the same enumeration. Default: the int 0.
class Kind {
public:
    Kind() : Kind(int32_t{0}) {}
    template <class E>
    requires(std::is_enum_v<E> || std::is_integral_v<E>) Kind(E value) : tag_(&typeid(E)) {
        using U = typename std::conditional_t<std::is_enum_v<E>, std::underlying_type<E>,
                                              std::type_identity<E>>::type;
        isSigned_ = std::is_signed_v<U>;
        bits_ = isSigned_ ? static_cast<uint64_t>(static_cast<int64_t>(static_cast<U>(value)))
                          : static_cast<uint64_t>(static_cast<U>(value));
    }
    // No kind at all (the "null" kind).
    static Kind None() {
        Kind k;
        k.tag_ = nullptr;
        k.bits_ = 0;
        return k;
    }

    bool IsNone() const { return tag_ == nullptr; }
    // The type of the value, or null for None.
    const std::type_info* Type() const { return tag_; }
    // Readable name of the value's type ("GameMessage", "int"; "none").
    std::string TypeName() const;

    // Negative, zero or positive as this kind orders before, equal to or after `other`. Any
    // kind orders after None. std::invalid_argument when both have a type and the types differ.
    int CompareTo(const Kind& other) const;
    // The value as E; nullopt for None; std::bad_cast when the kind is of another type.
    template <class E>
    std::optional<E> As() const {
        if (!tag_) return std::nullopt;
        if (*tag_ != typeid(E)) throw std::bad_cast();
        using U = typename std::conditional_t<std::is_enum_v<E>, std::underlying_type<E>,
                                              std::type_identity<E>>::type;
        return static_cast<E>(static_cast<U>(bits_));
    }

private:
    const std::type_info* tag_ = nullptr;
    uint64_t bits_ = 0;  // the value, sign-extended for signed types
    bool isSigned_ = true;
};

// What every receiver gets: one new record per send, not to be kept after returning.
struct Param {
    Kind type;       // the message kind (int 0 by default)
    std::any value;  // the payload; empty means none

    // True when `type` compares equal to `expected`. std::invalid_argument when the two
    // kinds come from different enumerations (senders and receivers share one).
    bool Is(const Kind& expected) const { return type.CompareTo(expected) == 0; }
    // True when there is a value and it is a T.
    template <class T>
    bool Is() const {
        return value.has_value() && value.type() == typeid(T);
    }
    // The value as T (valid while the Param lives); null when there is no value;
    // std::bad_any_cast when the value is of another type.
    template <class T>
    const T* As() const {
        if (!value.has_value()) return nullptr;
        if (value.type() != typeid(T)) throw std::bad_any_cast();
        return std::any_cast<T>(&value);
    }
    // The kind as the enumeration E; nullopt for None; std::bad_cast for another type.
    template <class E>
    std::optional<E> AsEnum() const {
        return type.template As<E>();
    }
};

// The Param inside what the engine hands an `OnMessage(const std::any&)` receiver; null when
// the argument is something else.
inline const Param* AsParam(const std::any& argument) { return std::any_cast<Param>(&argument); }

// Every receiver on the sender's object.
void SendMessage(const engine::Component* sender, Kind type, std::any parameter = {});
void Message(const engine::Component* sender, Kind type, std::any parameter = {});
void Message(const engine::Object* sender, Kind type, std::any parameter = {});
// Every receiver on the sender's object and on all objects below it.
void BroadcastMessage(const engine::Component* sender, Kind type, std::any parameter = {});
void Broadcast(const engine::Component* sender, Kind type, std::any parameter = {});
void Broadcast(const engine::Object* sender, Kind type, std::any parameter = {});
// Every receiver on the object and on each of its ancestors up to the root.
void SendMessageUpward(const engine::Object* sender, Kind type, std::any parameter = {});

}  // namespace Messages

// The receiving side of Messages. Delivery goes by the operation name, so implementing this
// documents the contract; TAVRIK_MESSAGES_RECEIVER makes a type reachable.
class IMessages {
public:
    virtual ~IMessages() = default;
    virtual void OnMessage(const Messages::Param& param) = 0;
};

namespace Messages {
// Makes T's `OnMessage(const Param&)` reachable by the name "OnMessage".
template <class T>
bool RegisterReceiver() {
    engine::TypeOf<T>().methods[std::string(MethodName)] = [](engine::Component& c, const std::any& a) {
        if (const Param* p = AsParam(a)) static_cast<T&>(c).OnMessage(*p);
    };
    return true;
}
}  // namespace Messages

}  // namespace Tavrik

// At namespace scope in the receiver type's .cpp.
#define TAVRIK_MESSAGES_RECEIVER(T)                                                 \
    [[maybe_unused]] static const bool PEL_CAT(tavrikMessagesReceiver_, __LINE__) = \
        ::Tavrik::Messages::RegisterReceiver<T>()
