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
QStringList Backend::missingSorvantFlags() const { return {}; }
QString Backend::queueBytesText() const { return {}; }
int Backend::collisionCount() const { return 0; }
int Backend::collisionRowCount() const { return 0; }
int Backend::attentionRowCount() const { return 0; }
bool Backend::hasCopiedSettings() const { return false; }
QString Backend::copiedSettingsText() const { return {}; }
int Backend::attentionCount() const { return 0; }
double Backend::progress() const { return 0.0; }
QString Backend::progressSub() const { return {}; }
bool Backend::copying() const { return false; }
QString Backend::etaText() const { return {}; }
int Backend::unreadCount() const { return 0; }
int Backend::preflightPending() const { return 0; }
int Backend::preflightTotal() const { return 0; }
QString Backend::revealTarget() const { return {}; }
QVariantList Backend::convBuckets() const { return {}; }
QStringList Backend::convTailBuckets() const { return {}; }
int Backend::conversionMatchCount() const { return 0; }
QString Backend::selectedSourceDaw() const { return {}; }
QString Backend::selectedDestDaw() const { return {}; }
QString Backend::selectedReportTitle() const { return {}; }
QString Backend::attachReportTitle() const { return {}; }
QString Backend::selectedReportText() const { return {}; }
QString Backend::selectedOutput() const { return {}; }
QString Backend::selectedReportPath() const { return {}; }
bool Backend::selectedExists() const { return false; }
bool Backend::selectedReportExists() const { return false; }
QString Backend::selectedProblem() const { return {}; }
QString Backend::selectedProblemSent() const { return {}; }
QString Backend::selectedProblemId() const { return {}; }
bool Backend::selectedConverted() const { return false; }
QString Backend::selectedSource() const { return {}; }
bool Backend::selectedSourceExists() const { return false; }
bool Backend::reportBusy() const { return false; }
int Backend::reportDone() const { return 0; }
int Backend::reportTotal() const { return 0; }
QString Backend::contactEmail() const { return {}; }
QString Backend::websiteUrl() const { return {}; }
QStringList Backend::missingFlags() const { return {}; }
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
void Backend::addPaths(const QStringList& paths) {}
void Backend::addFolderToQueue(const QString& groupPath) {}
void Backend::addHeaderToQueue(const QString& header) {}
void Backend::addBucketToQueue(const QString& daw) {}
void Backend::addUrls(const QList<QUrl>& urls) {}
void Backend::removeRow(int i) {}
void Backend::duplicateRow(int i) {}
void Backend::moveRow(int from, int to) {}
void Backend::setChecked(int i, bool on) {}
void Backend::setAllChecked(bool on) {}
void Backend::setRowDestination(int i, const QString& dir) {}
void Backend::clearRowDestination(int i) {}
void Backend::setRowName(int i, const QString& name) {}
void Backend::clearQueue() {}
void Backend::resetAllOverrides() {}
void Backend::openPath(const QString& path) {}
void Backend::setQueueMarked(int row, bool on) {}
void Backend::markQueueRange(int a, int b) {}
void Backend::clearQueueMarks() {}
void Backend::markAllQueue() {}
void Backend::markAllCollisions() {}
void Backend::removeDuplicates() {}
void Backend::beginBulk() {}
void Backend::endBulk() {}
void Backend::removeRowOrMarked(int row) {}
void Backend::removeRowKeyboard(int row) {}
void Backend::restoreRowDefaults(int i) {}
void Backend::beginRowEdit() {}
void Backend::cancelRowEdit() {}
void Backend::endRowEdit() {}
void Backend::setCheckedRowOrMarked(int row, bool on) {}
int Backend::nextCollisionRow(int after) { return 0; }
int Backend::nextAttentionRow(int after) { return 0; }
void Backend::clearAllCustom() {}
int Backend::nextCustomRow(int after) { return 0; }
void Backend::revealRow(int i) {}
void Backend::relocateSelected(const QString& path) {}
void Backend::relocateSelectedReport(const QString& path) {}
bool Backend::allQueued(const QStringList& paths) { return false; }
int Backend::queueFindCount(const QString& text) { return 0; }
int Backend::queueFindNext(const QString& text, int after) { return 0; }
QVariantList Backend::queueFindRuns(const QString& text) { return {}; }
QString Backend::rowReportDir(int row) { return {}; }
QVariantMap Backend::rowDetails(int row) { return {}; }
bool Backend::rowReportOverridden(int row) { return false; }
void Backend::setRowReportDir(int i, const QString& dir) {}
void Backend::clearRowReportDir(int i) {}
void Backend::duplicateRowN(int i, int count, const QString& base, const QString& dest) {}
QVariantList Backend::duplicatePlan(const QVariantList& sources, const QVariantList& names, const QVariantList& dests) { return {}; }
QVariantList Backend::duplicateStage(const QVariantList& originals, int count, const QVariantList& names, const QVariantList& dests) { return {}; }
void Backend::sortQueue(int key, bool descending) {}
void Backend::saveQueue() {}
void Backend::loadQueue() {}
void Backend::rebuildPreflight() {}
void Backend::pasteFromClipboard() {}
void Backend::moveQueueCurrent(int delta, bool extend) {}
void Backend::moveLibraryCurrent(int delta) {}
void Backend::toggleLibraryCurrent() {}
void Backend::toggleCheckedSelection() {}
void Backend::toggleCurrent() {}
void Backend::removeCurrent() {}
void Backend::setCheckedRange(int a, int b, bool on) {}
void Backend::copyCheckedPaths() {}
void Backend::setRowOverride(int row, const QString& key, const QString& value) {}
void Backend::clearRowOverrides(int row) {}
void Backend::clearRowSettingsOrMarked(int row) {}
void Backend::pasteRowSettingsMany(const QVariantList& rows) {}
void Backend::markQueueRangeAdd(int a, int b) {}
bool Backend::anySettingsIn(int row) { return false; }
void Backend::pinRowSuffix(int row, const QString& v) {}
bool Backend::rowSuffixPinned(int row) { return false; }
void Backend::pinRowNoSuffix(int row) {}
bool Backend::rowSuffixNone(int row) { return false; }
QString Backend::rowSuffixText(int row) { return {}; }
void Backend::copyRowSettings(int row) {}
void Backend::pasteRowSettings(int row) {}
QString Backend::devPlanArgs(int row) { return {}; }
QString Backend::bucketOverride(const QString& daw, const QString& key) { return {}; }
void Backend::setBucketOverride(const QString& daw, const QString& key, const QString& value) {}
int Backend::bucketOverrideCount(const QString& daw) { return 0; }
bool Backend::bucketHasSettings(const QString& daw) { return false; }
QString Backend::bucketFolder(const QString& daw) { return {}; }
void Backend::setBucketFolder(const QString& daw, const QString& dir) {}
QString Backend::bucketReportFolder(const QString& daw) { return {}; }
void Backend::setBucketReportFolder(const QString& daw, const QString& dir) {}
QString Backend::bucketStripDestWord(const QString& daw) { return {}; }
QString Backend::bucketDestination(const QString& daw) { return {}; }
bool Backend::bucketSuffixPinned(const QString& daw) { return false; }
bool Backend::bucketSuffixNone(const QString& daw) { return false; }
QString Backend::bucketSuffixText(const QString& daw) { return {}; }
void Backend::pinBucketSuffix(const QString& daw, const QString& v) {}
void Backend::pinBucketNoSuffix(const QString& daw) {}
void Backend::restoreBucketDefaults(const QString& daw) {}
void Backend::copyBucketSettings(const QString& daw) {}
void Backend::pasteBucketSettings(const QString& daw) {}
void Backend::saveBucketPreset(const QString& name, const QString& daw) {}
void Backend::applyBucketPreset(const QString& name, const QString& daw) {}
void Backend::clearBucketPreset(const QString& daw) {}
QString Backend::activeBucketPresetPreferring(const QString& daw, const QString& prefer) { return {}; }
QString Backend::rowFollowValue(int row, const QString& key) { return {}; }
bool Backend::rowFollowsBucket(int row, const QString& key) { return false; }
bool Backend::rowBucketFolderSet(int row) { return false; }
bool Backend::rowBucketReportSet(int row) { return false; }
QString Backend::rowBucketReportDir(int row) { return {}; }
QString Backend::rowOverride(int row, const QString& key) { return {}; }
QString Backend::overridesText(int row) { return {}; }
QStringList Backend::queueBuckets() { return {}; }
QVariantMap Backend::bucket(const QString& id) { return {}; }
void Backend::setBucketOn(const QString& id, bool on) {}
void Backend::setBucketFolded(const QString& id, bool folded) {}
void Backend::beginBucketDrag() {}
void Backend::endBucketDrag() {}
void Backend::openBucketOf(int row) {}
void Backend::setAllBucketsFolded(bool folded) {}
void Backend::removeBucket(const QString& id) {}
void Backend::moveBucket(const QString& id, int to) {}
void Backend::setQueueRoom(int rows) {}
QVariantList Backend::queueShownRuns(const QString& filter) { return {}; }
int Backend::queueListIndexOf(int row) { return 0; }
int Backend::queueSlotOf(int row) { return 0; }
int Backend::queueRowAtSlot(int slot) { return 0; }
QVariantList Backend::queueLineSpans() { return {}; }
void Backend::setBucketDest(const QString& id, const QString& dest, bool on) {}
void Backend::setRowDest(int row, const QString& dest, bool on) {}
void Backend::clearRowDests(int row) {}
QStringList Backend::rowDests(int row) { return {}; }
bool Backend::destConverts(const QString& from, const QString& to) { return false; }
QString Backend::rowStripDestWord(int row) { return {}; }
QString Backend::rowDestination(int row) { return {}; }
bool Backend::rowDestOverridden(int row) { return false; }
int Backend::rowOverrideCount(int row) { return 0; }
void Backend::confirmBigAdd() {}
void Backend::cancelBigAdd() {}
void Backend::convert() {}
void Backend::cancel() {}
void Backend::previewReport(int row) {}
void Backend::saveReports(const QString& folder) {}
void Backend::setQueueView(int first, int last) {}
QString Backend::devRowState(int i) { return {}; }
void Backend::checkQueueAgain() {}
int Backend::reportableCount() { return 0; }
std::string Backend::standInFor(const std::string& from, const std::string& to) { return {}; }
void Backend::startNext() {}
void Backend::onProcFinished(int exitCode, QProcess::ExitStatus status) {}
void Backend::onCopyDone(bool ok, const QString& error, int bytesWritten) {}
void Backend::onProcTimeout() {}
void Backend::convertAfterLargeCopyAsk(bool dontAskAgain) {}
void Backend::devLargeCopy(const QString& spec, bool cannotFit) {}
QString Backend::bucketCopyText(const QString& daw) { return {}; }
void Backend::togglePause() {}
void Backend::revealPath(const QString& path) {}
bool Backend::conversionMarked(int i) { return false; }
void Backend::markAllRead() {}
bool Backend::saveReportText(const QString& file, const QString& text) { return false; }
QString Backend::saveReportAs(const QString& title, const QString& text) { return {}; }
QString Backend::deletePlan() { return {}; }
int Backend::deleteLastCopyCount() { return 0; }
QString Backend::firstLastCopyFolder() { return {}; }
QString Backend::deleteSharedNote() { return {}; }
void Backend::deleteMarkedConversions() {}
void Backend::saveConversions() {}
void Backend::loadConversions() {}
QVariantList Backend::convSiblings() { return {}; }
void Backend::setConvBucketFolded(const QString& daw, bool folded) {}
void Backend::setAllConvBucketsFolded(bool folded) {}
QString Backend::dawFileFilter(const QString& id) { return {}; }
QString Backend::defaultDestDaw() { return {}; }
void Backend::loadConvFolds() {}
void Backend::storeConvFolds() {}
void Backend::applyConvFolds(const QSet<QString>& f) {}
void Backend::markSelectedRead() {}
QString Backend::bugReportText(const QString& description, bool includeDetails, bool feedback, bool attachConversion) { return {}; }
QString Backend::writeReportFile(const QString& description, bool includeDetails, bool feedback, bool attachConversion) { return {}; }
void Backend::openMail(const QString& subject, const QString& body) {}
void Backend::chooseRunRecordFolder(const QUrl& folder) {}
void Backend::revealLastRunRecord() {}
QString Backend::lastRunRecordFolder() { return {}; }
QStringList Backend::runProblemIds() { return {}; }
QVariantList Backend::problemInfo(const QStringList& ids) { return {}; }
QString Backend::problemReportText(const QStringList& ids, const QString& comment, bool includeSession) { return {}; }
QString Backend::sendProblemReport(const QStringList& ids, const QString& comment, bool includeSession) { return {}; }
void Backend::sendProblemReportOnline(const QStringList& ids, const QString& comment, bool includeSession, const QString& replyTo) {}
void Backend::sendMessageOnline(const QString& description, bool includeDetails, bool feedback, bool attachConversion, const QString& replyTo) {}
void Backend::rebuildLibraryView() {}
void Backend::applyMode() {}
void Backend::loadBucketFolds() {}
void Backend::storeBucketFolds() {}
void Backend::checkDestinations() {}
void Backend::schedulePreflight(int row) {}
