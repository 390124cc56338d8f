import QtQuick
import QtQuick.Controls
import QtTest
import Harlune

// The settings controls over the real backend: the choice box, the number inside a sentence
// and the DAW colour palette.
Item {
    id: root
    width: 800
    height: 600

    MenuPick {
        id: pick
        x: 20
        y: 20
        title: "Track colors"
        blank: "Choose"
        names: ["REAPER default", "None", "Groups"]
    }
    SignalSpy { id: pickSpy; target: pick; signalName: "picked" }

    // The owner stores a committed number at once.
    InlineNumber { id: number; x: 20; y: 100; value: 7; onCommitted: function (n) { value = n } }
    SignalSpy { id: numberSpy; target: number; signalName: "committed" }
    Rectangle { id: elsewhere; x: 300; y: 100; width: 40; height: 20; activeFocusOnTab: true }

    Rectangle { id: square; x: 20; y: 200; width: 9; height: 9 }
    Rectangle { id: farSquare; x: 780; y: 580; width: 9; height: 9 }
    DawPalette { id: palette; parent: root }

    TestCase {
        name: "SettingControls"
        when: windowShown

        function rows(menu) {
            const out = []
            for (let i = 0; i < menu.count; ++i) out.push(menu.actionAt(i).text)
            return out
        }

        function test_menuPick_data() {
            return [
                { tag: "none chosen", current: -1, on: false, shown: "Choose", ticked: [] },
                { tag: "past the list", current: 3, on: true, shown: "Choose", ticked: [] },
                { tag: "shown, not chosen", current: 1, on: false, shown: "None", ticked: [] },
                { tag: "chosen", current: 2, on: true, shown: "Groups", ticked: [2] }
            ]
        }
        function test_menuPick(data) {
            pick.current = data.current
            pick.on = data.on
            compare(pick.shown, data.shown)
            const menu = findChild(pick, "menuPickMenu")
            const texts = rows(menu)
            compare(texts.length, 3)
            for (let i = 0; i < 3; ++i) compare(texts[i].charAt(0) === "\u2713", data.ticked.indexOf(i) >= 0, texts[i])
            tryCompare(pick, "width", findChild(pick, "menuPickLabel").implicitWidth + 4 + 14 + 2 * Theme.s3)
        }
        // A pick is only reported: the box shows it once the owner stores it.
        function test_menuPickReports() {
            pick.current = 0
            pick.on = true
            pickSpy.clear()
            mouseClick(pick)
            const menu = findChild(pick, "menuPickMenu")
            tryCompare(menu, "visible", true)
            menu.actionAt(2).trigger()
            compare(pickSpy.count, 1)
            compare(pickSpy.signalArguments[0][0], 2)
            compare(pick.shown, "REAPER default")
            tryCompare(menu, "visible", false)
        }

        function test_inlineNumber_data() {
            return [
                { tag: "leading zeros at the stored value", value: 7, typed: "007", emits: [], after: "7" },
                { tag: "leading zeros at another value", value: 50, typed: "007", emits: [7], after: "7" },
                { tag: "empty", value: 50, typed: "", emits: [], after: "50" },
                { tag: "below the range", value: 50, typed: "0", emits: [], after: "50" }
            ]
        }
        function test_inlineNumber(data) {
            number.value = data.value
            numberSpy.clear()
            mouseClick(number)
            verify(number.editing)
            number.field.text = ""
            for (const c of data.typed) keyClick(c)
            compare(number.field.text, data.typed)
            keyClick(Qt.Key_Return)
            verify(!number.editing)
            compare(numberSpy.count, data.emits.length)
            if (data.emits.length > 0) compare(numberSpy.signalArguments[0][0], data.emits[0])
            compare(number.field.text, data.after)
        }
        function test_inlineNumberRefuses() {
            number.value = 100
            mouseClick(number)
            keyClick(Qt.Key_End)
            keyClick("5")
            compare(number.field.text, "100")
            keyClick("a")
            compare(number.field.text, "100")
            keyClick(Qt.Key_Backspace)
            keyClick("9")
            compare(number.field.text, "109")
            numberSpy.clear()
            keyClick(Qt.Key_Escape)
            compare(number.field.text, "100")
            compare(numberSpy.count, 0)
            // Leaving the field commits, once.
            mouseClick(number)
            number.field.text = "12"
            elsewhere.forceActiveFocus()
            compare(numberSpy.count, 1)
            compare(numberSpy.signalArguments[0][0], 12)
            // A window press outside the box ends the edit; one on the box's rim does not.
            number.watchPresses = true
            mouseClick(number)
            number.field.text = "21"
            const rim = number.mapToItem(null, 2, -2)
            backend.pointerPressed(rim.x, rim.y, 1, 0)
            verify(number.editing)
            backend.pointerPressed(600, 500, 1, 0)
            verify(!number.editing)
            compare(number.value, 21)
            number.watchPresses = false
            // A value stored elsewhere shows at once.
            number.value = 33
            compare(number.field.text, "33")
        }

        function cleanup() {
            if (palette.visible) palette.close()
            backend.setDawColor("reaper", "")
        }
        function test_paletteGrid() {
            palette.openFor("reaper", square)
            tryCompare(palette, "opened", true)
            const grid = findChild(palette.contentItem, "paletteGrid")
            compare(grid.columns, 6)
            compare(palette.shades.length, 42)
            compare(grid.width, 224)
            compare(grid.height, 178)
            compare(palette.contentItem.implicitWidth, 252)
            compare(palette.contentItem.implicitHeight, 298)
            compare(palette.isDefault, true)
            compare(palette.changed, false)
            // Under the square, and kept 8 inside the window near its far corner.
            compare(palette.x, 20)
            compare(palette.y, 200 + 9 + 6)
            palette.close()
            palette.openFor("reaper", farSquare)
            compare(palette.x, root.width - 252 - 8)
            compare(palette.y, root.height - 298 - 8)
        }
        function test_paletteCloses_data() {
            return [
                { tag: "Confirm", how: "confirm", kept: true },
                { tag: "Return", how: "return", kept: true },
                { tag: "Escape", how: "escape", kept: false },
                { tag: "the x", how: "x", kept: false },
                { tag: "a press outside", how: "outside", kept: false },
                { tag: "off the app", how: "offApp", kept: false },
                { tag: "another DAW", how: "other", kept: false }
            ]
        }
        // Every close but Confirm puts the opening colour back; nothing is stored before Confirm.
        function test_paletteCloses(data) {
            const before = backend.dawColor("reaper")
            palette.openFor("reaper", square)
            tryCompare(palette, "opened", true)
            const shade = palette.shades[3]
            palette.pick(shade)
            compare(backend.dawColor("reaper"), shade)
            compare(palette.changed, true)
            verify(!fixtures.configText().includes("daw.color.reaper"))
            if (data.how === "confirm") mouseClick(findChild(palette.contentItem, "paletteConfirm"))
            else if (data.how === "return") keyClick(Qt.Key_Return)
            else if (data.how === "escape") keyClick(Qt.Key_Escape)
            else if (data.how === "x") mouseClick(findChild(palette.contentItem, "paletteClose"))
            else if (data.how === "outside") mouseClick(root, 600, 20)
            else if (data.how === "offApp") { wait(320); backend.pressedOffTheApp() }
            else if (data.how === "other") palette.openFor("protools", square)
            if (data.how !== "other") tryCompare(palette, "visible", false)
            compare(backend.dawColor("reaper"), data.kept ? shade : before)
            compare(fixtures.configText().includes("daw.color.reaper = " + shade), data.kept)
        }
        function test_paletteDefault() {
            backend.setDawColor("reaper", backend.palette()[5])
            palette.openFor("reaper", square)
            tryCompare(palette, "opened", true)
            compare(palette.isDefault, false)
            mouseClick(findChild(palette.contentItem, "paletteDefault"))
            compare(palette.isDefault, true)
            compare(palette.visible, true)
            compare(palette.changed, true)
            keyClick(Qt.Key_Escape)
            tryCompare(palette, "visible", false)
            compare(backend.dawColor("reaper"), backend.palette()[5])
        }
    }
}
