// Whether the program is a developer build, whose start-up steps and timing runs act. The one
// file of the Backend compiled once for each kind of build; a program links one of the two.
#include "app/backend/backend.hpp"
#include "app/backend/runner/runner_controller.hpp"

#ifdef QUORVEL_DEV_TOOLS
bool Backend::devTools() const { return true; }
bool RunnerController::devTools() { return true; }
#else
bool Backend::devTools() const { return false; }
bool RunnerController::devTools() { return false; }
#endif
