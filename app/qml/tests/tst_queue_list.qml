import QtQuick
import QtTest
import Harlune

// The queue list over the real backend: copies of the bundled Pro Tools session and REAPER
// project in two buckets, filtered and folded, selected by pointer, walked and asked about.
Item {
    id: root
    width: 1500
    height: 1300

    QueuePane { id: pane; width: root.width; height: root.height; keyPane: 2 }
    Component { id: headerMaker; QueueBucket { section: "protools" } }
    QueueAllDialog { id: bigAsk; onConfirmed: backend.queue.confirmBigAdd(); onClosed: backend.queue.cancelBigAdd() }

    TestCase {
        id: tc
        name: "QueueList"
        when: windowShown

        readonly property var list: pane.list

        function find(item, name) {
            if (item.objectName === name) return item
            for (let i = 0; i < item.children.length; ++i) {
                const hit = find(item.children[i], name)
                if (hit) return hit
            }
            return null
        }
        // The built row delegates and headers of the list's content.
        function builtRows() {
            const out = []
            const kids = list.contentItem.children
            for (let i = 0; i < kids.length; ++i) {
                const c = kids[i]
                if (c.rowIndex !== undefined && c.keepDaw !== undefined && !c.isLine && c.rowIndex >= 0) out.push(c)
            }
            return out
        }
        function headers() {
            const out = {}
            const kids = list.contentItem.children
            for (let i = 0; i < kids.length; ++i)
                if (kids[i].isBucket && kids[i].visible && !kids[i].gone) out[kids[i].daw] = kids[i]
            return out
        }
        function rowAt(idx) {
            for (const r of builtRows()) if (r.rowIndex === idx) return r
            return null
        }
        function setWords(text) {
            const field = find(pane, "findField")
            field.text = text
        }
        function fill(pt, rpp) {
            backend.queue.clearQueue()
            tryCompare(backend.queue, "queueCount", 0, 30000)
            const paths = fixtures.copies("protools/RegionTest.zud", pt, "Drums").concat(
                              fixtures.copies("reaper/empty.RPP", rpp, "Mix"))
            backend.queue.addPaths(paths)
            tryCompare(backend.queue, "queueCount", pt + rpp, 30000)
            list.forceLayout()
            wait(50)
        }
        function initTestCase() { fixtures.offerReaper(true) }
        function init() {
            fixtures.setConverting(false)
            setWords("")
            backend.queue.setAllBucketsFolded(false)
            backend.queue.clearQueueMarks()
            backend.queue.queueCurrent = -1
            fill(4, 16)
        }
        function cleanupTestCase() {
            fixtures.setConverting(false)
            setWords("")
            backend.queue.clearQueue()
            fixtures.offerReaper(false)
        }

        // Filter words and folds: what the list shows, what it built, and the headers' counts.
        function test_filter_and_folds_data() {
            return [
                { tag: "everything", words: "", fold: "", shown: 20, rows: [0, 19], pt: "4 sessions", rpp: "16 projects" },
                { tag: "Pro Tools folded", words: "", fold: "protools", shown: 17, rows: [4, 19], pt: "4 sessions", rpp: "16 projects" },
                { tag: "REAPER folded", words: "", fold: "reaper", shown: 5, rows: [0, 3], pt: "4 sessions", rpp: "16 projects" },
                { tag: "a word", words: "mix", fold: "", shown: 16, rows: [4, 19], pt: "", rpp: "16 projects" },
                { tag: "a word over a fold", words: "mix", fold: "reaper", shown: 16, rows: [4, 19], pt: "", rpp: "16 projects" },
                { tag: "one row", words: "  Drums 0002 ", fold: "", shown: 1, rows: [1, 1], pt: "4 sessions", rpp: "" },
                { tag: "nothing", words: "zzz", fold: "", shown: 0, rows: [], pt: "", rpp: "" }
            ]
        }
        function test_filter_and_folds(data) {
            if (data.fold !== "") backend.queue.setBucketFolded(data.fold, true)
            setWords(data.words)
            tryCompare(list, "count", data.shown, 30000)
            const shown = function () { return builtRows().filter(function (r) { return r.visible && r.height > 0 }) }
            // The rows of the group go, and those still arriving when it changed come to rest,
            // not held faded half way.
            tryVerify(function () {
                return shown().every(function (r) {
                    return r.rowIndex >= data.rows[0] && r.rowIndex <= data.rows[1] && r.opacity === 1 && r.x === 0
                })
            }, 30000)
            const built = shown()
            verify(built.length > 0 || data.shown === 0)
            for (const r of built) {
                verify(r.rowIndex >= data.rows[0] && r.rowIndex <= data.rows[1], "built row " + r.rowIndex)
                compare(r.opacity, 1, "row " + r.rowIndex)
                compare(r.x, 0, "row " + r.rowIndex)
            }
            // A folded bucket keeps one row of no height; nothing else of it is built.
            if (data.fold !== "" && data.words === "") {
                const folded = builtRows().filter(function (r) { return r.rowDaw === data.fold })
                verify(folded.length <= 1)
                for (const r of folded) compare(r.height, 0)
            }
            const h = headers()
            if (data.pt !== "") compare(find(h["protools"], "bucketCount").text, data.pt)
            if (data.rpp !== "") compare(find(h["reaper"], "bucketCount").text, data.rpp)
            const none = find(pane, "noMatchLine")
            compare(none.visible, data.shown === 0)
            if (data.shown === 0) compare(none.text, "No project files match the filter.")
            compare(Theme.queueFilter, data.words.trim().toLowerCase())
        }

        // The header's words from its bucket's record: counts with commas, the summary's parts
        // only above 0, the cross's and the gear's tips.
        function test_header_words_data() {
            return [
                { tag: "many", rec: { count: 1234, noun: "sessions", ready: 1200, look: 1, duplicates: 2, failed: 31, checking: 0 },
                  count: "1,234 sessions", summary: "1200 ready \u00b7 1 needs a look \u00b7 2 duplicates \u00b7 31 failed",
                  cross: "Remove 1234 sessions from the queue (they stay in the library)" },
                { tag: "one", rec: { count: 1, noun: "session", ready: 0, look: 0, duplicates: 0, failed: 0, checking: 1 },
                  count: "1 session", summary: "1 checking", cross: "Remove 1 session from the queue (they stay in the library)" },
                { tag: "quiet", rec: { count: 3, noun: "sessions", ready: 0, look: 3, duplicates: 1, failed: 0, checking: 0 },
                  count: "3 sessions", summary: "3 need a look \u00b7 1 duplicate",
                  cross: "Remove 3 sessions from the queue (they stay in the library)" },
                { tag: "nothing", rec: { count: 2, noun: "sessions", ready: 0, look: 0, duplicates: 0, failed: 0, checking: 0 },
                  count: "2 sessions", summary: "", cross: "Remove 2 sessions from the queue (they stay in the library)" }
            ]
        }
        function test_header_words(data) {
            const h = createTemporaryObject(headerMaker, root)
            const rec = Object.assign({ first: 0, last: data.rec.count - 1, index: 0, of: 2, on: true, folded: false,
                                        dests: ["reaper"], rule: "Beside source", rulePath: "", custom: false }, data.rec)
            h.infoNow = rec
            compare(find(h, "bucketCount").text, data.count)
            compare(h.plainSummary(), data.summary)
            compare(h.crossTip, data.cross)
            compare(h.gearTip, "Settings for these sessions")
        }
        function test_header_gear_counts_own_settings() {
            backend.queue.setBucketFolder("protools", "/tmp")
            backend.queue.setBucketOverride("protools", "fades.plain", "1")
            backend.queue.setBucketOverride("protools", "output.suffix", "_b")
            const h = headers()["protools"]
            tryCompare(h, "gearTip", "Custom settings for these sessions (3 set)", 30000)
            backend.queue.restoreBucketDefaults("protools")
            tryCompare(h, "gearTip", "Settings for these sessions", 30000)
        }

        // A bucket's side line stands in the list's content and scrolls with its rows.
        function test_side_line_follows_the_rows() {
            list.contentY = list.originY + 300
            let line = null, top = Infinity, bottom = -Infinity
            const measure = function () {
                line = null
                const kids = list.contentItem.children
                for (let i = 0; i < kids.length; ++i) if (kids[i].isLine && kids[i].daw === "reaper") line = kids[i]
                top = Infinity
                bottom = -Infinity
                for (const r of builtRows().filter(function (r) { return r.rowDaw === "reaper" && r.visible })) {
                    top = Math.min(top, r.drawnTop)
                    bottom = Math.max(bottom, r.drawnBottom)
                }
                return line !== null && Math.abs(line.y - (top + 4)) <= 1 && Math.abs(line.y + line.height - (bottom - 4)) <= 1
            }
            tryVerify(measure, 30000)
            verify(line, "the REAPER line is in the list's content")
            fuzzyCompare(line.y, top + 4, 1)
            fuzzyCompare(line.y + line.height, bottom - 4, 1)
            list.contentY = list.originY
        }

        // A bucket moved while one is folded, undone and done again: the list follows each step.
        function test_bucket_moves_under_a_fold() {
            backend.queue.setBucketFolded("protools", true)
            tryCompare(list, "count", 17, 30000)
            backend.queue.moveBucket("protools", 1)
            tryVerify(function () { return String(backend.queue.queueBuckets()) === "reaper,protools" }, 30000)
            compare(list.count, 17)
            backend.queue.undo()
            tryVerify(function () { return String(backend.queue.queueBuckets()) === "protools,reaper" }, 30000)
            backend.queue.redo()
            tryVerify(function () { return String(backend.queue.queueBuckets()) === "reaper,protools" }, 30000)
            tryCompare(list, "count", 17, 30000)
            backend.queue.setBucketFolded("protools", false)
            tryCompare(list, "count", 20, 30000)
        }

        // The point of a row in scene coordinates that is on none of its controls.
        function blankOf(idx) {
            const r = rowAt(idx)
            verify(r, "row " + idx + " built")
            const w = r.Window.window
            for (let x = r.width - 60; x > 40; x -= 7) {
                const p = r.mapToItem(null, x, 27)
                if (!r.pointOnControl(p.x + w.x, p.y + w.y)) return p
            }
            fail("no blank point on row " + idx)
        }
        function press(idx, mods) {
            const p = blankOf(idx)
            list.onPressAt(p.x, p.y, Qt.LeftButton, mods)
            list.onReleaseAny()
            wait(300)
        }
        function marked() {
            const out = []
            for (let i = 0; i < backend.queue.queueCount; ++i) if (backend.queue.queueMarked(i)) out.push(i)
            return out
        }
        function test_pointer_selection() {
            press(3, 0)
            press(8, Qt.ShiftModifier)
            press(5, Qt.ShiftModifier)
            compare(marked(), [3, 4, 5])
            press(12, Qt.ControlModifier)
            compare(backend.queue.selectAnchor(0), 12)
            press(14, Qt.ControlModifier | Qt.ShiftModifier)
            compare(marked(), [3, 4, 5, 12, 13, 14])
            compare(backend.queue.queueCurrent, 14)
            // A plain press on a highlighted row takes it out on release; the rest stays.
            press(13, 0)
            compare(marked(), [3, 4, 5, 12, 14])
            // A press outside the list clears the highlight and the current row.
            list.onPressAt(-5, -5, Qt.LeftButton, 0)
            compare(marked(), [])
            compare(backend.queue.queueCurrent, -1)
        }

        // A row taken away in the middle of its drag closes the drag's undo step with it.
        function test_drag_gesture_closes_with_its_row() {
            const r = rowAt(6)
            verify(r)
            r.liftCard()
            list.dragMove(6, 7)
            verify(list.dragFramed)
            backend.queue.removeRow(r.rowIndex)
            tryCompare(list, "dragFramed", false, 30000)
            compare(list.dragRow, null)
            const pushes = backend.queue.devUndoPushes()
            backend.queue.setBucketOn("reaper", false)
            verify(backend.queue.devUndoPushes() > pushes)
            backend.queue.setBucketOn("reaper", true)
        }

        function test_yellow_walk() {
            tryVerify(function () { return backend.queue.bucket("reaper").checking === 0 && backend.queue.bucket("protools").checking === 0 }, 10000)
            for (let i = 0; i < backend.queue.queueCount; ++i) fixtures.setRowState(i, 2)
            for (const i of [2, 5, 9]) fixtures.setRowState(i, 3)
            const look = find(pane, "lookWarning")
            compare(look.text, "3 need a look")
            const seen = []
            for (let k = 0; k < 4; ++k) {
                look.walk()
                seen.push(backend.queue.queueCurrent)
                compare(marked(), [backend.queue.queueCurrent])
            }
            compare(seen, [2, 5, 9, 2])
            wait(400)
            press(6, 0)
            look.walk()
            compare(backend.queue.queueCurrent, 9)
        }

        // The custom walk goes on from the last row it showed, not from the current row.
        function test_custom_walk() {
            backend.queue.setRowDestination(3, "/tmp")
            backend.queue.setRowDestination(7, "/tmp")
            const custom = find(pane, "customWarning")
            tryCompare(custom, "text", "2 project files have custom settings", 30000)
            backend.queue.queueCurrent = 5
            custom.walk()
            compare(backend.queue.queueCurrent, 3)
            custom.walk()
            compare(backend.queue.queueCurrent, 7)
            custom.walk()
            compare(backend.queue.queueCurrent, 3)
        }

        // A report preview shows its title and its text as it came.
        function test_report_preview() {
            backend.runner.reportReady(0, "Drums <b>0001</b>", "/out", "PREVIEW.\n  [dropped ] EQ\n")
            const dlg = pane.previewDlg
            tryCompare(dlg, "opened", true, 30000)
            compare(dlg.title, "Drums <b>0001</b>")
            compare(dlg.body, "PREVIEW.\n  [dropped ] EQ\n")
            compare(find(dlg.contentItem, "reportBodyTitle").text, "Drums <b>0001</b>")
            compare(find(dlg.contentItem, "reportBodyTitle").textFormat, Text.PlainText)
            compare(find(dlg.contentItem, "reportBodySubtitle").text, "Preview \u00b7 nothing has been converted")
            dlg.close()
            tryCompare(dlg, "opened", false, 30000)
        }

        function test_big_additions() {
            fill(0, 1)
            let asked = []
            const spy = function (n, noun) { asked.push([n, noun]) }
            backend.queue.bigAddAsked.connect(spy)
            const many = fixtures.copies("reaper/empty.RPP", 501, "Lots")
            backend.queue.addUrls(fixtures.urls(many))
            compare(asked.length, 1)
            compare(asked[0][0], 501)
            bigAsk.ask(asked[0][0], "sessions")
            tryCompare(bigAsk, "opened", true, 30000)
            compare(bigAsk.title, "Queue 501 sessions?")
            compare(bigAsk.body, "This may take a while to process.")
            keyClick(Qt.Key_Escape)
            tryCompare(bigAsk, "opened", false, 30000)
            compare(backend.queue.queueCount, 1)
            bigAsk.ask(12345, "sessions")
            tryCompare(bigAsk, "opened", true, 30000)
            compare(bigAsk.title, "Queue 12,345 sessions?")
            bigAsk.cross.clicked()
            tryCompare(bigAsk, "opened", false, 30000)
            backend.queue.addUrls(fixtures.urls(many.slice(0, 500)))
            compare(asked.length, 1)
            tryCompare(backend.queue, "queueCount", 501, 30000)
            backend.queue.bigAddAsked.disconnect(spy)
        }

        // While a run holds the queue every add is dropped and the pickers stand down.
        function test_adds_while_locked() {
            fixtures.setConverting(true)
            verify(backend.runner.queueLocked)
            backend.queue.addPaths(fixtures.copies("reaper/empty.RPP", 2, "Late"))
            compare(backend.queue.queueCount, 20)
            pane.importFiles()
            compare(pane.addFiles.visible, false)
            fixtures.setConverting(false)
        }

        function test_queue_menu() {
            const texts = []
            const m = menuOf()
            verify(m)
            for (let i = 0; i < m.count; ++i) {
                const it = m.itemAt(i)
                if (it && it.text !== undefined && it.text !== "") texts.push(it.text)
            }
            compare(texts, ["Add files\u2026\tCtrl+I", "Add folder\u2026\tCtrl+Shift+I", "Select all", "Deselect all",
                            "Clear highlight\tCtrl+D", "Clear queue"])
        }
        function findBoxFound() { return find(pane, "findBox").found }
        function menuOf() {
            for (let i = 0; i < pane.data.length; ++i) if (pane.data[i].objectName === "queueMenu") return pane.data[i]
            return null
        }

        function test_settings_window_comes_back() {
            const dlg = pane.rowSettingsDlg
            dlg.openFor(2, "Drums 0003")
            tryCompare(dlg, "opened", true, 30000)
            dlg.chooseFolder(2)
            compare(pane.rowDest.forRow, 2)
            dlg.close()
            tryCompare(dlg, "opened", false, 30000)
            pane.rowDest.rejected()
            tryCompare(dlg, "opened", true, 30000)
            compare(dlg.row, 2)
            compare(dlg.name, "Drums 0003")
            dlg.close()
            tryCompare(dlg, "opened", false, 30000)
        }

        // Thousands of rows: one keystroke of the filter builds only the rows in view.
        function test_filter_keystroke_on_a_long_queue() {
            fill(0, 0)
            backend.queue.addPaths(fixtures.copies("reaper/empty.RPP", 2053, "Take"))
            tryCompare(backend.queue, "queueCount", 2053, 20000)
            list.forceLayout()
            wait(100)
            const field = find(pane, "findField")
            const t0 = Date.now()
            field.text = "take 1"
            const took = Date.now() - t0
            console.log("queue filter keystroke over 2053 rows: " + took + " ms, " + list.count + " shown")
            compare(list.count, 1000)
            compare(findBoxFound(), 1000)
            const room = Math.ceil(list.height / 54) + 2
            verify(builtRows().length <= room + Math.ceil(list.cacheBuffer / 54) * 2 + 4, builtRows().length + " rows built")
            verify(took < 1000, took + " ms")
            field.text = ""
            wait(250)
        }
    }
}
