import QtQuick

// The developer timing run over the library's heavy operations: each one is run, timed to its
// handler's end and to the next frame, watched for how long the event loop was held, and
// logged as one "LIBPERF" line 900 ms later; after the last the application quits.
Item {
    id: perf
    property Item rail: null
    property ListView list: null
    property Item filterField: null
    property bool quitAtEnd: true
    property bool going: false
    property var ops: []
    property int at: 0
    property double t0: 0
    property double last: 0
    property double longest: 0
    property double frameAt: -1
    property double tHandler: 0
    property string detail: ""
    property int scrollLeft: 0
    property double scrollStart: 0
    property double stepAt: 0
    property double worstStep: 0
    signal finished()

    function fixed(v, d) { return Number(v).toFixed(d) }
    function log() { console.log(Array.prototype.slice.call(arguments).join(" ")) }

    function start() {
        if (going) return
        going = true
        const folders = backend.library.devFolders()
        const buckets = backend.library.libraryBuckets(0)
        let bigHeader = "", most = -1
        for (const h of backend.library.devHeaders()) {
            const n = backend.library.sessionsUnderHeader(h, 0)
            if (n > most) { most = n; bigHeader = h }
        }
        const middle = folders.length > 0 ? folders[Math.floor(folders.length / 2)] : ""
        const big = buckets.length > 0 ? buckets[0] : "", small = buckets.length > 1 ? buckets[1] : big
        const toggleFolder = function () { backend.library.toggleFolder(middle) }
        const filter = function (t) { return function () { perf.filterField.text = t } }
        let list = [["All view", function () { backend.library.groupByFolder = false }],
                    ["Folders view", function () { backend.library.groupByFolder = true }]]
        if (buckets.length >= 2)
            list = list.concat([["unfold big bucket", function () { backend.library.toggleBucket(big) }],
                                ["fold big bucket", function () { backend.library.toggleBucket(big) }],
                                ["unfold big bucket again", function () { backend.library.toggleBucket(big) }],
                                ["unfold small bucket", function () { backend.library.toggleBucket(small) }],
                                ["fold small bucket", function () { backend.library.toggleBucket(small) }]])
        list = list.concat([
            ["open one folder", toggleFolder], ["fold that folder", toggleFolder],
            ["close the biggest parent header", function () { backend.library.toggleHeader(bigHeader) }],
            ["open that parent header", function () { backend.library.toggleHeader(bigHeader) }],
            ["Expand all", function () { backend.library.allExpanded = true }],
            ["scroll 2000 rows (100 steps)", function () { perf.startScroll() }],
            ["fold one folder (all open)", toggleFolder],
            ["Collapse all", function () { backend.library.allExpanded = false }],
            ["filter: type m", filter("m")], ["filter: type a", filter("ma")], ["filter: type n", filter("man")],
            ["filter: clear", filter("")],
            ["Expand all (2)", function () { backend.library.allExpanded = true }],
            ["filter: type m (all open)", filter("m")], ["filter: clear (all open)", filter("")],
            ["All view (all open)", function () { backend.library.groupByFolder = false }],
            ["Folders view (all open)", function () { backend.library.groupByFolder = true }],
            ["Collapse all (2)", function () { backend.library.allExpanded = false }],
            ["rescan", function () { backend.library.scanLibrary() }]])
        ops = list
        at = 0
        log("LIBPERF start |", backend.library.devLibState(), "| working set", fixed(backend.library.devWorkingSetMb(), 0),
            "MB | folders", folders.length, "| big header", bigHeader)
        runOne()
    }
    function runOne() {
        backend.library.devPerfCounters()
        frameAt = -1
        longest = 0
        t0 = backend.library.devNowMs()
        last = t0
        gap.start()
        ops[at][1]()
        tHandler = backend.library.devNowMs() - t0
        settle.restart()
    }
    function startScroll() {
        scrollLeft = 100
        worstStep = 0
        list.positionViewAtBeginning()
        scrollStart = backend.library.devNowMs()
        stepper.start()
    }
    function stepDone(now) {
        worstStep = Math.max(worstStep, now - stepAt)
        if (--scrollLeft > 0) stepper.start()
        else detail = "scroll total " + fixed(now - scrollStart, 0) + " ms, worst step " + fixed(worstStep, 1) + " ms"
    }
    function counts() {
        let rows = 0, sections = 0
        const kids = list.contentItem.children
        for (let i = 0; i < kids.length; ++i) {
            if (kids[i].rowIndex === undefined) continue
            ++rows
            if (kids[i].secItem && kids[i].secItem.bucketFirst !== undefined) ++sections
        }
        return rows + " rows, " + sections + " sections"
    }
    function writeLine() {
        gap.stop()
        const exact = backend.library.libraryExactHeight(), old = backend.library.devOldHeight()
        let line = "LIBPERF " + ops[at][0] + " | handler " + fixed(tHandler, 1) + " ms | to first frame "
            + (frameAt < 0 ? "none" : fixed(frameAt - t0, 1)) + " ms | longest the window did not answer "
            + fixed(longest, 1) + " ms | " + counts() + " | " + backend.library.devPerfCounters() + " | working set "
            + fixed(backend.library.devWorkingSetMb(), 0) + " MB"
        if (detail !== "") line += " | " + detail
        line += " | height " + (Math.abs(exact - old) < 0.01 ? "same as the old rule's " + fixed(exact, 0)
                                                            : "DIFFERS " + exact + " vs old " + old)
        line += " | " + backend.library.devLibState().replace(/ modelRows=\d*/, "")
        console.log(line)
        detail = ""
    }

    Timer {
        id: gap
        interval: 5
        repeat: true
        onTriggered: {
            const now = backend.library.devNowMs()
            perf.longest = Math.max(perf.longest, now - perf.last)
            perf.last = now
        }
    }
    Timer {
        id: stepper
        interval: 1
        onTriggered: {
            perf.stepAt = backend.library.devNowMs()
            const end = Math.max(0, perf.list.contentHeight - perf.list.height)
            const from = perf.list.contentY
            perf.list.contentY = Math.min(end, from + 480)
            // At the end nothing moves and no frame comes: the step is over at once.
            if (perf.list.contentY === from) perf.stepDone(perf.stepAt)
        }
    }
    Timer {
        id: settle
        interval: 900
        onTriggered: {
            if (perf.scrollLeft > 0) { restart(); return }
            perf.writeLine()
            if (++perf.at < perf.ops.length) { perf.runOne(); return }
            perf.log("LIBPERF end |", backend.library.devLibState(), "| working set", perf.fixed(backend.library.devWorkingSetMb(), 0),
                     "MB, peak", perf.fixed(backend.library.devPeakWorkingSetMb(), 0), "MB")
            perf.going = false
            perf.finished()
            if (perf.quitAtEnd) Qt.quit()
        }
    }
    Connections {
        target: perf.going && perf.rail ? perf.rail.Window.window : null
        function onFrameSwapped() {
            const now = backend.library.devNowMs()
            if (perf.frameAt < 0) perf.frameAt = now
            if (perf.scrollLeft > 0 && !stepper.running) perf.stepDone(now)
        }
    }
}
