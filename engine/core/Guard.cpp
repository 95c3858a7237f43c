/*
 * Turns the exception being handled, whatever its type, into one log line, and builds the text
 * that names a failed component callback.
 */
#include "engine/core/Guard.h"

#include <exception>

#include "engine/core/Log.h"
#include "engine/core/Object.h"

namespace engine {

void LogCaughtException(std::string_view context) {
    try {
        // Rethrowing recovers the exception's type; with none being handled, this would call
        // std::terminate.
        throw;
    } catch (const std::exception& e) {
        Log::Exception(e, context);
    } catch (...) {
        constexpr std::string_view kUnknown = "an exception that is not a std::exception";
        if (context.empty()) Log::Write(LogType::Exception, kUnknown);
        else Log::Write(LogType::Exception, fmt::format("{}: {}", context, kUnknown));
    }
}

std::string CallbackContext(const Component& c, const char* callback) {
    const TypeInfo* type = c.Type();
    const Object* o = c.gameObject();
    return fmt::format("{} of {} on \"{}\"", callback, type ? type->name : "?", o ? o->name() : "?");
}

}  // namespace engine
