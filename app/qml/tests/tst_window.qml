// backend: recording
import QtQuick
import QtTest
import Harlune
import "qrc:/Harlune/WindowFit.js" as Fit
import "qrc:/Harlune/Notices.js" as Notices

// The window's first size and place, the two notices' words, and the tour's cards.
Item {
    id: root
    width: 1400
    height: 900

    Rectangle { id: a; x: 0; y: 0; width: 250; height: 900 }
    Rectangle { id: b; x: 300; y: 60; width: 400; height: 300 }
    Tour {
        id: tour
        anchors.fill: parent
        steps: [
            { title: "Library", target: a, body: "one" }, { title: "Queue", targets: [a, b], body: "two" },
            { title: "Copy media", target: b, body: "three" }, { title: "Settings", target: b, body: "four" },
            { title: "Convert", target: b, body: "five" }, { title: "Conversions", target: b, view: 1, body: "six" },
            { title: "Help", body: "Help opens this tour, keyboard shortcuts, app settings and problem reports." }
        ]
    }
    SignalSpy { id: viewSpy; target: tour; signalName: "viewRequested" }

    TestCase {
        name: "Window"
        when: windowShown

        function find(item, name) {
            if (item.objectName === name) return item
            for (let i = 0; i < item.children.length; ++i) {
                const hit = find(item.children[i], name)
                if (hit) return hit
            }
            return null
        }

        function test_firstSize_data() {
            return [
                { tag: "2560x1400", w: 2560, h: 1400, size: [1720, 1040], mins: [1280, 680] },
                { tag: "1920x1050", w: 1920, h: 1050, size: [1480, 900], mins: [1280, 680] },
                { tag: "1440x875", w: 1440, h: 875, size: [1370, 760], mins: [1280, 680] },
                { tag: "1366x738", w: 1366, h: 738, size: [1280, 680], mins: [1280, 680] },
                { tag: "1280x696", w: 1280, h: 696, size: [1280, 680], mins: [1280, 680] },
                { tag: "1024x600", w: 1024, h: 600, size: [1024, 600], mins: [1024, 600] },
                { tag: "no screen", w: 0, h: 0, size: null, mins: [1280, 680] },
                { tag: "saved too large", w: 1440, h: 875, saved: [1600, 1000], size: [1370, 760], mins: [1280, 680] },
                { tag: "saved fits", w: 1920, h: 1050, saved: [1600, 1000], size: [1600, 1000], mins: [1280, 680] },
                { tag: "saved too small", w: 1920, h: 1050, saved: [1000, 500], size: [1480, 900], mins: [1280, 680] }
            ]
        }
        function test_firstSize(d) {
            const m = Fit.mins(d.w > 0 ? { w: d.w, h: d.h } : {})
            compare([m.w, m.h], d.mins)
            if (!d.size) return
            const saved = d.saved ? { w: d.saved[0], h: d.saved[1] } : { w: 0, h: 0 }
            const s = Fit.firstSize({ w: d.w, h: d.h }, m, saved)
            compare([s.w, s.h], d.size)
        }
        function test_place_data() {
            const one = [{ x: 0, y: 0, w: 2560, h: 1400 }]
            const two = [{ x: -1920, y: 0, w: 1920, h: 1080 }, { x: 0, y: 0, w: 2560, h: 1400 }]
            return [
                { tag: "never saved", x: -1, y: -1, screens: one, kept: false },
                { tag: "on the screen", x: 100, y: 80, screens: one, kept: true },
                { tag: "off the right", x: 3000, y: 80, screens: one, kept: false },
                { tag: "too near the edge", x: 2400, y: 80, screens: one, kept: false },
                { tag: "left monitor", x: -1500, y: 40, screens: two, kept: true },
                { tag: "unplugged left monitor", x: -1500, y: 40, screens: one, kept: false }
            ]
        }
        function test_place(d) { compare(Fit.placeKept({ x: d.x, y: d.y }, d.screens), d.kept) }

        function test_notices() {
            const twelve = []
            for (let i = 1; i <= 12; ++i) twelve.push("F" + i + ".zud, empty file (0 bytes)")
            const body = Notices.refusedBody(twelve).split("\n")
            compare(body.length, 9)
            compare(body[7], "F8.zud, empty file (0 bytes)")
            compare(body[8], "and 4 more")
            compare(Notices.refusedTitle(twelve), "These files were not added")
            compare(Notices.refusedTitle(["A.zud, damaged or incomplete file"]), "This file was not added")
            compare(Notices.refusedBody(["A.zud, damaged or incomplete file"]), "A.zud, damaged or incomplete file")
            compare(Notices.olderBody(["Old.ptf"]),
                    "quorvel converts .zud sessions, from Pro Tools 10 and later. Old.ptf was not added to the queue."
                    + "\n\nTo convert an older session, open the session in Pro Tools 10 or later and save a copy as .zud.")
            verify(Notices.olderBody(["A.ptf", "B.pts"]).indexOf("These were not added to the queue: A.ptf, B.pts.") > 0)
        }

        function run(ending) {
            backend.settings.tourSeen = false
            tour.start()
            verify(tour.active)
            verify(Theme.tourUp)
            const count = find(tour, "tourCount"), next = find(tour, "tourNext")
            compare(count.text, "1 of 7")
            compare(find(tour, "tourBack").visible, false)
            return [count, next]
        }
        function test_tourCardsAndDone() {
            const parts = run()
            for (let k = 2; k <= 7; ++k) {
                tour.next()
                tryCompare(tour, "swapping", false)
                compare(parts[0].text, k + " of 7")
            }
            compare(parts[1].label, "Done")
            compare(find(tour, "tourTitle").text, "Help")
            tour.next()
            verify(!tour.active)
            verify(backend.settings.tourSeen)
            verify(!Theme.tourUp)
            tryCompare(tour, "visible", false)
        }
        function test_tourEscapeAndSkip() {
            run()
            keyClick(Qt.Key_Escape)
            verify(!tour.active)
            verify(backend.settings.tourSeen)
            tryCompare(tour, "visible", false)
            run()
            mouseClick(find(tour, "tourSkip"))
            verify(!tour.active)
            verify(backend.settings.tourSeen)
            tryCompare(tour, "visible", false)
        }
        function test_tourSpotStaysInside() {
            run()
            const s = tour.spot
            verify(s.x >= 2 && s.y >= 2)
            verify(s.x + s.width <= tour.width - 2 && s.y + s.height <= tour.height - 2)
            tour.stop()
            tryCompare(tour, "visible", false)
        }
    }
}
