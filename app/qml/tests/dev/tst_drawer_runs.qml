import QtQuick
import QtTest
import Harlune

// A developer build runs the drawer's lanes run from the environment
// (lanes:protools,reaper,120,scrollpair): it opens the drawer on the pair it names, wheels the
// source and pair lanes and reports; the drawer's hooks act on their lanes and windows.
Item {
    id: root
    width: 1400
    height: 500

    AdvancedDrawer { id: drawer; width: root.width; snap: true; maxBodyHeight: 260 }

    TestCase {
        name: "DrawerRuns"
        when: windowShown

        function test_lanesRun() {
            verify(backend.devTools)
            const runs = drawer.devRuns
            verify(runs.lanesRun)
            compare(runs.lanesArgs, ["protools", "reaper", "120", "scrollpair"])
            tryCompare(drawer, "open", true, 3000)
            compare(drawer.laneFrom, "protools")
            compare(drawer.laneTo, "reaper")
            tryCompare(runs, "lanesAt", 2, 3500)
            const src = drawer.grid.lanes[1]
            if (src.tall) verify(src.scrolledTo > 0)
        }

        function test_hooks() {
            tryCompare(drawer, "open", true, 3000)
            const runs = drawer.devRuns
            const src = drawer.grid.lanes[1]
            src.toTop()
            runs.devLaneScroll(1, 40)
            compare(src.scrolledTo, src.tall ? Math.min(40, src.flick.contentHeight - src.flick.height) : 0)
            runs.devLaneSay("table")
            runs.devFlashAll()
            verify(runs.devLaneFind("clips.pt_theme") !== null)
            const mini = runs.devMini()
            tryCompare(mini, "opened", true)
            compare(mini.typed, "lab")
            mini.close()
            runs.devPresetStep("pickto:reaper")
            compare(drawer.pickedTo, "reaper")
        }

        // The synthetic pointer moves what a real one would: a swipe and a drag across the lane
        // block move it sideways, a press, moves and a release drag it, a wheel scrolls a lane.
        function test_pointerHooks() {
            tryCompare(drawer, "open", true, 3000)
            const runs = drawer.devRuns
            const b = drawer.sideways
            drawer.width = 700
            tryVerify(function () { return b.needed && b.contentWidth - b.width > 400 }, 3000)
            const most = b.contentWidth - b.width

            b.contentX = 0
            runs.devSwipe("right", -60, 0, 6)
            const swiped = b.contentX
            verify(swiped >= 120, "swiped to " + swiped)
            runs.devSwipePath("back", [[30, 0], [30, 0], [30, 0], [30, 0]])
            verify(b.contentX < swiped, "swiped back to " + b.contentX + " from " + swiped)
            runs.devSwipe("past the end", -400, 0, 6)
            tryCompare(b, "contentX", most, 2000)

            b.contentX = 0
            runs.devDrag()
            tryVerify(function () { return !b.moving }, 3000)
            verify(b.contentX > 100, "dragged to " + b.contentX)

            b.contentX = 0
            const y = b.height / 2
            shell.devMouse(b, b.width * 0.6, y, 1)
            for (let i = 1; i <= 8; ++i) shell.devMouse(b, b.width * (0.6 - i * 0.05), y, 2)
            shell.devMouse(b, b.width * 0.2, y, 3)
            tryVerify(function () { return !b.moving }, 3000)
            verify(b.contentX > 100, "pressed, moved and let go at " + b.contentX)
            // Kinds that are none of move, press, hold and release do nothing.
            const at = b.contentX
            shell.devMouse(b, b.width / 2, y, 7)
            compare(b.contentX, at)

            // Each turn moves what is under the pointer once, at once: the lane's column takes
            // none for its own flick, and the block under the lane none either.
            const src = drawer.grid.lanes[1]
            verify(src.tall)
            b.contentX = 0
            src.flick.contentY = 0
            runs.wheelLane(1, 60)
            compare(src.scrolledTo, Math.min(60, src.flick.contentHeight - src.flick.height))
            compare(b.contentX, 0)
            shell.devWheel(src.wheelArea, src.width / 2, src.height / 2, 0, 120, 0)
            compare(src.scrolledTo, 0)
            verify(!src.flick.moving)

            // Over a lane's head the block takes the turn: a vertical one moves it sideways, and
            // a sideways one right after moves it once more, not twice.
            const head = src.mapToItem(b, src.width / 2, 15)
            shell.devWheel(b, head.x, head.y, 0, -30, 0)
            compare(b.contentX, 30)
            shell.devWheel(b, head.x, head.y, -40, 0, 0)
            compare(b.contentX, 70)
            verify(!b.moving)
            drawer.width = Qt.binding(function () { return root.width })
        }
    }
}
