/*
 * Turns SIGINT and SIGTERM into an orderly quit: the handler only records the signal, and a polled
 * engine system later logs it and requests the quit.
 */
#include "engine/platform/Signals.h"

#include <csignal>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/platform/Application.h"

namespace engine::QuitSignals {
namespace {

volatile std::sig_atomic_t gReceived = 0;

// Logging or quitting here would not be async-signal-safe; storing a volatile sig_atomic_t is.
void OnSignal(int signal) { gReceived = signal; }

// Turns a received signal into a quit request at the start of a frame, on the main thread.
class SignalPoll : public EngineSystem {
public:
    void PollEvents() override {
        if (gReceived == 0 || forwarded_) return;
        forwarded_ = true;
        Log::Infof("Application: {} received, quitting", gReceived == SIGINT ? "SIGINT" : "SIGTERM");
        Engine::Instance().RequestQuit();
        Application::Quit();
    }
    int Order() const override { return -1000; }

private:
    bool forwarded_ = false;
};

}  // namespace

void Install() {
    static SignalPoll poll;
    static bool installed = false;
    if (installed) return;
    installed = true;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESETHAND restores the default action after the first delivery, so a second SIGINT ends a
    // program that hangs while quitting.
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    Engine::Instance().AddSystem(&poll);
}

int Received() { return gReceived; }

int ExitCode(int otherwise) {
    switch (gReceived) {
        case SIGINT:
            // The shell convention of 128 plus the signal number, 2 for SIGINT.
            return 130;
        case SIGTERM:
            return 0;
        default:
            return otherwise;
    }
}

}  // namespace engine::QuitSignals
