import QtQuick

// A stand-in for the backend in the interface tables: plain properties the tables set, the
// wording of a queue of Pro Tools sessions, and every action written down in `calls`.
QtObject {
    id: recording
    property var calls: []
    function record(what) { calls = calls.concat([what]) }
    function clearCalls() { calls = [] }

    // The stand-in of the shell's object, the context property `shell`.
    property QtObject shell: QtObject {}

    signal pointerPressed(real x, real y, int button, int modifiers)
    signal pressedOffTheApp()

    // The runner's part, reached as backend.runner.
    property QtObject runner: QtObject {
        signal convertChanged()
        signal conversionsFinished()
        property bool converting: false
        property bool cancelling: false
        property bool paused: false
        property bool copying: false
        property real copyProgress: 0
        property real progress: 0
        property string progressText: ""
        property string progressSub: ""
        property string etaText: ""
        property bool queueLocked: converting && !paused
        property int made: 0
        function convert() { recording.record("convert") }
        function cancel() { recording.record("cancel") }
        function togglePause() { recording.record("togglePause") }
        function lastRunMade() { return made }
        function previewReport(i) { recording.record("previewReport:" + i) }
        function checkQueueAgain() { recording.record("checkQueueAgain") }
    }
    property QtObject settings: QtObject {
        signal settingsChanged()
        property bool destinationUnset: false
        property int destMode: 1
        property string destPath: ""
        property string destSource: ""
        property int flaggedCount: 0
        property string flaggedText: ""
        property bool copyMedia: true
        property bool firstBoot: false
        property bool tourSeen: false
        property bool uiDark: true
        property bool dragScrolling: false
        function destFolderKnown(rev) { return true }
        function destPathFull() { return "" }
        function resetFlagged() { recording.record("resetFlagged") }
    }
    // The queue's part, reached as backend.queue.
    property QtObject queue: QtObject {
        signal queueChanged()
        signal copiesShown(int first)
        signal rowNudged(int i)
        signal renameRequested(int i)
        property int preflightPending: 0
        property int preflightTotal: 0
        property int queueCount: 0
        property int checkedCount: 0
        property int collisionCount: 0
        property int collisionRowCount: 0
        property int attentionRowCount: 0
        property int queueMarkedCount: 0
        property int queueCurrent: -1
        property bool queueAnythingOn: checkedCount > 0
        property bool queueAnythingOff: checkedCount < queueCount
        property bool anyBucketFolded: false
        property bool anyBucketOpen: true
        property int bucketRev: 0
        property string destDisplay: "Each project gets its own folder beside its original."
        property string queueBytesText: ""
        property var queueModel: ListModel {}
        function destConverts(from, to) { return true }
        function fileNameFor(t) { return String(t).trim().replace(/[\/:*?"<>|\\]/g, "-") }
        function rowBaseName(i) { return "Song" }
        function setCheckedRowOrMarked(i, on) { recording.record("setCheckedRowOrMarked:" + i + ":" + on) }
        function setRowName(i, n) { recording.record("setRowName:" + i + ":" + n) }
        function setQueueMarked(i, on) { recording.record("setQueueMarked:" + i + ":" + on) }
        function removeRowOrMarked(i) { recording.record("removeRowOrMarked:" + i) }
        function clearRowDestination(i) { recording.record("clearRowDestination:" + i) }
        function allQueued(paths) { recording.record("allQueued:" + paths.length); return false }
        function addUrls(urls) { recording.record("addUrls:" + urls.length + ":" + urls.join(" ")) }
        function addPaths(paths) { recording.record("addPaths:" + paths.length) }
        function addBucketToQueue(d) { recording.record("addBucketToQueue:" + d) }
        function addHeaderToQueue(h) { recording.record("addHeaderToQueue:" + h) }
        function addFolderToQueue(f) { recording.record("addFolderToQueue:" + f) }
        function queueSlotOf(r) { return r + 1 }
        function setQueueFilterText(t) { recording.record("setQueueFilterText:" + t) }
        function nextCollisionRow(after) { return -1 }
        function nextAttentionRow(after) { return -1 }
        function clearQueueMarks() { recording.record("clearQueueMarks") }
        function moveQueueCurrent(d, extend) {}
        function selectionCountFor(i) { return 1 }
        function setAllChecked(on) { recording.record("setAllChecked:" + on) }
        function removeDuplicates() { recording.record("removeDuplicates") }
        function clearQueue() { recording.record("clearQueue") }
        property bool hasCopiedSettings: false
        property string copiedSettingsText: ""
        function anySettingsIn(row) { return false }
        function setRowDest(row, id, on) { recording.record("setRowDest:" + row + ":" + id + ":" + on) }
        function clearRowDests(row) { recording.record("clearRowDests:" + row) }
        function copyRowSettings(row) { recording.record("copyRowSettings:" + row) }
        function pasteRowSettings(row) { recording.record("pasteRowSettings:" + row) }
        function clearRowSettingsOrMarked(row) { recording.record("clearRowSettingsOrMarked:" + row) }
        property int customRowCount: 0
        signal bucketFoldsChanged()
        function queueBuckets() { return queueCount > 0 ? ["protools"] : [] }
        function bucket(id) {
            return { first: queueCount > 0 ? 0 : -1, last: queueCount - 1, index: 0, of: 1, count: queueCount,
                     noun: recording.dawNoun(id, queueCount), on: true, folded: false, ready: 0, look: 0, duplicates: 0, failed: 0,
                     checking: 0, dests: ["reaper"], rule: "Beside source", rulePath: "", custom: false }
        }
        function bucketFolded(id) { return false }
        function bucketFolder(id) { return "" }
        function bucketOverrideCount(id) { return 0 }
        function queueRowAtSlot(s) { return Math.max(0, Math.min(queueCount - 1, s - 1)) }
        function queueShownRuns(w) { return queueCount > 0 ? [0, queueCount] : [] }
        function queueLineSpans() { return queueCount > 0 ? ["protools", 1, queueCount] : [] }
        function queueListIndexOf(r) { return r }
        function queueFindCount(t) { return 0 }
        function rowDaw(r) { return "protools" }
        function rowsStaged(a, b) { return false }
        function setQueueRoom(n) {}
        function clearFoldKeep() {}
    }
    // The library's part, reached as backend.library.
    property QtObject library: QtObject {
        property string libraryRoot: ""
    }
    property int dawRev: 0
    property QtObject history: QtObject {
        property bool reportBusy: false
        property int reportDone: 0
        property int reportTotal: 0
    }
    property string devStartOpen: ""

    function queueNoun(n, rev) { return n === 1 ? "session" : "sessions" }
    function outNoun(n, rev) { return n === 1 ? "project" : "projects" }
    function rowOutNoun(row, n) { return n === 1 ? "project" : "projects" }
    function pathNoun(path, n) { return n === 1 ? "session" : "sessions" }
    function destHeading(rev) { return "Save to" }
    function destChipLabel(i, rev) { return ["Default folder", "Beside source", "Custom path\u2026"][i] || "" }
    function copyLabel(rev) { return "Copy media into project" }
    function refreshTip(rev) { return "Checks every queued session again." }
    function fileUrl(p) { return p === "" ? "" : "file://" + p }
    function localPath(u) { return String(u).replace(/^file:\/\//, "") }
    function dawName(id) { return id === "protools" ? "Pro Tools" : id === "reaper" ? "REAPER" : id === "studioone" ? "Studio One" : id }
    function dawExts(id) { return id === "protools" ? ".zud .ptf .pts" : id === "reaper" ? ".rpp .rpp-bak" : "" }
    function dawColor(id) { return id === "protools" ? "#7b5cd6" : id === "reaper" ? "#3fa37f" : "#9494a0" }
    function extOfPath(p) { const s = String(p), i = s.lastIndexOf("."); return i > s.lastIndexOf("/") ? s.substring(i).toLowerCase() : "" }
    function chooseFilesTitle() { return "Choose sessions" }
    function sourceNameFilters() { return ["Pro Tools sessions (*.zud)"] }
    function chooseFolderTitle() { return "Choose a folder" }
    function dropLine() { return "Drop sessions here" }
    function windowNote(t) {}
    property var choices: ["reaper"]
    function destinationsFor(id) { return choices }
    function revealPath(p) { record("revealPath:" + p) }
    // What the queue list and its bucket headers ask as they are made.
    property bool devTools: false
    signal pointerReleased()
    function capital(s) { return s.length ? s[0].toUpperCase() + s.substring(1) : s }
    function dawNoun(id, n) { return id === "protools" ? (n === 1 ? "session" : "sessions") : (n === 1 ? "project" : "projects") }
    function bucketCopyText(id) { return "" }
    function setQueueView(a, b) {}
}
