import QtQuick
import QtQuick.Controls
import QtTest
import Harlune

// The conversions pane over the real backend: its empty state, counts, run labels, bucket
// heights, paging, the delete link and its confirmation through the desktop trash of the
// temporary home, the report card, the list width, and the report preview window.
Item {
    id: root
    width: 1400
    height: 900

    ConversionsPane { id: pane; width: root.width; height: root.height; keyPane: 2 }
    Component { id: freshPane; ConversionsPane { width: 600; height: 400 } }
    Item {
        id: small
        width: 700
        height: 500
        PreviewReportDialog { id: preview; parent: small }
    }

    TestCase {
        id: tc
        name: "Conversions"
        when: windowShown

        function find(item, name) {
            if (!item) return null
            if (item.objectName === name) return item
            const kids = item.children !== undefined ? item.children : []
            for (let i = 0; i < kids.length; ++i) {
                const hit = find(kids[i], name)
                if (hit) return hit
            }
            return null
        }
        function initTestCase() { fixtures.offerReaper(true) }
        function init() {
            backend.history.conversionFilter = ""
            backend.history.convFlat = false
            fixtures.clearConversions()
            tryCompare(backend.history, "totalConversionCount", 0)
        }
        function cleanupTestCase() {
            fixtures.clearConversions()
            fixtures.offerReaper(false)
        }

        function test_empty_then_counted() {
            compare(find(pane, "conversionsEmpty").visible, true)
            compare(find(pane, "conversionsEmptyHead").text, "Nothing converted yet.")
            compare(find(pane, "conversionsEmptyNote").text, "Finished conversions appear here, one at a time, with their reports.")
            compare(find(pane, "conversionsPage").visible, false)
            fixtures.loadConversions(1234, "Song", ".zud", "2025-09-07 14:47", false)
            compare(find(pane, "convCount").text, "1,234 conversions")
            compare(find(pane, "conversionsEmpty").visible, false)
            compare(find(pane, "convNoMatch").visible, false)
            backend.history.conversionFilter = "nothing like it"
            compare(find(pane, "convNoMatch").visible, true)
            compare(find(pane, "convNoMatch").text, "No conversions match the filter.")
            compare(find(pane, "convCount").text, "0 conversions")
            backend.history.conversionFilter = ""
            compare(pane.countText(1), "1 conversion")
        }

        function test_run_labels_data() {
            return [
                { tag: "same day", today: new Date(2025, 8, 7), w: "2025-09-07 14:47", label: "Today \u00b7 14:47", short: "14:47" },
                { tag: "next day", today: new Date(2025, 8, 8), w: "2025-09-07 14:47", label: "Yesterday \u00b7 14:47", short: "2025-09-07" },
                { tag: "later", today: new Date(2025, 8, 9), w: "2025-09-07 14:47", label: "Sep 7, 2025 \u00b7 14:47", short: "2025-09-07" },
                { tag: "across a year", today: new Date(2026, 0, 1), w: "2025-12-31 23:59", label: "Yesterday \u00b7 23:59", short: "2025-12-31" },
                { tag: "short stamp", today: new Date(2025, 8, 7), w: "2025-09-07 14:4", label: "2025-09-07 14:4", short: "2025-09-07 14:4" },
                { tag: "empty", today: new Date(2025, 8, 7), w: "", label: "", short: "" },
            ]
        }
        function test_run_labels(d) {
            pane.today = d.today
            compare(pane.runLabel(d.w), d.label)
            compare(pane.whenShort(d.w), d.short)
            pane.today = new Date()
        }

        function test_heads_height() {
            fixtures.loadConversions(2, "Take", ".zud", "2025-09-07 14:47", false)
            fixtures.loadConversions(2, "Mix", ".RPP", "2025-09-07 14:47", false)
            const b = backend.history.convBuckets
            compare(b.length, 2)
            compare(b[0].leads, true)
            compare(pane.headsHeight([b[0].daw]), 30)
            compare(pane.headsHeight([b[0].daw, b[1].daw]), 66)
            compare(pane.headsHeight([b[1].daw, b[1].daw]), 72)
            compare(pane.bucketInfo("nowhere").count, 0)
        }

        function test_page_down() {
            fixtures.loadConversions(220, "Long", ".zud", "2025-09-07 14:47", false)
            const list = pane.list
            pane.height += 600 - list.height
            tryCompare(list, "height", 600)
            list.contentHeight = 10000
            pane.scrollHome()
            const top = list.contentY
            pane.pageDown()
            compare(list.contentY - top, 546)
            pane.height = root.height
        }

        function test_delete_link_words() {
            compare(pane.deleteLabel(1), "Delete conversion")
            compare(pane.deleteLabel(2), "Delete 2 conversions")
            fixtures.loadConversions(3, "Tick", ".zud", "2025-09-07 14:47", false)
            const link = find(pane, "deleteLink")
            backend.history.markConversion(0, true)
            compare(link.label, "Delete conversion")
            compare(link.tip, "Moves the project, the report and the copied media to the " + Theme.bin
                              + ". Ctrl+Z restores them. Pro Tools sessions are not changed.")
            backend.history.markConversion(1, true)
            compare(link.label, "Delete 2 conversions")
            backend.history.clearConversionMarks()
            compare(link.label, "Delete 2 conversions")
        }

        // Return and Escape never delete; Move to trash puts both files of each into the
        // desktop trash of the temporary home, and an undo brings them back.
        function test_delete_through_the_trash() {
            const outs = fixtures.loadConversions(2, "Gone", ".zud", "2025-09-07 14:47", true)
            backend.history.markAllConversions()
            const dlg = pane.deleteDlg
            dlg.ask()
            tryCompare(dlg, "opened", true)
            compare(dlg.title, "Are you sure?")
            compare(dlg.moveText, "The projects and reports are moved to the trash, including any changes made in REAPER. Ctrl+Z restores them.")
            compare(find(dlg.contentItem, "deleteUntouched").text, "Original source files are not touched.")
            keyClick(Qt.Key_Return)
            tryCompare(dlg, "opened", false)
            dlg.ask()
            tryCompare(dlg, "opened", true)
            keyClick(Qt.Key_Escape)
            tryCompare(dlg, "opened", false)
            compare(fixtures.exists(outs[0]), true)
            compare(backend.history.totalConversionCount, 2)

            dlg.ask()
            tryCompare(dlg, "opened", true)
            mouseClick(find(dlg.contentItem, "deleteMoveBtn"))
            tryCompare(dlg, "opened", false)
            compare(backend.history.totalConversionCount, 0)
            compare(fixtures.exists(outs[0]), false)
            compare(fixtures.exists(outs[1]), false)
            // Each conversion's folder, its project and report in it, is in the trash of the
            // temporary home.
            compare(fixtures.trashed("Gone").sort(), ["Gone 0001", "Gone 0002"])
            backend.queue.undo()
            tryCompare(backend.history, "totalConversionCount", 2)
            compare(fixtures.exists(outs[0]), true)
            compare(fixtures.exists(outs[1]), true)
            compare(fixtures.trashed("Gone").length, 0)
        }

        // Selecting shows the report file coloured in the card; names stay plain text.
        function test_report_card() {
            fixtures.loadConversions(2, "Read <me> & co", ".zud", "2025-09-07 14:47", true)
            backend.history.selectedConversion = 0
            const text = find(pane, "reportText")
            tryVerify(function () { return text.plain.indexOf("REPORT Read <me> & co 0001") === 0 }, 3000, text.plain)
            verify(text.text.indexOf("#") >= 0)
            compare(find(pane, "reportTitle").text, "Read <me> & co 0001")
            compare(find(pane, "reportTitle").textFormat, Text.PlainText)
            compare(find(pane, "openInBtn").label, "Open in REAPER")
            compare(find(pane, "revealBtn").label, "Reveal project in folder")
            backend.history.selectedConversion = -1
            compare(find(pane, "reportEmpty").visible, true)
        }

        // The report's own menu names what it will copy: the whole report with nothing
        // selected, the selection otherwise.
        function test_report_menu() {
            fixtures.loadConversions(1, "Menu", ".zud", "2025-09-07 14:47", true)
            backend.history.selectedConversion = 0
            const text = pane.report
            tryVerify(function () { return text.plain.indexOf("REPORT Menu 0001") === 0 }, 3000, text.plain)
            let menu = null
            for (let i = 0; i < text.data.length; ++i)
                if (text.data[i].objectName === "reportMenu") menu = text.data[i]
            verify(menu !== null)
            text.deselect()
            compare(menu.actionAt(0).text, "Copy whole report\t" + Theme.keys("Ctrl+C"))
            compare(menu.actionAt(3).text, "Reveal report " + Theme.revealIn)
            text.select(0, 6)
            compare(menu.actionAt(0).text, "Copy\t" + Theme.keys("Ctrl+C"))
            text.deselect()
            menu.actionAt(0).trigger()
            compare(text.selectionStart, 0)
            compare(text.selectionEnd, text.length)
            verify(shell.clipboardText().indexOf("REPORT Menu 0001") >= 0, shell.clipboardText())
        }

        function test_list_width_is_clamped() {
            fixtures.loadConversions(1, "Wide", ".zud", "2025-09-07 14:47", false)
            const split = pane.convSplit
            split.setListW(100)
            compare(split.listW, 300)
            split.setListW(100000)
            compare(split.listW, split.most)
            split.setListW(440)
            compare(split.listW, 440)
        }

        // The row the list shows for conversion `name`, once the list has laid it out.
        function rowNamed(list, name) {
            for (let i = 0; i < list.count; ++i) {
                const r = list.itemAtIndex(i)
                if (r && r.name === name) return r
            }
            return null
        }
        function atRest(r) { return !r.arriving && r.grow === 1 && r.bodyO === 1 && r.bodyX === 0 }

        // A conversion added to a settled list grows in while the row it pushes down slides;
        // with the pane's no-motion flag or with motion off both stand at once.
        function test_rows_arriving_data() {
            return [
                { tag: "settled", motion: 5, noMotion: false, moves: true },
                { tag: "no motion flag", motion: 5, noMotion: true, moves: false },
                { tag: "motion off", motion: 0, noMotion: false, moves: false },
            ]
        }
        function test_rows_arriving(d) {
            const list = pane.list
            tryCompare(list, "introReady", true)
            fixtures.loadConversions(2, "Old", ".zud", "2025-09-07 14:47", false)
            tryVerify(function () { return rowNamed(list, "Old 0001") !== null })
            const pushed = rowNamed(list, "Old 0001")
            compare(pushed.index, 0)
            Theme.motion = d.motion
            pane.noMotion = d.noMotion
            fixtures.addConversion("New", 2, ".zud", "2025-09-08 10:00")
            tryVerify(function () { return rowNamed(list, "New") !== null && pushed.index === 1 })
            const fresh = rowNamed(list, "New")
            const place = function () { return fresh.y + fresh.height + list.spacing }
            compare(fresh.index, 0)
            compare(fresh.arriving, d.moves)
            if (d.moves) {
                verify(fresh.height < fresh.headsH + fresh.bodyH, fresh.height)
                verify(pushed.y < place(), pushed.y + " / " + place())
            } else {
                verify(atRest(fresh))
                compare(pushed.y, place())
            }
            tryVerify(function () { return atRest(fresh) && pushed.y === place() }, 5000)
            compare(fresh.height, fresh.headsH + fresh.bodyH)
            const body = find(fresh, "convRowBody")
            compare(body.opacity, 1)
            compare(body.x, 0)
            compare(body.y, fresh.bodyH - 46)
            Theme.motion = 1
            pane.noMotion = false
        }

        // Rows added in a list's first half second and the rows of a bucket being opened
        // stand at once; the same list animates an arrival once it has settled.
        function test_rows_that_stand_at_once() {
            const young = createTemporaryObject(freshPane, root)
            const list = young.list
            compare(list.introReady, false)
            fixtures.loadConversions(1, "Early", ".zud", "2025-09-07 14:47", false)
            fixtures.addConversion("Early add", 2, ".zud", "2025-09-08 10:00")
            tryVerify(function () { return rowNamed(list, "Early add") !== null })
            verify(atRest(rowNamed(list, "Early add")))
            tryCompare(list, "introReady", true)
            fixtures.addConversion("Late add", 3, ".zud", "2025-09-09 10:00")
            tryVerify(function () { return rowNamed(list, "Late add") !== null })
            compare(rowNamed(list, "Late add").arriving, true)

            fixtures.loadConversions(2, "Mix", ".RPP", "2025-09-07 14:47", false)
            const reaper = backend.history.convBuckets[1].daw
            young.foldBucket(reaper, true)
            tryVerify(function () { return rowNamed(list, "Mix 0001") === null })
            tryCompare(young, "noMotion", false)
            young.foldBucket(reaper, false)
            tryVerify(function () { return rowNamed(list, "Mix 0002") !== null })
            verify(atRest(rowNamed(list, "Mix 0001")))
            verify(atRest(rowNamed(list, "Mix 0002")))
        }

        function test_preview_window() {
            preview.show("A/B:C", "/out", "LINE ONE\n  [dropped ] EQ\n")
            tryCompare(preview, "opened", true)
            compare(preview.width, 660)
            compare(preview.height, 440)
            compare(preview.inner.subtitle, "Preview \u00b7 nothing has been converted")
            compare(find(preview.contentItem, "reportBodyDest").text, "File will be written to  /out")
            preview.show("Second", "", "OTHER\n")
            compare(preview.body, "OTHER\n")
            compare(find(preview.contentItem, "reportBodyDest").text, "")
            keyClick(Qt.Key_Escape)
            tryCompare(preview, "opened", false)
        }
    }
}
