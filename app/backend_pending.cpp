// Interface members whose work belongs to the library, the queue, the converter runner, the
// conversion history and the application shell. Until those parts are in place each one
// gives its empty answer and changes nothing, so every binding and call of the interface
// already resolves.
#include "app/backend.hpp"

QString Backend::fastSearchNote() const { return {}; }
int Backend::fastSearchCount() const { return 0; }
int Backend::preflightPending() const { return 0; }
int Backend::preflightTotal() const { return 0; }
void Backend::devAddPathsFromFile(const QString& listFile) {}
void Backend::refreshFastSearch() {}
void Backend::setFastSearch(bool on) {}
double Backend::devNowMs() { return 0.0; }
double Backend::devWorkingSetMb() { return 0.0; }
double Backend::devPeakWorkingSetMb() { return 0.0; }
QString Backend::devLibState() { return {}; }
QStringList Backend::devFolders() { return {}; }
QStringList Backend::devHeaders() { return {}; }
QString Backend::devPerfCounters() { return {}; }
double Backend::devOldHeight() { return 0.0; }
