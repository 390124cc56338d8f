import QtQuick
import QtTest
import Harlune

// The preset bar and its name prompt over the real backend: the counts beside presets, the
// mark, stepping, the prompt's words and refusals, and a pick refused during a run.
Item {
    id: root
    width: 900
    height: 600

    PresetControl { id: strip; x: 20; y: 20 }
    PresetControl { id: rowBar; x: 20; y: 80; session: true; forRow: 0; width: 240 }

    TestCase {
        name: "Presets"
        when: windowShown

        function wipe() {
            fixtures.setConverting(false)
            for (const n of backend.queue.presetNames(false)) backend.queue.deletePreset(n, false)
            backend.queue.clearPreset(false, -1)
            strip.loaded = ""
            rowBar.loaded = ""
        }
        function init() { wipe() }
        function cleanupTestCase() {
            wipe()
            backend.queue.clearQueue()
        }
        function listRows(bar) {
            const out = []
            for (let i = 0; i < bar.listMenu.count; ++i) {
                const a = bar.listMenu.actionAt(i)
                if (a) out.push(a.text)
            }
            return out
        }

        function test_countsBesidePresets() {
            backend.queue.savePreset("Plain", false, -1)
            backend.settings.noClick = true
            backend.queue.savePreset("One", false, -1)
            backend.settings.skipHidden = true
            backend.settings.plainFades = true
            backend.queue.savePreset("Three", false, -1)
            compare(strip.asideOf("Plain"), "nothing pinned")
            compare(strip.asideOf("One"), "1 setting")
            compare(strip.asideOf("Three"), "3 settings")
            compare(listRows(strip).slice(1, 4), ["One\t1 setting", "Plain\tnothing pinned", "Three\t3 settings"])
        }

        function test_markAndStep() {
            compare(strip.shown, "Default")
            compare(strip.dirty, false)
            compare(strip.tip, "Destination and Copy media are not part of a preset.")
            compare(listRows(strip)[1], "No saved presets")
            backend.settings.noClick = true
            backend.queue.savePreset("A", false, -1)
            backend.queue.clearPreset(false, -1)
            backend.settings.skipHidden = true
            backend.queue.savePreset("B", false, -1)
            backend.queue.clearPreset(false, -1)
            strip.step(1)
            compare(strip.loaded, "A")
            compare(backend.settings.noClick, true)
            compare(strip.dirty, false)
            backend.settings.tempoRamps = true
            compare(strip.shown, "A")
            compare(strip.dirty, true)
            compare(strip.canSave, true)
            compare(strip.tip, "The settings differ from A. Save puts the current settings in the preset.")
            verify(listRows(strip).indexOf("Save") >= 0)
            strip.saveNow()
            compare(strip.dirty, false)
            strip.step(1)
            compare(strip.shown, "B")
            strip.step(1)
            compare(strip.shown, "Default")
            compare(backend.settings.noClick, false)
            strip.step(-1)
            compare(strip.shown, "B")
            // Deleting the loaded preset leaves the settings and shows Default.
            strip.deleteNow()
            compare(strip.shown, "Default")
            compare(backend.settings.skipHidden, true)
            compare(strip.dirty, true)
        }

        // A session's pick refused during a run leaves the bar as it was.
        function test_refusedPickKeepsTheBar() {
            backend.queue.clearQueue()
            backend.queue.addPaths(fixtures.copies("protools/RegionTest.zud", 1, "Pin"))
            tryCompare(backend.queue, "queueCount", 1)
            backend.queue.setRowOverride(0, "content.no_click", "1")
            backend.queue.savePreset("Pinned", true, 0)
            backend.queue.clearPreset(true, 0)
            rowBar.reset()
            compare(rowBar.shown, "Default")
            fixtures.setConverting(true)
            verify(backend.runner.queueLocked)
            rowBar.pickIndex(1)
            compare(rowBar.loaded, "")
            compare(rowBar.shown, "Default")
            compare(backend.queue.rowHasSettings(0), false)
            fixtures.setConverting(false)
            rowBar.pickIndex(1)
            compare(rowBar.shown, "Pinned")
            compare(backend.queue.rowHasSettings(0), true)
            fixtures.setConverting(true)
            rowBar.pickIndex(0)
            compare(rowBar.shown, "Pinned")
            compare(rowBar.dirty, false)
            fixtures.setConverting(false)
            rowBar.pickIndex(0)
            compare(rowBar.shown, "Default")
        }

        function test_stripLockedDuringARun() {
            backend.queue.savePreset("A", false, -1)
            fixtures.setConverting(true)
            compare(strip.locked, true)
            compare(strip.opacity, 0.4)
            strip.pickIndex(1)
            compare(strip.loaded, "")
            strip.shortcutSave()
            compare(strip.saveAsDlg.visible, false)
            fixtures.setConverting(false)
        }

        function test_prompt_data() {
            return [
                { tag: "spaces only", renaming: false, typed: "   ", go: false, label: "Save",
                  hint: "Destination and copy media settings are not saved in a preset." },
                { tag: "default", renaming: false, typed: "default", go: false, label: "Save",
                  hint: "Default is the built-in preset. Choose another name." },
                { tag: "DEFAULT padded", renaming: false, typed: " DEFAULT ", go: false, label: "Save",
                  hint: "Default is the built-in preset. Choose another name." },
                { tag: "a stored name", renaming: false, typed: "Mix", go: true, label: "Replace",
                  hint: "A preset with this name exists. Saving replaces the stored settings." },
                { tag: "another case", renaming: false, typed: "mix", go: true, label: "Save",
                  hint: "Destination and copy media settings are not saved in a preset." },
                { tag: "rename onto another", renaming: true, typed: "Mix", go: false, label: "Rename",
                  hint: "A preset with this name exists." },
                { tag: "rename to itself", renaming: true, typed: " Drums ", go: true, label: "Rename",
                  hint: "Destination and copy media settings are not saved in a preset." }
            ]
        }
        function test_prompt(data) {
            backend.queue.savePreset("Mix", false, -1)
            backend.queue.savePreset("Drums", false, -1)
            const dlg = strip.saveAsDlg
            if (data.renaming) dlg.openRename("Drums")
            else dlg.openSave("")
            tryCompare(dlg, "opened", true)
            dlg.field.text = data.typed
            compare(dlg.canGo, data.go)
            compare(dlg.goLabel, data.label)
            compare(dlg.hint, data.hint)
            dlg.close()
            tryCompare(dlg, "visible", false)
        }

        // Ctrl+S on a saved preset offers to replace it; the prompt takes the name plainly.
        function test_shortcutSaveReplaces() {
            backend.queue.savePreset("<b>Mix</b>", false, -1)
            strip.pickIndex(1)
            compare(strip.shown, "<b>Mix</b>")
            compare(findChild(strip, "presetName").textFormat, Text.PlainText)
            strip.shortcutSave()
            const dlg = strip.saveAsDlg
            tryCompare(dlg, "opened", true)
            compare(dlg.field.text, "<b>Mix</b>")
            compare(dlg.goLabel, "Replace")
            keyClick(Qt.Key_Return)
            tryCompare(dlg, "visible", false)
            compare(strip.loaded, "<b>Mix</b>")
            compare(backend.queue.presetNames(false).length, 1)
            const title = findChild(dlg.contentItem, "presetNameTitle")
            compare(title.textFormat, Text.PlainText)
        }
    }
}
