import QtQuick
import QtTest
import Harlune

// A developer build opens the rail's places list and its find window by the rail's steps
// (rail:places,find); the places list's buttons close it before they ask.
Item {
    id: root
    width: 900
    height: 900

    LibraryRail { id: rail; width: 320; height: root.height }
    SignalSpy { id: added; target: rail.devPlaces.item ? rail.devPlaces.item.places : null; signalName: "addRequested" }

    TestCase {
        name: "PlacesFind"
        when: windowShown

        function test_steps_open_both() {
            verify(rail.devPlaces.item !== null)
            const places = rail.devPlaces.item.places
            const find = rail.devPlaces.item.find
            tryCompare(places, "opened", true, 4000)
            compare(places.width, 380)
            verify(places.x >= 8 && places.x + places.width <= root.width - 8)
            tryCompare(find, "opened", true, 3000)
            compare(find.title, "Find on this computer")
            find.close()
            tryCompare(find, "visible", false)
        }

        function test_buttons_close_first() {
            const places = rail.devPlaces.item.places
            places.openUnder(rail.rootField)
            tryCompare(places, "opened", true)
            const p = rail.rootField.mapToItem(null, 0, rail.rootField.height + 4)
            compare(places.y, p.y)
            places.ask("add")
            compare(added.count, 1)
            tryCompare(places, "visible", false)
        }
    }
}
