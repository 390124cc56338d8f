// Interface members whose work belongs to the library, the queue, the converter runner, the
// conversion history and the application shell. Until those parts are in place each one
// gives its empty answer and changes nothing, so every binding and call of the interface
// already resolves.
#include "app/backend/backend.hpp"

int Backend::preflightPending() const { return 0; }
int Backend::preflightTotal() const { return 0; }
