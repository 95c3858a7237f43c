/*
 * Packs a message kind and an optional payload into one Param and has the engine deliver it by
 * operation name. Each send function rejects a null sender, builds the Param, then calls the
 * engine operation for its reach: the object, the object and those below it, or its ancestors too.
 * Receivers test the kind through Param::Is, which relies on the ordering defined here.
 */
#include "toolkit/Messages.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace Tavrik::Messages {

namespace {

// __cxa_demangle allocates its result with malloc, hence std::free as the deleter. If demangling
// fails, the raw type_info name is returned.
std::string Demangle(const std::type_info& t) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(t.name(), nullptr, nullptr, &status),
                                                std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(t.name());
}

// The payload stays an any inside the Param, which itself travels in an outer any; AsParam unwraps
// only the outer one.
std::any MakeParam(Kind type, std::any parameter) { return std::any(Param{type, std::move(parameter)}); }

bool CheckSender(const void* sender, const char* operation) {
    if (sender) return true;
    engine::Log::Errorf("Messages.{}: the sender is null; nothing was delivered", operation);
    return false;
}

}  // namespace

std::string Kind::TypeName() const { return tag_ ? Demangle(*tag_) : std::string("none"); }

int Kind::CompareTo(const Kind& other) const {
    // A typed kind against None gives 1 - 0 = 1, the reverse gives -1 and two Nones give 0, so
    // tag_ is not null below.
    if (!tag_ || !other.tag_) return (tag_ ? 1 : 0) - (other.tag_ ? 1 : 0);
    if (*tag_ != *other.tag_)
        throw std::invalid_argument("Messages: cannot compare a kind of type " + TypeName() +
                                    " with one of type " + other.TypeName() +
                                    "; senders and receivers must use one enumeration of kinds");
    // Signed values are stored sign-extended: -1 becomes all ones, which an unsigned comparison
    // would order after 0.
    if (isSigned_) {
        auto a = static_cast<int64_t>(bits_), b = static_cast<int64_t>(other.bits_);
        return a < b ? -1 : (a > b ? 1 : 0);
    }
    return bits_ < other.bits_ ? -1 : (bits_ > other.bits_ ? 1 : 0);
}

void SendMessage(const engine::Component* sender, Kind type, std::any parameter) {
    if (!CheckSender(sender, "SendMessage")) return;
    sender->SendMessage(MethodName, MakeParam(type, std::move(parameter)));
}

void Message(const engine::Component* sender, Kind type, std::any parameter) {
    if (!CheckSender(sender, "Message")) return;
    sender->SendMessage(MethodName, MakeParam(type, std::move(parameter)));
}

void Message(const engine::Object* sender, Kind type, std::any parameter) {
    if (!CheckSender(sender, "Message")) return;
    sender->SendMessage(MethodName, MakeParam(type, std::move(parameter)));
}

void BroadcastMessage(const engine::Component* sender, Kind type, std::any parameter) {
    if (!CheckSender(sender, "BroadcastMessage")) return;
    sender->BroadcastMessage(MethodName, MakeParam(type, std::move(parameter)));
}

void Broadcast(const engine::Component* sender, Kind type, std::any parameter) {
    if (!CheckSender(sender, "Broadcast")) return;
    sender->BroadcastMessage(MethodName, MakeParam(type, std::move(parameter)));
}

void Broadcast(const engine::Object* sender, Kind type, std::any parameter) {
    if (!CheckSender(sender, "Broadcast")) return;
    sender->BroadcastMessage(MethodName, MakeParam(type, std::move(parameter)));
}

void SendMessageUpward(const engine::Object* sender, Kind type, std::any parameter) {
    if (!CheckSender(sender, "SendMessageUpward")) return;
    sender->SendMessageUpwards(MethodName, MakeParam(type, std::move(parameter)));
}

}  // namespace Tavrik::Messages
