import QtQuick
import QtQuick.Controls
import QtTest
import Harlune

// Preferences over the real backend: the settings backup's notes, the chevron ink and the
// dropdown's side, the theme pieces, the Shortcuts search and the library's DAW list.
Item {
    id: root
    width: 900
    height: 700

    AppSettingsDialog { id: prefs; host: root }
    ShortcutsDialog { id: keys }
    LibraryDaws { id: daws }
    Item { id: anchorItem; x: 4; y: 10; width: 22; height: 22 }

    TestCase {
        name: "AppSettings"
        when: windowShown

        function cleanup() {
            if (prefs.backupSection.confirm.opened) prefs.backupSection.confirm.close()
            prefs.close()
            keys.close()
            daws.close()
            fixtures.setConverting(false)
            backend.settings.themeMode = "dark"
        }

        function backupText(settings) {
            return JSON.stringify({ format: "quorvel-settings", version: 1, settings: settings, presets: [] })
        }

        function test_backup_notes_data() {
            return [
                { tag: "missing", name: "", text: null, note: "quorvel could not read that file." },
                { tag: "empty", name: "blank.json", text: "  \n", note: "That file is empty." },
                { tag: "not a backup", name: "other.json", text: "{\"format\": \"notes\"}", note: "That file is not a quorvel settings file." },
                { tag: "newer", name: "newer.json", text: "{\"format\": \"quorvel-settings\", \"version\": 2, \"settings\": {}}",
                  note: "That file was written by a newer quorvel. Update quorvel to import it." },
                { tag: "bad value", name: "bad.json", text: backupText({ "ui.theme": "blue" }),
                  note: "That file holds a setting value quorvel does not accept." },
            ]
        }
        function test_backup_notes(d) {
            prefs.open()
            const sec = prefs.backupSection
            const path = d.text === null ? fixtures.tempPath("no such file.json") : fixtures.writeFile(d.name, d.text)
            compare(sec.startImport(path), false)
            compare(sec.note, d.note)
            compare(sec.noteBad, true)
            verify(!sec.confirm.opened)
            const line = findChild(prefs.contentItem, "backupNote")
            compare(line.text, d.note)
            compare(line.color, Theme.attention)
        }

        function test_export_then_import() {
            prefs.open()
            const sec = prefs.backupSection
            sec.finishExport(fixtures.tempPath("quorvel-settings.json"))
            compare(sec.note, "Saved quorvel-settings.json.")
            compare(sec.noteBad, false)
            compare(findChild(prefs.contentItem, "backupNote").color, Theme.textMuted)

            const two = fixtures.writeFile("two.json", backupText({ "ui.theme": "light", "fades.plain": "1" }))
            verify(sec.startImport(two))
            tryCompare(sec.confirm, "opened", true)
            compare(sec.note, "")
            compare(findChild(sec.confirm.contentItem, "replaceCounts").text,
                    "The file holds 2 settings and 0 presets. Undo brings the current ones back. The folders and the queue stay as they are.")
            sec.confirm.go()
            compare(sec.note, "Imported 2 settings and 0 presets.")
            compare(backend.settings.themeMode, "light")
            tryCompare(sec.confirm, "opened", false)
            // Its undo puts the theme back too.
            backend.queue.undo()
            compare(backend.settings.themeMode, "dark")
        }

        function test_import_refused_during_run() {
            prefs.open()
            const sec = prefs.backupSection
            verify(sec.startImport(fixtures.writeFile("one.json", backupText({ "fades.plain": "1" }))))
            fixtures.setConverting(true)
            sec.confirm.go()
            compare(sec.note, "Finish or cancel the conversion to import settings.")
            compare(sec.noteBad, true)
            tryCompare(sec.confirm, "opened", false)
            verify(!findChild(prefs.contentItem, "importButton").enabled)
        }

        function test_short_names() {
            const sec = prefs.backupSection
            const forty = "a".repeat(35) + ".json"
            compare(sec.shortName(forty), forty)
            compare(sec.shortName("b" + forty), "b" + "a".repeat(35) + ".js\u2026")
            compare(sec.countsText(1, 3).substring(0, 39), "The file holds 1 setting and 3 presets.")
        }

        function test_chevron_ink_data() {
            return [
                { tag: "REAPER", hex: "#10b3c2", ink: "#16171b" },
                { tag: "Pro Tools", hex: "#8a44d8", ink: "#ffffff" },
                { tag: "blue", hex: "#2f6df2", ink: "#ffffff" },
                { tag: "pink", hex: "#b651a1", ink: "#16171b" },
                { tag: "white", hex: "#ffffff", ink: "#16171b" },
                { tag: "black", hex: "#000000", ink: "#ffffff" },
            ]
        }
        function test_chevron_ink(d) { compare(prefs.chevronInk(d.hex), d.ink) }

        function test_dropdown_side_data() {
            return [
                { tag: "500 of 600", bottom: 500, win: 600, above: true },
                { tag: "480 of 600", bottom: 480, win: 600, above: false },
                { tag: "no room above", bottom: 140, win: 200, above: false },
            ]
        }
        function test_dropdown_side(d) { compare(prefs.opensAbove(d.bottom, 36, 2 * 34 + 2 + 44, d.win), d.above) }

        function test_theme_pieces() {
            prefs.open()
            tryCompare(prefs, "opened", true)
            const light = findChild(prefs.contentItem, "theme_light")
            mouseClick(light)
            compare(backend.settings.themeMode, "light")
            verify(light.on)
            verify(!findChild(prefs.contentItem, "theme_dark").on)
        }

        function test_restart_refused() {
            prefs.open()
            tryCompare(prefs, "opened", true)
            prefs.restartRefused()
            verify(!prefs.applying)
            verify(findChild(prefs.contentItem, "restartFailed").visible)
        }

        function shownRows() {
            const out = []
            for (let i = 0; i < keys.rows.length; ++i)
                if (keys.rows[i][0] !== "" && keys.matches(keys.rows[i])) out.push(i)
            return out
        }
        function test_shortcut_search_data() {
            return [
                { tag: "paste", q: "paste", rows: [19, 20] },
                { tag: "PASTE", q: "PASTE", rows: [19, 20] },
                { tag: "paste clipboard", q: "paste clipboard", rows: [19, 20] },
                { tag: "stop", q: "  stop ", rows: [3, 4] },
                { tag: "converting", q: "converting", rows: [] },
                { tag: "ctrl+c", q: "ctrl+c", rows: [] },
                { tag: "spaces", q: "   ", rows: [1, 2, 3, 4, 6, 7, 8, 9, 10, 12, 13, 15, 16, 17, 18, 19, 20, 21] },
            ]
        }
        function test_shortcut_search(d) {
            keys.open()
            tryCompare(keys, "opened", true)
            keys.searchField.text = d.q
            compare(shownRows(), d.rows)
            compare(keys.shownCount, d.rows.length)
            const none = findChild(keys.contentItem, "noMatch")
            compare(none.visible, d.rows.length === 0)
            if (d.rows.length === 0) compare(none.text, "No shortcut matches \u201c" + d.q.trim() + "\u201d.")
        }
        function test_shortcut_headings() {
            keys.open()
            keys.searchField.text = "paste"
            compare(keys.headingShown(0), false)
            compare(keys.headingShown(14), true)
            keys.close()
            keys.open()
            compare(keys.searchField.text, "")
        }
        function test_keycaps() {
            compare(keys.tokens("Ctrl + Enter"), ["Ctrl", "+", "Enter"])
            compare(keys.tokens("X  /  Ctrl + D  /  Ctrl + Shift + A"), ["X", "/", "Ctrl", "+", "D", "/", "Ctrl", "+", "Shift", "+", "A"])
            compare(keys.tokens("Ctrl + ,"), ["Ctrl", "+", ","])
        }

        // The row of a DAW as the popup shows it now: each re-read of the list makes new rows.
        function clickDaw(id) {
            wait(20)
            mouseClick(findChild(daws.contentItem, "dawRow_" + id))
        }
        function test_hidden_daws() {
            fixtures.offerReaper(true)
            daws.rev += 1
            daws.openUnder(anchorItem)
            tryCompare(daws, "opened", true)
            // Kept 8 px inside the window at the left.
            compare(daws.x, 8)
            const ids = daws.daws.map(function (d) { return d.id })
            compare(ids, ["protools", "reaper"])
            for (let i = 0; i < ids.length; ++i) {
                clickDaw(ids[i])
                tryVerify(function () { return !daws.daws[i].shown })
            }
            // Every DAW can be hidden; the rows stay.
            compare(backend.library.hiddenDawCount, 2)
            verify(fixtures.configText().indexOf("library.hidden.daws = protools;reaper\n") >= 0)
            for (let i = 0; i < ids.length; ++i) clickDaw(ids[i])
            tryCompare(backend.library, "hiddenDawCount", 0)
            verify(fixtures.configText().indexOf("library.hidden.daws") < 0)
            fixtures.offerReaper(false)
        }
    
        function colorSquare() {
            let hit = null
            const todo = [prefs.colorDrop.contentItem]
            while (todo.length > 0 && !hit) {
                const it = todo.pop()
                if (it.objectName === "colorSquare") hit = it
                for (let i = 0; i < it.children.length; ++i) todo.push(it.children[i])
            }
            return hit
        }
        // A press gives a square the focus without its ring; focus from the keyboard shows it.
        function test_square_ring_marks_keyboard_focus_only() {
            prefs.open()
            tryCompare(prefs, "opened", true)
            // Past the guard of a dropdown that has just closed.
            wait(300)
            prefs.toggleColors()
            tryCompare(prefs, "colorsOpen", true)
            const sq = colorSquare()
            sq.takeByPress()
            verify(sq.activeFocus)
            verify(!sq.ring)
            compare(findChild(sq, "squareRing").border.width, 0)
            prefs.colorMenu.close()
            prefs.colorDrop.contentItem.forceActiveFocus()
            sq.forceActiveFocus(Qt.TabFocusReason)
            verify(sq.ring)
            compare(findChild(sq, "squareRing").border.width, 2)
            prefs.colorDrop.contentItem.forceActiveFocus()
            verify(!sq.ring)
        }
    }
}
