#pragma once
// SIGINT and SIGTERM end the program the way closing its window does: the next frame asks the
// frame loop to stop (Engine::RequestQuit and Application::Quit), so the quit notice runs and
// everything is saved and closed on the normal way out. A second signal of the same kind ends
// the process at once (for a program that no longer reaches its next frame).

namespace engine::QuitSignals {

// Installs the handlers and the frame loop's check. Call after Engine::Init; once is enough.
void Install();
// The signal that asked to quit (SIGINT or SIGTERM), or 0.
int Received();
// The exit code the signal asks for: 130 after SIGINT (as a shell reports an interrupted
// program), 0 after SIGTERM (a requested, orderly end); none received: `otherwise`.
int ExitCode(int otherwise);

}  // namespace engine::QuitSignals
