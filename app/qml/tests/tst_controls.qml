import QtQuick
import QtQuick.Controls
import QtTest
import Harlune

// The shared controls: what they emit, what they count, what they draw.
Item {
    id: root
    width: 640
    height: 480

    Checkbox { id: box; x: 40; y: 40 }
    SignalSpy { id: toggledSpy; target: box; signalName: "toggled" }

    MouseArea {
        id: opener
        x: 300; y: 20; width: 80; height: 24
        onPressed: menu.menuPressed()
        onClicked: menu.popupFrom(opener, 0, opener.height + 4)
    }
    DarkMenu {
        id: menu
        title: "Sort"
        Action { text: "\u2713  Sort by name" }
        Action { text: "      Sort by newest" }
        Action { text: "Rename\u2026\t" + Theme.keys("F2") }
        DarkMenu {
            id: flyout
            title: "Options"
            minWidth: 130
            Action { id: renameAction; text: "Rename" }
            Action { text: "Delete" }
        }
    }
    SignalSpy { id: renameSpy; target: renameAction; signalName: "triggered" }
    Component {
        id: looseMenu
        DarkMenu { title: "Loose"; Action { text: "One" } }
    }

    NoteBox { id: noteBox; x: 40; y: 200; width: 300; height: 120 }
    TextEdit { id: clipSource; visible: false }

    ChevronButton { id: chevron; x: 40; y: 360 }
    SignalSpy { id: foldSpy; target: chevron; signalName: "toggled" }
    Rectangle { id: elsewhere; x: 100; y: 360; width: 20; height: 20; focus: false; activeFocusOnTab: true }
    Shortcut { id: pause; sequence: "Space"; context: Qt.WindowShortcut }
    SignalSpy { id: pauseSpy; target: pause; signalName: "activated" }

    Dot { id: dangerDot; x: 200; y: 360; tone: Theme.danger }
    TickGlyph { id: tick; x: 220; y: 360; width: 11; height: 11 }
    GlyphIcon { id: glyph; x: 240; y: 360 }
    TurnArrow { id: turn; x: 260; y: 360 }
    TextButton { id: emptyButton; x: 300; y: 360 }
    DawSwatch { id: swatch; x: 340; y: 360 }
    SearchGlyph { id: glass; x: 360; y: 360 }

    TestCase {
        name: "Controls"
        when: windowShown

        function cleanup() {
            Theme.mode = "dark"
            menu.close()
            flyout.close()
            toggledSpy.clear()
        }
        function pointsOf(list) { return list.map(function (p) { return [Math.round(p.x * 1000) / 1000, Math.round(p.y * 1000) / 1000] }) }

        function test_checkboxAsksAndWaits() {
            mouseClick(box)
            compare(toggledSpy.count, 1)
            compare(toggledSpy.signalArguments[0][0], true)
            verify(!box.checked, "the owner sets checked")
            box.checked = true
            mouseClick(box)
            compare(toggledSpy.signalArguments[1][0], false)
            box.checked = false
        }
        function test_checkboxReach_data() { return [{ off: 5, hits: 1 }, { off: 7, hits: 0 }] }
        function test_checkboxReach(d) {
            mouseClick(box, -d.off, 9)
            compare(toggledSpy.count, d.hits)
        }
        function test_checkboxTick_data() {
            return [{ size: 14, stroke: 2, lift: 1 }, { size: 18, stroke: 2.34, lift: 1 }, { size: 25, stroke: 3.25, lift: 2 }]
        }
        function test_checkboxTick(d) {
            box.size = d.size
            fuzzyCompare(box.tickStroke, d.stroke, 0.0001)
            compare(box.tickLift, d.lift)
            fuzzyCompare(box.tickSide, 0.62 * d.size, 0.0001)
            box.size = 18
        }

        function test_openerPressOfAnOpenMenuClosesIt() {
            wait(100)  // the menu the last case closed
            mouseClick(opener)
            tryVerify(function () { return menu.opened })
            mousePress(opener)
            mouseRelease(opener)
            wait(50)
            verify(!menu.visible, "the opener's press and release leave the menu closed")
            wait(100)
            mouseClick(opener)
            tryVerify(function () { return menu.opened }, 1000, "a second click opens it")
        }

        function test_menuCountsWithItsFlyout() {
            compare(Theme.menusOpen, 0)
            menu.popup(root, 300, 60)
            tryVerify(function () { return menu.opened })
            compare(Theme.menusOpen, 1)
            compare(Theme.popupsOpen, 1)
            menu.currentIndex = 3
            keyClick(Qt.Key_Right)
            tryVerify(function () { return flyout.opened })
            compare(Theme.menusOpen, 2)
            flyout.currentIndex = 0
            keyClick(Qt.Key_Return)
            tryVerify(function () { return !menu.visible && !flyout.visible })
            compare(renameSpy.count, 1)
            compare(Theme.menusOpen, 0)
            compare(Theme.popupsOpen, 0)
        }

        function test_menuDestroyedOpenGivesBackItsCount() {
            const m = looseMenu.createObject(root)
            m.popup(root, 10, 10)
            tryVerify(function () { return m.opened })
            compare(Theme.menusOpen, 1)
            m.destroy()
            tryVerify(function () { return Theme.menusOpen === 0 && Theme.popupsOpen === 0 })
        }

        function test_menuRows() {
            menu.popup(root, 300, 60)
            tryVerify(function () { return menu.opened })
            const ticked = menu.itemAt(0), padded = menu.itemAt(1), keyed = menu.itemAt(2)
            verify(ticked.ticked && !padded.ticked)
            compare(ticked.words, "Sort by name")
            compare(padded.words, "Sort by newest")
            compare(findChild(ticked, "rowLabel").x, findChild(padded, "rowLabel").x)
            compare(keyed.words, "Rename\u2026")
            compare(keyed.aside, "F2")
            verify(menu.width >= 230)
        }

        function test_noteBoxCountAndLimit() {
            const area = noteBox.area
            area.text = "x".repeat(3999)
            verify(!findChild(noteBox, "count").visible)
            area.text = "x".repeat(4000)
            const count = findChild(noteBox, "count")
            verify(count.visible)
            compare(count.text, "4,000 / 5,000")
            verify(Qt.colorEqual(count.color, Theme.textFaint))
            area.text = ""
            clipSource.text = "y".repeat(6000)
            clipSource.selectAll()
            clipSource.copy()
            area.forceActiveFocus()
            area.paste()
            compare(area.length, 5000)
            compare(area.cursorPosition, 5000)
            compare(count.text, "5,000 / 5,000")
            verify(Qt.colorEqual(count.color, Theme.attention))
            area.text = ""
        }

        function test_chevronClaimsSpaceOnlyWithFocus() {
            foldSpy.clear()
            pauseSpy.clear()
            chevron.forceActiveFocus(Qt.TabFocusReason)
            verify(chevron.activeFocus)
            verify(chevron.keyFocus, "the keyboard's focus shows the ring")
            keyClick(Qt.Key_Space)
            compare(foldSpy.count, 1)
            compare(pauseSpy.count, 0)
            keyClick(Qt.Key_Return)
            compare(foldSpy.count, 2)
            elsewhere.forceActiveFocus()
            keyClick(Qt.Key_Space)
            compare(foldSpy.count, 2)
            compare(pauseSpy.count, 1)
            mouseClick(chevron)
            compare(foldSpy.count, 3)
            verify(chevron.activeFocus && !chevron.keyFocus, "a press gives the focus without the ring")
        }

        function test_dotOnLight() {
            Theme.mode = "light"
            verify(Qt.colorEqual(dangerDot.ink, "#d42626"))
            Theme.mode = "dark"
            verify(Qt.colorEqual(dangerDot.ink, Theme.danger))
        }

        function test_tickPoints() {
            const path = findChild(tick, "tickPath")
            fuzzyCompare(path.strokeWidth, 1.76, 0.0001)
            const p = [[path.startX, path.startY], [path.pathElements[0].x, path.pathElements[0].y],
                       [path.pathElements[1].x, path.pathElements[1].y]]
            const want = [[1.54, 5.28], [4.4, 7.92], [9.46, 2.42]]
            for (let i = 0; i < 3; ++i) {
                fuzzyCompare(p[i][0], want[i][0], 0.0001)
                fuzzyCompare(p[i][1], want[i][1], 0.0001)
            }
            tick.width = 10
            fuzzyCompare(path.strokeWidth, 1.6, 0.0001)
            tick.width = 11
        }

        function test_glyphOutlines() {
            const gear = glyph.gearOutline()
            compare(gear.length, 33)
            compare(pointsOf(gear.slice(0, 4)), [[6.403, 2.93], [6.57, 0.966], [8.43, 0.966], [8.597, 2.93]])
            const xs = gear.map(function (p) { return p.x })
            fuzzyCompare(Math.min.apply(null, xs), 0.966, 0.001)
            fuzzyCompare(Math.max.apply(null, xs), 14.034, 0.001)
            compare(glyph.ring(2.1).length, 21)
            const cross = glyph.crossOutline()
            compare(cross.length, 13)
            compare(pointsOf(cross.slice(0, 3)), [[10.47, 3.682], [11.318, 4.53], [8.349, 7.5]])
            compare(glyph.ring2(2.5, 7.5, 1.3).length, 17)
        }

        function test_turnArrowPoints() {
            compare(pointsOf(turn.points()), [[5.16, 3.32], [8.84, 7], [5.16, 10.68]])
            turn.reach = 2.6
            compare(pointsOf(turn.points()), [[4.92, 2.84], [9.08, 7], [4.92, 11.16]])
            turn.reach = 2.3
        }

        function test_smallSizes() {
            compare([emptyButton.implicitWidth, emptyButton.implicitHeight], [32, 28])
            compare(swatch.radius, 2)
            verify(Qt.colorEqual(swatch.color, "#9494a0"), "an empty DAW id is the backend's grey")
            swatch.daw = "reaper"
            verify(Qt.colorEqual(swatch.color, "#10b3c2"))
            swatch.size = 24
            fuzzyCompare(swatch.radius, 5.28, 0.0001)
            compare(glass.lens, 9)
            glass.size = 11
            compare(glass.lens, 8)
        }
    }
}
