// Interface members whose work belongs to the library, the queue, the converter runner, the
// conversion history and the application shell. Until those parts are in place each one
// gives its empty answer and changes nothing, so every binding and call of the interface
// already resolves.
#include "app/backend.hpp"

QString Backend::fastSearchNote() const { return {}; }
int Backend::fastSearchCount() const { return 0; }
bool Backend::finding() const { return false; }
bool Backend::findDone() const { return false; }
QString Backend::findStatus() const { return {}; }
int Backend::findFiles() const { return 0; }
QVariantList Backend::findResults() const { return {}; }
int Backend::libraryCount() const { return 0; }
int Backend::hiddenCount() const { return 0; }
int Backend::backupCount() const { return 0; }
bool Backend::scanning() const { return false; }
bool Backend::scanned() const { return false; }
int Backend::ownOutputCount() const { return 0; }
QString Backend::filter() const { return {}; }
int Backend::folderRev() const { return 0; }
bool Backend::allExpanded() const { return false; }
bool Backend::anyOpen() const { return false; }
bool Backend::allOpen() const { return false; }
int Backend::preflightPending() const { return 0; }
int Backend::preflightTotal() const { return 0; }
void Backend::setFilter(const QString& v) {}
void Backend::setAllExpanded(bool v) {}
void Backend::scanLibrary() {}
void Backend::scanLibraryAsync() {}
void Backend::rescanLibraryFresh() {}
void Backend::cancelScan() {}
void Backend::devAddPathsFromFile(const QString& listFile) {}
void Backend::clearLibrary() {}
bool Backend::addPlace(const QString& path) { return false; }
QVariantList Backend::libraryDrives(int rev) { return {}; }
void Backend::setDriveOn(const QString& root, bool on) {}
QVariantList Backend::libraryDawList(int rev) { return {}; }
void Backend::setDawShown(const QString& daw, bool shown) {}
int Backend::addPlaces(const QStringList& paths) { return 0; }
void Backend::startFind() {}
void Backend::refreshFastSearch() {}
void Backend::setFastSearch(bool on) {}
void Backend::stopFind() {}
void Backend::clearFind() {}
void Backend::removePlace(const QString& path) {}
void Backend::setPlaceOn(const QString& path, bool on) {}
bool Backend::placeIsOn(const QString& path) { return false; }
int Backend::placeCount(const QString& path) { return 0; }
void Backend::chooseLibraryFolder(const QUrl& folder) {}
void Backend::hideSession(int libraryIndex) {}
void Backend::hideFolderPath(const QString& path) {}
void Backend::unhideSession(int libraryIndex) {}
void Backend::unhideAll() {}
bool Backend::isCollapsed(const QString& folder) { return false; }
void Backend::toggleFolder(const QString& folder) {}
QString Backend::folderHeader(const QString& folder) { return {}; }
QString Backend::folderLabel(const QString& folder) { return {}; }
QStringList Backend::headerLinesAt(const QString& folder, int rev) { return {}; }
bool Backend::headerShown(const QString& header, int rev) { return false; }
QString Backend::driveTitle(const QString& header) { return {}; }
int Backend::headerIndent(const QString& header) { return 0; }
int Backend::folderIndent(const QString& folder) { return 0; }
QString Backend::headerTrail(const QString& header) { return {}; }
bool Backend::folderShown(const QString& folder, int rev) { return false; }
bool Backend::isHeaderCollapsed(const QString& header) { return false; }
int Backend::sessionsUnderHeader(const QString& header, int rev) { return 0; }
void Backend::toggleHeader(const QString& header) {}
int Backend::sessionsInFolder(const QString& folder, int rev) { return 0; }
QString Backend::folderPath(const QString& folder) { return {}; }
void Backend::setLibraryMetrics(int oneLine, int twoLine, int section, int header) {}
double Backend::libraryExactHeight() { return 0.0; }
double Backend::libraryRowTop(int row) { return 0.0; }
int Backend::libraryRowAt(double y) { return 0; }
QStringList Backend::libraryBuckets(int rev) { return {}; }
int Backend::bucketCount(const QString& daw, int rev) { return 0; }
bool Backend::bucketOpen(const QString& daw, int rev) { return false; }
bool Backend::bucketLeads(const QString& daw, int rev) { return false; }
void Backend::toggleBucket(const QString& daw) {}
QString Backend::sectionKeyFor(const QString& daw, const QString& path) { return {}; }
QString Backend::sectionDaw(const QString& key) { return {}; }
QString Backend::sectionFolder(const QString& key) { return {}; }
bool Backend::bucketStartsAt(const QString& key, int rev) { return false; }
int Backend::sessionsUnderHeaderIn(const QString& daw, const QString& header, int rev) { return 0; }
void Backend::setLibraryBucketMetrics(int header, int gap) {}
bool Backend::libraryQueueable(const QString& path) { return false; }
bool Backend::bucketQueueable(const QString& daw) { return false; }
double Backend::devNowMs() { return 0.0; }
double Backend::devWorkingSetMb() { return 0.0; }
double Backend::devPeakWorkingSetMb() { return 0.0; }
QString Backend::devLibState() { return {}; }
QStringList Backend::devFolders() { return {}; }
QStringList Backend::devHeaders() { return {}; }
QString Backend::devPerfCounters() { return {}; }
double Backend::devOldHeight() { return 0.0; }
void Backend::addToQueue(int libraryIndex) {}
void Backend::toggleInQueue(int libraryIndex) {}
void Backend::revealInQueue(int libraryIndex) {}
void Backend::queueAllVisible() {}
void Backend::addFolderToQueue(const QString& groupPath) {}
void Backend::addHeaderToQueue(const QString& header) {}
void Backend::addBucketToQueue(const QString& daw) {}
void Backend::moveLibraryCurrent(int delta) {}
void Backend::rebuildLibraryView() {}
void Backend::applyMode() {}
