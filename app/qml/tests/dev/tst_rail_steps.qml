import QtQuick
import QtTest
import Harlune

// A developer build takes the rail's steps from the environment
// (rail:folders,log,nonsense,all,queueall): after three ticks of waiting they run half a
// second apart, each doing what it names.
Item {
    id: root
    width: 320
    height: 900

    LibraryRail { id: rail; anchors.fill: parent }
    SignalSpy { id: touched; target: rail; signalName: "queueTouched" }
    SignalSpy { id: perfDone; target: rail.devPerf; signalName: "finished" }

    TestCase {
        name: "RailSteps"
        when: windowShown

        function test_stepsRun() {
            verify(backend.devTools)
            compare(backend.devStartOpen, "rail:folders,log,nonsense,all,queueall")
            compare(rail.versionLine.indexOf("1.2 \u00b7 build 340 \u00b7 "), 0)
            compare(backend.library.groupByFolder, false)
            tryCompare(backend.library, "groupByFolder", true, 3000)
            tryCompare(backend.library, "groupByFolder", false, 2500)
            tryCompare(touched, "count", 1, 1500)
        }

        // The timing run goes through every operation over a library of two DAWs and ends;
        // here it leaves the application running.
        function test_timingRun() {
            fixtures.offerReaper(true)
            backend.library.libraryRoot = fixtures.tree("perf")
            backend.library.scanLibrary()
            tryVerify(function () { return !backend.library.scanning && backend.library.libraryCount > 0 }, 5000)
            rail.devPerf.quitAtEnd = false
            rail.devPerf.start()
            verify(rail.devPerf.going)
            compare(rail.devPerf.ops.length, 26)
            rail.devPerf.start()
            tryCompare(perfDone, "count", 1, 90000)
            verify(!rail.devPerf.going)
        }
    }
}
