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
    }
}
