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
    ArrowGlyph { id: arrow; x: 380; y: 360 }
    Component {
        id: freshArrow
        ArrowGlyph { x: 420; y: 400; color: "#ff0000" }
    }
    Rectangle {
        id: glowing
        x: 480; y: 400; width: 100; height: 40; radius: 6
        Glow { id: glow }
    }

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

        function shapePoints(path) {
            const out = [[path.startX, path.startY]]
            for (let i = 0; i < path.pathElements.length; ++i)
                out.push([path.pathElements[i].x, path.pathElements[i].y])
            return out
        }
        function arrowPaths(a) {
            const m = {}
            for (let i = 0; i < a.data.length; ++i)
                if (a.data[i].objectName === "shaft" || a.data[i].objectName === "head") m[a.data[i].objectName] = a.data[i]
            return m
        }
        function roundedPoints(pts) {
            return pts.map(function (p) { return [Math.round(p[0] * 10) / 10, Math.round(p[1] * 10) / 10] })
        }

        // The arrow's geometry follows its box: the head from the height in a wide box, from the
        // width in a narrow one; the stroke thickens only the shaft.
        function test_arrowGeometry() {
            compare([arrow.width, arrow.height], [30, 14])
            const p = arrowPaths(arrow)
            verify(p.shaft && p.head)
            compare([p.shaft.strokeWidth, p.head.strokeWidth], [-1, -1])
            // Table: width, height, stroke; mid, head, shaft points, head points.
            const cases = [
                [30, 14, 2, 7, 11.2, [[0, 6], [19.8, 6], [19.8, 8], [0, 8], [0, 6]],
                 [[30, 7], [18.8, 0.5], [18.8, 13.5], [30, 7]]],
                [20, 14, 2, 7, 9, [[0, 6], [12, 6], [12, 8], [0, 8], [0, 6]],
                 [[20, 7], [11, 0.5], [11, 13.5], [20, 7]]],
                [30, 14, 4, 7, 11.2, [[0, 5], [19.8, 5], [19.8, 9], [0, 9], [0, 5]],
                 [[30, 7], [18.8, 0.5], [18.8, 13.5], [30, 7]]],
            ]
            for (const c of cases) {
                arrow.width = c[0]
                arrow.height = c[1]
                arrow.stroke = c[2]
                compare([arrow.mid, Math.round(arrow.head * 10) / 10], [c[3], c[4]], "box " + c[0] + " x " + c[1])
                compare(roundedPoints(shapePoints(p.shaft)), c[5], "shaft in " + c[0] + " x " + c[1] + ", stroke " + c[2])
                compare(roundedPoints(shapePoints(p.head)), c[6], "head in " + c[0] + " x " + c[1])
            }
            arrow.width = Qt.binding(function () { return arrow.implicitWidth })
            arrow.height = Qt.binding(function () { return arrow.implicitHeight })
            arrow.stroke = 2
            arrow.color = "#00ff00"
            compare([p.shaft.fillColor, p.head.fillColor].map(function (c) { return Qt.colorEqual(c, "#00ff00") }), [true, true])
        }

        // An arrow made in a shown window is there in the first frame drawn with it.
        function test_arrowInTheFirstFrame() {
            const a = freshArrow.createObject(root)
            const img = grabImage(root)
            const shaft = img.pixel(a.x + 8, a.y + 7)
            const tipSide = img.pixel(a.x + 26, a.y + 7)
            const above = img.pixel(a.x + 8, a.y + 2)
            a.destroy()
            verify(Qt.colorEqual(shaft, "#ff0000"), "the shaft is drawn: " + shaft)
            verify(Qt.colorEqual(tipSide, "#ff0000"), "the head is drawn: " + tipSide)
            verify(!Qt.colorEqual(above, "#ff0000"), "nothing above the shaft")
        }

        function glowBehavior() { return fixtures.behaviorIn(glow) }
        function glowCanvas() {
            for (let i = 0; i < glow.children.length; ++i)
                if (glow.children[i].renderStrategy !== undefined) return glow.children[i]
            return null
        }

        // The glow rests even at the middle, lifts with the pointer near it, shows past 0.01,
        // and its canvas repaints only at twelfths of the control.
        function test_glowRestAndLift() {
            compare([glow.cursorX, glow.cursorY, glow.centerLift], [0.5, 0.5, 1])
            compare([glow.width, glow.height, glow.z], [100, 40, -1])
            verify(!glow.visible)
            const canvas = glowCanvas()
            verify(canvas)
            compare([canvas.width, canvas.height], [140, 80])
            const beh = glowBehavior()
            beh.enabled = false
            // Table: strength, cursor x, cursor y; visible, lift, canvas opacity.
            const cases = [
                [0.01, 0.5, 0.5, false, 1, 0.01],
                [0.02, 0.5, 0.5, true, 1, 0.02],
                [1, 0.5, 0.5, true, 1, 1],
                [1, 0.75, 0.5, true, 0.5, 0.93],
                [1, 1, 0.5, true, 0, 0.86],
                [1, 0, 0, true, 0, 0.86],
            ]
            for (const c of cases) {
                glow.strength = c[0]
                glow.cursorX = c[1]
                glow.cursorY = c[2]
                compare(glow.visible, c[3], "strength " + c[0])
                compare(glow.centerLift, c[4], "pointer at " + c[1] + ", " + c[2])
                fuzzyCompare(canvas.opacity, c[5], 0.0001)
            }
            glow.cursorX = 0.5
            glow.cursorY = 0.5
            compare([canvas.cx, canvas.cy], [70, 40])
            glow.cursorX = 0.54
            compare(canvas.cx, 70)
            glow.cursorX = 0.5417
            fuzzyCompare(canvas.cx, 20 + 7 / 12 * 100, 0.0001)
            glow.cursorX = 0.5
            const a = glow.stopAlphas().map(function (v) { return Math.round(v * 10000) / 10000 })
            compare(a, [1, 0.9839, 0.9378, 0.8679, 0.7832, 0.6932, 0.6066, 0.5298, 0.4664, 0.4173, 0.3817])
            glow.evenness = 1
            compare(glow.stopAlphas(), [1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1])
            glow.evenness = 0.32
            glow.strength = 0
            beh.enabled = true
        }

        // The glow fades in over 200 ms and out over 320 ms; a fade out started while it is still
        // coming in runs from where the strength stood.
        function test_glowFades() {
            const beh = glowBehavior()
            verify(beh)
            glow.strength = 1
            compare(beh.animation.duration, 200)
            compare(beh.animation.easing.type, Easing.OutCubic)
            tryVerify(function () { return glow.strength > 0.05 }, 5000)
            glow.strength = 0
            verify(glow.strength > 0.05, "the fade out starts from where the fade in stood")
            compare(beh.animation.duration, 320)
            tryCompare(glow, "strength", 0, 5000)
            verify(!glow.visible)
        }
    }
}
