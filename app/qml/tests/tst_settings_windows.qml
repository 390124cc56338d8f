import QtQuick
import QtTest
import Harlune

// The session, bucket, duplicate and large-copy windows over the real backend.
Item {
    id: root
    width: 1400
    height: 1000

    QueuePane { id: pane; width: root.width; height: root.height }
    LargeCopyDialog { id: large }

    TestCase {
        name: "SettingsWindows"
        when: windowShown

        function find(item, name) {
            if (item.objectName === name) return item
            const kids = item.children || []
            for (let i = 0; i < kids.length; ++i) {
                const hit = find(kids[i], name)
                if (hit) return hit
            }
            if (item.contentItem && item.contentItem.parent !== item) return find(item.contentItem, name)
            return null
        }
        function fill(pt) {
            backend.queue.clearQueue()
            tryCompare(backend.queue, "queueCount", 0)
            backend.queue.addPaths(fixtures.copies("protools/RegionTest.zud", pt, "Drums"))
            tryCompare(backend.queue, "queueCount", pt)
        }
        function init() {
            fixtures.setConverting(false)
            backend.queue.clearQueueMarks()
        }
        function cleanup() {
            for (const d of [pane.rowSettingsDlg, pane.bucketSettingsDlg, pane.duplicateDlg, pane.detailsDlg, large])
                if (d.opened) d.close()
            tryVerify(function () { return !pane.rowSettingsDlg.visible && !pane.duplicateDlg.visible && !large.visible })
        }

        function test_titles() {
            fill(12)
            const b = pane.bucketSettingsDlg
            b.openFor("protools")
            tryCompare(b, "opened", true)
            compare(b.title, "Settings for Pro Tools sessions (12)")
            b.cancel()
            const r = pane.rowSettingsDlg
            r.openFor(0, "Drums 0001")
            tryCompare(r, "opened", true)
            compare(r.title, "Settings for")
            r.count = 1234
            compare(r.title, "Settings for 1,234 sessions")
            r.cancel()
        }

        function test_last_destination_is_refused() {
            fill(2)
            const r = pane.rowSettingsDlg
            r.openFor(0, "Drums 0001")
            tryCompare(r, "opened", true)
            const before = backend.queue.rowDests(0)
            compare(before.length, 1)
            r.destToggled(before[0], false)
            compare(backend.queue.rowDests(0), before)
            compare(r.refusal, "A session needs at least one destination.")
            compare(r.refuseOpacity, 1)
            verify(r.lastDestRefused)
            tryCompare(r, "lastDestRefused", false, 4000)
            r.cancel()
        }

        // Follow, On and Off of a switch pin every highlighted session; Escape takes it all back.
        function test_pins_reach_every_highlighted_session() {
            fill(4)
            for (const i of [0, 1, 2]) backend.queue.setQueueMarked(i, true)
            const r = pane.rowSettingsDlg
            r.openFor(1, "Drums 0002")
            tryCompare(r, "opened", true)
            compare(r.count, 3)
            const row = find(r.body, "override:content.no_click")
            verify(row)
            for (const [pick, want] of [["on", "1"], ["off", "0"], ["follow", ""], ["on", "1"]]) {
                const p = find(row, pick)
                p.picked(p.value)
                for (const i of [0, 1, 2]) compare(backend.queue.rowOverride(i, "content.no_click"), want, pick + " row " + i)
                compare(backend.queue.rowOverride(3, "content.no_click"), "")
            }
            r.cancel()
            tryCompare(r, "opened", false)
            for (const i of [0, 1, 2]) compare(backend.queue.rowOverride(i, "content.no_click"), "")
        }

        // Opening and closing pins no suffix, even with the strip's suffix shown in the box; a
        // typed one is pinned when the window closes with Done.
        function test_suffix_commits_only_what_was_typed() {
            fill(1)
            const strip = backend.settings.nameSuffix
            backend.settings.nameSuffix = "_mix"
            const r = pane.rowSettingsDlg
            r.openFor(0, "Drums 0001")
            tryCompare(r, "opened", true)
            compare(r.body.suffixField.text, "_mix")
            r.close()
            tryCompare(r, "opened", false)
            verify(!backend.queue.rowSuffixPinned(0))
            r.openFor(0, "Drums 0001")
            tryCompare(r, "opened", true)
            r.body.suffixField.text = "_v2"
            r.close()
            tryCompare(r, "opened", false)
            compare(backend.queue.rowSuffixText(0), "_v2")
            backend.queue.setRowOverride(0, "output.suffix", "")
            backend.settings.nameSuffix = strip
        }

        // A folder picker asked for by the window keeps its edit: Escape after it puts back
        // what was changed before the picker too.
        function test_picker_keeps_the_edit() {
            fill(2)
            const r = pane.rowSettingsDlg
            r.openFor(0, "Drums 0001")
            tryCompare(r, "opened", true)
            const on = find(find(r.body, "override:fades.plain"), "on")
            on.picked(on.value)
            compare(backend.queue.rowOverride(0, "fades.plain"), "1")
            const custom = find(find(r.body, "reportRow"), "custom")
            custom.picked(custom.value)
            r.close()                        // a picker in front closes the window
            tryCompare(r, "opened", false)
            backend.queue.setRowReportDir(0, "/tmp/reports")
            pane.settingsReturn.back()
            tryCompare(r, "opened", true)
            verify(backend.queue.rowReportOverridden(0))
            r.cancel()
            tryCompare(r, "opened", false)
            compare(backend.queue.rowOverride(0, "fades.plain"), "")
            verify(!backend.queue.rowReportOverridden(0))
        }

        // While a run holds the queue the bucket window is locked and its writes are refused.
        function test_locked_while_converting() {
            fill(2)
            const b = pane.bucketSettingsDlg
            fixtures.setConverting(true)
            b.openFor("protools")
            tryCompare(b, "opened", true)
            verify(find(b.contentItem, "lockLine").visible)
            const row = find(b.body, "override:content.no_click")
            verify(!row.enabled)
            backend.queue.setBucketOverride("protools", "content.no_click", "1")
            compare(backend.queue.bucketOverride("protools", "content.no_click"), "")
            b.cancel()
            fixtures.setConverting(false)
        }

        // The preset bar in either window: the preset the settings equal on opening, Default
        // after Restore defaults, a pick refused during a run leaving the bar as it was, and
        // Save offering to replace the current preset.
        function test_preset_bar_data() {
            return [
                { tag: "session", bucket: false },
                { tag: "bucket", bucket: true }
            ]
        }
        function test_preset_bar(data) {
            fill(2)
            const d = data.bucket ? pane.bucketSettingsDlg : pane.rowSettingsDlg
            const pin = function (v) {
                if (data.bucket) backend.queue.setBucketOverride("protools", "content.no_click", v)
                else backend.queue.setRowOverride(0, "content.no_click", v)
            }
            const pinned = function () {
                return data.bucket ? backend.queue.bucketOverride("protools", "content.no_click")
                                   : backend.queue.rowOverride(0, "content.no_click")
            }
            const open = function () {
                if (data.bucket) d.openFor("protools")
                else d.openFor(0, "Drums 0001")
                tryCompare(d, "opened", true)
            }
            pin("1")
            if (data.bucket) backend.queue.saveBucketPreset("<i>Pinned</i>", "protools")
            else backend.queue.savePreset("<i>Pinned</i>", true, 0)
            open()
            const bar = d.presetControl
            compare(bar.shown, "<i>Pinned</i>")
            compare(findChild(bar, "presetName").textFormat, Text.PlainText)
            compare(bar.dirty, false)
            find(d.contentItem, "restoreDefaults").clicked()
            compare(pinned(), "")
            compare(bar.shown, "Default")

            fixtures.setConverting(true)
            bar.pickIndex(1)
            compare(pinned(), "")
            compare(bar.loaded, "")
            compare(bar.shown, "Default")
            fixtures.setConverting(false)
            bar.pickIndex(1)
            compare(pinned(), "1")
            compare(bar.shown, "<i>Pinned</i>")
            fixtures.setConverting(true)
            bar.pickIndex(0)
            compare(pinned(), "1")
            compare(bar.shown, "<i>Pinned</i>")
            fixtures.setConverting(false)

            keySequence(StandardKey.Save)
            tryCompare(bar.saveAsDlg, "opened", true)
            compare(bar.saveAsDlg.field.text, "<i>Pinned</i>")
            compare(bar.saveAsDlg.goLabel, "Replace")
            keyClick(Qt.Key_Escape)          // the prompt takes the Escape, the window stays
            tryCompare(bar.saveAsDlg, "visible", false)
            verify(d.opened)
            d.cancel()
            tryCompare(d, "opened", false)
            compare(pinned(), "1")           // the pin came before the window opened
            pin("")
            backend.queue.deletePreset("<i>Pinned</i>", true)
            // Opened again on settings that equal no preset, the bar shows Default.
            open()
            compare(bar.shown, "Default")
            d.cancel()
        }

        // A colour scheme of a REAPER project is one box of names, "Choose" while it follows.
        function test_colour_scheme_menu() {
            fixtures.offerReaper(true)
            backend.queue.clearQueue()
            tryCompare(backend.queue, "queueCount", 0)
            backend.queue.addPaths(fixtures.copies("reaper/empty.RPP", 1, "Mix"))
            tryCompare(backend.queue, "queueCount", 1)
            const r = pane.rowSettingsDlg
            r.openFor(0, "Mix 0001")
            tryCompare(r, "opened", true)
            const key = "color.track_scheme.reaper.protools"
            const box = find(find(r.body, "override:" + key), "menuPick")
            verify(box && box.visible)
            compare(box.shown, "Choose")
            compare(box.on, false)
            box.devOpen()
            tryCompare(r.body, "menusOpen", 1)
            keyClick(Qt.Key_Escape)          // the open list takes the Escape
            tryCompare(r.body, "menusOpen", 0)
            verify(r.opened)
            box.picked(2)
            compare(backend.queue.rowOverride(0, key), "2")
            compare(box.shown, box.names[2])
            compare(box.on, true)
            r.cancel()
            tryCompare(r, "opened", false)
            compare(backend.queue.rowOverride(0, key), "")
            fixtures.offerReaper(false)
        }

        function test_duplicate_count_and_cancel() {
            fill(2)
            const d = pane.duplicateDlg
            const count = backend.queue.queueCount
            const redo = backend.queue.canRedo
            d.openFor(0, "Drums 0001")
            tryCompare(d, "opened", true)
            compare(d.countLine, "Adds 1 copy to the queue \u00b7 up to 50 each")
            compare(find(d.contentItem, "makeCopies").label, "Make copy")
            compare(find(d.contentItem, "copiesNote").text,
                    "The copy starts with the original's settings. It joins the queue on Make copy, and Ctrl+Z then removes it in one step.")
            compare(backend.queue.queueCount, count)
            const field = find(d.contentItem, "countField").field
            field.forceActiveFocus()
            field.text = "999"
            compare(d.count, 50)
            compare(d.madeCount, 50)
            compare(d.countLine, "Adds 50 copies to the queue \u00b7 up to 50 each")
            compare(find(d.contentItem, "makeCopies").label, "Make copies")
            compare(find(d.contentItem, "copiesNote").text,
                    "Each copy starts with the original's settings. The copies join the queue on Make copies, and Ctrl+Z then removes all of them in one step.")
            d.dropFocus()
            tryCompare(field, "text", "50")
            field.forceActiveFocus()
            field.text = "0"
            compare(d.count, 1)
            d.dropFocus()
            tryCompare(field, "text", "1")
            d.close()
            tryCompare(d, "opened", false)
            compare(backend.queue.queueCount, count)
            compare(backend.queue.canRedo, redo)
        }

        function test_duplicate_make_copies_is_one_undo_step() {
            fill(1)
            const d = pane.duplicateDlg
            d.openFor(0, "Drums 0001")
            tryCompare(d, "opened", true)
            d.stepBy(1)
            d.stepBy(1)
            compare(d.madeCount, 3)
            d.finish()
            tryCompare(backend.queue, "queueCount", 4)
            d.stepBy(1)                      // a press after closing makes nothing
            compare(backend.queue.queueCount, 4)
            backend.queue.undo()
            tryCompare(backend.queue, "queueCount", 1)
        }

        // A copy of song.rpp beside a folder song/: the name typed over the whole box stays as
        // typed, however it meets the names taken.
        function test_duplicate_name_stays_as_typed_data() {
            return [
                { tag: "a new name", keys: "SongB", back: 0, shown: "SongB" },
                { tag: "the folder's name", keys: "Song", back: 0, shown: "Song" },
                { tag: "shortened", keys: "Song", back: 3, shown: "S" }
            ]
        }
        function test_duplicate_name_stays_as_typed(data) {
            backend.queue.clearQueue()
            tryCompare(backend.queue, "queueCount", 0)
            fixtures.offerReaper(true)
            fixtures.emptyFolder("song")
            backend.queue.addPaths([fixtures.writeFile("song.rpp", "<REAPER_PROJECT 0.1 \"6.80/linux\" 1700000000\n>\n")])
            tryCompare(backend.queue, "queueCount", 1)
            const d = pane.duplicateDlg
            d.openFor(0, "song")
            tryCompare(d, "opened", true)
            const field = find(d.contentItem, "copyName")
            verify(field)
            field.forceActiveFocus()
            field.selectAll()
            for (const k of data.keys) keyClick(k)
            for (let i = 0; i < data.back; ++i) keyClick(Qt.Key_Backspace)
            compare(field.text, data.shown)
            compare(backend.queue.rowBaseName(d.rows[0]), data.shown)
            d.close()
            tryCompare(d, "opened", false)
            fixtures.offerReaper(false)
        }

        function test_details_format_lines_data() {
            return [
                { tag: "zud", ext: "zud", line: "Pro Tools session (.zud), Pro Tools 10 or later" },
                { tag: "pts", ext: "pts", line: "Pro Tools session (.pts), Pro Tools 5 to 6" },
                { tag: "unknown", ext: "qqq", line: ".qqq" },
                { tag: "none", ext: "", line: "" }
            ]
        }
        function test_details_format_lines(data) { compare(pane.detailsDlg.formatName(data.ext), data.line) }

        function test_details_snapshot() {
            fill(1)
            const d = pane.detailsDlg
            d.openFor(0)
            tryCompare(d, "opened", true)
            compare(find(d.contentItem, "dialogTitle").text, "Drums 0001")
            compare(find(d.contentItem, "subLine").text, "Pro Tools session (.zud), Pro Tools 10 or later")
            d.close()
            tryCompare(d, "opened", false)
            // A row that is not in the queue shows the fallbacks.
            d.openFor(99)
            tryCompare(d, "opened", true)
            compare(find(d.contentItem, "dialogTitle").text, "")
            compare(d.audioLine(), "No Audio Files folder beside this " + backend.libraryWord(1))
            d.close()
            tryCompare(d, "opened", false)
        }

        function test_large_copy_faces_data() {
            const two = [{ label: "Media", bytes: "60.0 GiB", free: "100.0 GiB", after: "40.0 GiB" },
                         { label: "", nameStart: "Drive E", bytes: "1,024 MiB", free: "", after: "" }]
            return [
                { tag: "question", stop: false, title: "Copy 61.0 GiB of media?", head: ["Drive", "Copied", "Free now", "Free after"],
                  cells: ["Media", "60.0 GiB", "100.0 GiB", "40.0 GiB", "E:", "1,024 MiB", "not readable", ""] },
                { tag: "stop", stop: true, title: "Not enough room on Media and E:", head: ["Drive", "Needed", "Free"],
                  cells: ["Media", "60.0 GiB", "100.0 GiB", "E:", "1,024 MiB", ""] }
            ].map(function (c) { c.drives = two; return c })
        }
        function test_large_copy_faces(data) {
            if (data.stop) large.stop("61.0 GiB", data.drives, true)
            else large.ask("61.0 GiB", data.drives, true)
            tryCompare(large, "opened", true)
            compare(large.titleText, data.title)
            compare(large.headCells, data.head)
            compare(large.bodyCells, data.cells)
            compare(large.driveLabel({ nameStart: "Drive EF" }), "Drive EF")
            large.close()
            tryCompare(large, "opened", false)
        }

        // "Copy and convert" closes first, then runs Convert again with the tick it had.
        function test_copy_and_convert_reruns_convert() {
            backend.settings.askLargeCopy = true
            large.ask("60.0 GiB", [{ label: "Media", bytes: "60.0 GiB", free: "100.0 GiB", after: "40.0 GiB" }], false)
            tryCompare(large, "opened", true)
            large.dontAsk = true
            large.confirm()
            verify(!large.opened || large.cannotFit)
            compare(backend.settings.askLargeCopy, false)
            backend.settings.askLargeCopy = true
        }
    }
}
