import QtQuick
import QtTest
import Harlune

// A developer build's palette steps (rail:palette=reaper,shade=3,confirm,palette=reaper,default,
// cancel,palette=protools,shade=1,color): a confirmed shade stays, a previewed own colour goes
// back on cancel; and the rail's hooks for the main window's start steps.
Item {
    id: root
    width: 900
    height: 900

    DawPalette { id: palette; parent: root }
    LibraryRail { id: rail; width: 320; height: root.height; dawPalette: palette }

    // Every colour REAPER and Pro Tools were drawn in, in order.
    property var reaperSeen: []
    property var protoolsSeen: []
    Connections {
        target: backend
        function onDawsChanged() {
            const r = backend.dawColor("reaper"), p = backend.dawColor("protools")
            if (root.reaperSeen[root.reaperSeen.length - 1] !== r) root.reaperSeen.push(r)
            if (root.protoolsSeen[root.protoolsSeen.length - 1] !== p) root.protoolsSeen.push(p)
        }
    }

    TestCase {
        name: "RailPalette"
        when: windowShown

        function test_a_steps() {
            fixtures.offerReaper(true)
            const shades = backend.palette()
            const ownReaper = backend.dawDefaultColor("reaper")
            tryVerify(function () { return palette.visible && palette.daw === "reaper" }, 5000)
            tryVerify(function () { return palette.visible && palette.daw === "protools" }, 8000)
            tryVerify(function () { return backend.dawColor("protools") === shades[1] }, 3000)
            compare(backend.dawColor("reaper"), shades[3])
            const seen = root.reaperSeen.join(" ")
            verify(seen.indexOf([shades[3], ownReaper, shades[3]].join(" ")) >= 0, seen)
            palette.close()
            tryCompare(palette, "visible", false)
            verify(backend.dawColor("protools") !== shades[1] || backend.dawDefaultColor("protools") === shades[1])
            backend.setDawColor("reaper", ownReaper)
        }

        function test_b_hooks() {
            rail.devFilter("kick")
            compare(rail.filterField.text, "kick")
            rail.devEditMenu()
            compare(rail.filterField.text, "jam")
            compare(rail.filterField.selectedText, "jam")
            rail.filterField.text = ""
            compare(rail.devMini(0), palette)
            tryCompare(palette, "visible", true)
            compare(palette.daw, "protools")
            palette.close()
            tryCompare(palette, "visible", false)
        }
    }
}
