// backend: recording
import QtQuick
import QtTest
import Harlune

// The run bar over the recording backend: why Convert is gray, the changed-settings count,
// the Convert key's word, the checking line and when the progress layer shows.
Item {
    id: root
    width: 1400
    height: 300

    BottomBar { id: bar; width: root.width }

    TestCase {
        name: "RunBar"
        when: windowShown

        function find(name) { return findChildByName(bar, name) }
        function findChildByName(item, name) {
            if (item.objectName === name) return item
            for (let i = 0; i < item.children.length; ++i) {
                const hit = findChildByName(item.children[i], name)
                if (hit) return hit
            }
            return null
        }
        function init() {
            Theme.queueFilter = ""
            backend.queue.queueCount = 3
            backend.queue.checkedCount = 3
            backend.queue.collisionCount = 0
            backend.queue.collisionRowCount = 0
            backend.settings.destinationUnset = false
            backend.runner.converting = false
            backend.runner.cancelling = false
            backend.clearCalls()
        }

        function test_blockedLine_data() {
            return [
                { tag: "filter first", filter: "x", unset: true, checked: 0, pairs: 0, rows: 0,
                  brief: "Clear the queue filter to convert", tip: "Clear the queue filter to convert" },
                { tag: "no path", filter: "", unset: true, checked: 0, pairs: 0, rows: 0,
                  brief: "No path chosen", tip: "No custom path chosen. Choose one beside \u201cSave to\u201d." },
                { tag: "nothing ticked", filter: "", unset: false, checked: 0, pairs: 0, rows: 0,
                  brief: "Nothing selected", tip: "Nothing selected" },
                { tag: "one pair", filter: "", unset: false, checked: 2, pairs: 1, rows: 2,
                  brief: "2 sessions would write the same file. Rename, move or remove the extras.",
                  tip: "2 sessions would write the same file. Rename, move or remove the extras." },
                { tag: "two separate pairs", filter: "", unset: false, checked: 4, pairs: 2, rows: 4,
                  brief: "4 sessions would write the same file. Rename, move or remove the extras.",
                  tip: "4 sessions would write the same file. Rename, move or remove the extras." },
                { tag: "ready", filter: "", unset: false, checked: 3, pairs: 0, rows: 0, brief: "", tip: "" }
            ]
        }
        function test_blockedLine(d) {
            Theme.queueFilter = d.filter
            backend.settings.destinationUnset = d.unset
            backend.queue.checkedCount = d.checked
            backend.queue.collisionCount = d.pairs
            backend.queue.collisionRowCount = d.rows
            compare(bar.blockedBrief, d.brief)
            compare(bar.walkTip, d.tip)
            if (d.brief !== "") compare(find("blockedLabel").text, d.brief)
            compare(find("convertBtn").ready, d.brief === "")
        }
        function test_blockedLineStandsDownWhileConverting() {
            backend.queue.checkedCount = 0
            backend.runner.converting = true
            compare(bar.blockedWhy, "")
            backend.runner.converting = false
            backend.queue.queueCount = 0
            compare(bar.blockedWhy, "")
        }

        function test_settingsOffDefaults() {
            const count = find("changedCount"), block = find("changedBlock")
            backend.settings.flaggedCount = 1
            compare(count.text, "1 setting off default")
            backend.settings.flaggedCount = 3
            compare(count.text, "3 settings off defaults")
            backend.settings.flaggedCount = 0
            compare(count.text, "3 settings off defaults")
            tryCompare(block, "opacity", 0)
            compare(block.width, 200)
        }

        function test_convertWord_data() {
            return [{ tag: "one", n: 1, word: "CONVERT" }, { tag: "two", n: 2, word: "CONVERT  2" },
                    { tag: "thousands", n: 1204, word: "CONVERT  1,204" }]
        }
        function test_convertWord(d) {
            backend.queue.checkedCount = d.n
            compare(find("convertLabel").text, d.word)
        }

        function test_checkingLine_data() {
            return [{ tag: "557", total: 557, pending: 550, line: "Checking 8 of 557" },
                    { tag: "2052", total: 2052, pending: 2052, line: "Checking 1 of 2052" },
                    { tag: "one", total: 1, pending: 1, line: "Checking" }]
        }
        function test_checkingLine(d) {
            backend.queue.preflightTotal = d.total
            backend.queue.preflightPending = d.pending
            compare(find("preText").text, d.line)
            verify(bar.preflighting)
            // The sweep ends: the line fades out on its full count, never a 0.
            const full = d.total > 1 ? "Checking " + d.total + " of " + d.total : "Checking"
            backend.queue.preflightPending = 0
            compare(find("preText").text, full)
            backend.queue.preflightTotal = 0
            compare(find("preText").text, full)
            verify(!bar.preflighting)
        }

        function test_progressLayerTiming() {
            // A run over within 320 ms never shows the layer.
            backend.runner.converting = true
            backend.runner.convertChanged()
            wait(200)
            backend.runner.converting = false
            backend.runner.convertChanged()
            wait(300)
            verify(!bar.showProgress)
            compare(bar.progressLayer.opacity, 0)
            // A longer run shows it, and it stays 520 ms after the end.
            backend.runner.converting = true
            backend.runner.convertChanged()
            tryVerify(function () { return bar.showProgress }, 600)
            backend.runner.converting = false
            backend.runner.convertChanged()
            wait(400)
            verify(bar.showProgress)
            tryVerify(function () { return !bar.showProgress }, 400)
        }

        function test_convertGoesThroughOneRoute() {
            backend.queue.checkedCount = 2
            bar.requestConvert()
            compare(backend.calls, ["convert"])
            Theme.queueFilter = "song"
            bar.requestConvert()
            compare(backend.calls, ["convert"])
        }
    }
}
