// backend: recording
import QtQuick
import QtTest
import Harlune

// Queue rows, the queue header and the drop target over the recording backend.
Item {
    id: root
    width: 1400
    height: 600

    Component {
        id: rowMaker
        QueueRow {
            index: 0
            path: "/s/Song.zud"
            daw: "protools"
            name: "Song"
            displayName: "Song"
            renamed: false
            checked: true
            bucketOff: false
            marked: false
            pending: false
            state: 2
            stateText: "Ready"
            collides: false
            bytesText: "12 MiB"
            sharedWith: 1
            dest: "/s"
            overridden: false
            overrideCount: 0
            overridesText: ""
            dests: ["reaper"]
            ownDests: false
        }
    }
    QueuePane { id: pane; y: 80; width: root.width; height: 500 }

    TestCase {
        name: "Queue"
        when: windowShown

        function find(item, name) {
            if (item.objectName === name) return item
            for (let i = 0; i < item.children.length; ++i) {
                const hit = find(item.children[i], name)
                if (hit) return hit
            }
            return null
        }
        function makeRow(props) {
            const r = createTemporaryObject(rowMaker, root, props)
            verify(r)
            return r
        }
        function init() {
            backend.clearCalls()
            backend.runner.converting = false
            backend.queue.queueCount = 0
            backend.queue.checkedCount = 0
        }

        function test_states_data() {
            const rows = []
            const want = [
                // state, tone, status text, its colour, label status, badge
                [0, Theme.textFaint, "", Theme.textMuted, "", false],
                [1, Theme.accent, "Checking\u2026", Theme.textMuted, "checking", false],
                [2, Theme.ok, "Ready", Theme.countsText, "ok", false],
                [3, Theme.attention, "Needs a look", Theme.attention, "look", true],
                [4, Theme.ok, "Converted", Theme.textMuted, "ok", false],
                [5, Theme.danger, "The file is damaged.", Theme.danger, "failed", false],
                [6, Theme.accent, "Converting\u2026", Theme.textMuted, "checking", false]
            ]
            const texts = ["", "Checking\u2026", "Ready", "Needs a look", "Converted", "The file is damaged.", "Converting\u2026"]
            for (const w of want) {
                rows.push({ tag: "state " + w[0], state: w[0], collides: false, text: texts[w[0]], tone: w[1], line: w[2],
                            ink: w[3], label: w[4], badge: w[5] })
                const dup = w[0] === 2 || w[0] === 3
                rows.push({ tag: "state " + w[0] + " colliding", state: w[0], collides: true, text: texts[w[0]],
                            tone: dup ? Theme.danger : w[1], line: dup ? "Duplicate" : w[2], ink: dup ? Theme.danger : w[3],
                            label: dup ? "failed" : w[4], badge: w[5] })
            }
            return rows
        }
        function test_states(d) {
            const r = makeRow({ state: d.state, stateText: d.text, collides: d.collides })
            verify(Qt.colorEqual(find(r, "statusDot").tone, d.tone), "dot " + find(r, "statusDot").tone)
            compare(find(r, "statusLine").text, d.line)
            verify(Qt.colorEqual(r.statusInk, d.ink), "ink " + r.statusInk)
            compare(r.labelStatus, d.label)
            compare(find(r, "reportBadge").visible, d.badge)
            compare(find(r, "statusDot").pulsing, d.state === 1 || d.state === 6)
            verify(Qt.colorEqual(find(r, "rowCard").border.color, d.collides ? Theme.danger : Theme.border))
        }

        function test_sizeAndFolderCells() {
            let r = makeRow({ bytesText: "" })
            compare(find(r, "sizeText").text, "no media")
            r = makeRow({ bytesText: "1.2 GiB", sharedWith: 3 })
            compare(find(r, "sizeText").text, "1.2 GiB, shared")
            compare(r.sharedTip, "3 projects share this audio folder and destination. The media is copied once.")
            r = makeRow({ dest: "" })
            compare(find(r, "folderText").text, "no folder chosen yet")
            verify(find(r, "folderText").font.italic)
        }
        function test_namesAsWritten() {
            const r = makeRow({ displayName: "A <b>&amp;</b> <&>", stateText: "2 tracks\u001fa <i>plug-in</i> & more" })
            compare(find(r, "rowName").text, "A <b>&amp;</b> <&>")
            compare(find(r, "rowName").textFormat, Text.PlainText)
            const line = find(r, "statusLine")
            verify(line.text.indexOf("a &lt;i&gt;plug-in&lt;/i&gt; &amp; more") > 0, line.text)
        }
        function test_savedAsWhileRenaming() {
            const r = makeRow({})
            find(r, "rowCard").startRename()
            const editor = find(r, "nameEditor")
            editor.text = "Mix: final"
            compare(find(r, "statusLine").text, "Will be saved as \u201cMix- final\u201d")
            verify(Qt.colorEqual(r.statusInk, Theme.attention))
            editor.text = "Mix final"
            compare(find(r, "statusLine").text, "Ready")
            find(r, "rowCard").cancelRename()
        }

        function menuTexts(menu) {
            const out = []
            for (let i = 0; i < menu.count; ++i) {
                const it = menu.itemAt(i)
                if (it && it.text !== undefined && it.text !== "") out.push([it.text, it.enabled])
            }
            return out
        }
        function test_rowMenus() {
            backend.choices = ["reaper", "studioone"]
            const r = makeRow({ dests: ["reaper"] })
            const ctx = r.ctxMenu()
            const entries = menuTexts(ctx)
            compare(entries[0][0], "Rename\u2026\tF2")
            compare(entries[1], ["Use session's own name", false])
            compare(entries[4], ["\u2713 Convert to REAPER", true])
            compare(entries[5], ["Convert to Studio One", true])
            compare(entries[6], ["Use the destinations of the Pro Tools bucket", false])
            compare(entries[entries.length - 1][0], "Remove from queue\tDelete")
            verify(entries.some(function (e) { return e[0] === "Reveal session in folder" }))
            const pick = menuTexts(r.destPickMenu())
            compare(pick[0], ["This session converts to", false])
            compare(pick[1][0], "\u2713 REAPER")
            compare(pick[2][0], "Studio One")
            // One destination: no per-DAW entries in the row menu.
            backend.choices = ["reaper"]
            const one = menuTexts(makeRow({}).ctxMenu())
            verify(!one.some(function (e) { return e[0].indexOf("Convert to") >= 0 }))
        }

        function test_countFadesOnItsLastState() {
            const count = find(pane, "countText")
            backend.queue.queueCount = 540
            backend.queue.checkedCount = 540
            compare(count.text, "540 of 540 selected")
            // Clearing unticks first and removes the rows a moment later.
            backend.queue.checkedCount = 0
            backend.queue.queueCount = 0
            compare(count.text, "540 of 540 selected")
            tryCompare(count, "opacity", 0)
            compare(count.text, "540 of 540 selected")
        }
        function test_lockLineWaitsForTheGrace() {
            backend.queue.queueCount = 2
            backend.runner.converting = true
            backend.runner.convertChanged()
            wait(150)
            verify(!pane.lockShown)
            tryVerify(function () { return pane.lockShown }, 300)
            compare(find(pane, "lockLine").text, "Locked while converting. Pause to make changes.")
            backend.runner.converting = false
            backend.runner.convertChanged()
            verify(!pane.lockShown)
        }
        // The lock line reads whole while a run holds the queue, however narrow the pane is let go.
        function test_lockLineFitsTheNarrowestPane_data() {
            return [{ tag: "narrowest", wide: 0 }, { tag: "least window", wide: 1034 }, { tag: "wide", wide: 1400 }]
        }
        function test_lockLineFitsTheNarrowestPane(data) {
            backend.queue.queueCount = 2
            backend.runner.converting = true
            backend.runner.convertChanged()
            pane.width = Math.max(pane.neededWidth, data.wide)
            tryVerify(function () { return pane.lockShown }, 1000)
            const line = find(pane, "lockLine")
            tryCompare(line, "opacity", 1)
            verify(!line.truncated, "cut at a pane " + pane.width + " wide: " + line.width)
            compare(find(pane, "selectAllLink").parent.opacity, 0)
            backend.runner.converting = false
            backend.runner.convertChanged()
            pane.width = root.width
        }
        function test_dropQueuesFileUrlsOnce() {
            let accepted = 0
            const drop = {
                formats: ["text/uri-list"],
                urls: ["file:///s/A.zud", "https://example.invalid/x.rpp", "file:///s/B.zud", "file:///s/C.zud"],
                acceptProposedAction: function () { ++accepted }
            }
            pane.dropped(drop)
            compare(backend.calls, ["addUrls:3:file:///s/A.zud file:///s/B.zud file:///s/C.zud"])
            compare(accepted, 1)
            backend.clearCalls()
            pane.dropped({ formats: ["text/uri-list"], urls: ["https://example.invalid/x.rpp"], acceptProposedAction: function () {} })
            compare(backend.calls, [])
            verify(!pane.wouldAddNothing({ formats: ["text/uri-list"], urls: ["https://example.invalid/x.rpp"] }))
            verify(!pane.wouldAddNothing({ formats: ["application/x-harlune-folder"], urls: [] }))
        }
    }
}
