import QtQuick
import QtTest
import Harlune

// The settings drawer over the real backend: which settings each lane shows for each pair of
// DAWs, the lanes' notes, the converter-version notes, a switch's write and the lane's count
// and Reset, and opening on a bucket's DAW.
Item {
    id: root
    width: 1400
    height: 700

    Component {
        id: flasher
        Item {
            property bool flashWanted: false
            property int flashed: 0
            function flash() { flashed++ }
        }
    }
    Component {
        id: drawerMaker
        AdvancedDrawer { width: 1400; open: true; snap: true }
    }

    // Every flag either converter can be without, for help texts that lack a few of them.
    readonly property var harluneFlags: ["--keep-inaudible-midi", "--truncate-midi-to-clip", "--no-track-colors",
        "--no-clip-colors", "--no-stand-ins", "--skip-missing-fx", "--skip-hidden-tracks", "--skip-inactive-tracks",
        "--plain-fades", "--plain-master"]
    readonly property var sorvantFlags: ["--drop-alt-takes", "--no-stretch", "--offline-bypassed-fx", "--skip-bypassed-fx",
        "--no-video-audio", "--no-stand-ins", "--keep-frozen", "--plain-fades", "--plain-master", "--track-colors",
        "--clip-colors", "--no-placeholders", "--skip-hidden-tracks"]
    function helpWithout(flags, left) {
        return "usage:\n" + flags.filter(function (f) { return left.indexOf(f) < 0 }).map(function (f) { return "  " + f + "\n" }).join("")
    }

    TestCase {
        name: "Drawer"
        when: windowShown

        function make() {
            const d = createTemporaryObject(drawerMaker, root)
            verify(d)
            return d
        }
        function lane(d, i) { return d.grid.lanes[i] }
        // The keys of the settings a lane shows, in the order they stand.
        function shownKeys(l) {
            const out = []
            const kids = l.stack.children
            for (let i = 0; i < kids.length; ++i)
                if (kids[i].visible && typeof kids[i].key === "string" && kids[i].key !== "") out.push(kids[i].key)
            return out
        }
        function setting(l, key) {
            const kids = l.stack.children
            for (let i = 0; i < kids.length; ++i)
                if (kids[i].key === key) return kids[i]
            return null
        }
        function shownHeadings(l) {
            const out = []
            const kids = l.stack.children
            for (let i = 0; i < kids.length; ++i)
                if (kids[i].isHeading === true && kids[i].visible) out.push(kids[i].text)
            return out
        }

        function init() {
            backend.queue.clearQueue()
            fixtures.setConverterHelp("", "", true)
            backend.settings.resetLane(1, "protools", "")
            backend.settings.resetLane(2, "protools", "reaper")
            backend.settings.resetLane(3, "", "reaper")
        }
        function cleanupTestCase() {
            fixtures.setConverterHelp("", "", false)
            backend.queue.clearQueue()
        }

        // A customer build names no developer run, though the environment names a preset bar
        // run here: nothing starts, and the hooks do nothing.
        function test_developerRunsStayInert() {
            if (backend.devTools) skip("a developer build runs them")
            const d = make()
            compare(backend.devStartOpen, "")
            compare(d.devRuns.run, "")
            verify(!d.devRuns.lanesRun)
            compare(d.devRuns.presetSteps.length, 0)
            compare(d.devRuns.devMini(), null)
            wait(1700)
            compare(d.devRuns.lanesAt, 0)
            compare(d.devRuns.presetAt, 0)
            verify(!fixtures.exists("inert-01.png"))
        }
        function test_lanesShowExactlyTheirKeys_data() {
            return [
                { tag: "no source", from: "", to: "", counts: [5, 0, 0, 0] },
                { tag: "Pro Tools to REAPER", from: "protools", to: "reaper", counts: [5, 9, 8, 2] },
                { tag: "REAPER to Pro Tools", from: "reaper", to: "protools", counts: [5, 5, 6, 1] }
            ]
        }
        function test_lanesShowExactlyTheirKeys(data) {
            const d = make()
            d.pickedFrom = data.from
            compare(d.laneFrom, data.from)
            compare(d.laneTo, data.to)
            for (let i = 0; i < 4; ++i) {
                const l = lane(d, i)
                compare(l.which, i)
                compare(shownKeys(l), backend.settings.laneKeys(i, i === 0 || i === 3 ? "" : data.from, i < 2 ? "" : data.to), "lane " + i)
                compare(l.keys.length, data.counts[i], "lane " + i)
            }
        }

        function test_headingsFollowTheirSettings() {
            const d = make()
            d.pickedFrom = "protools"
            compare(shownHeadings(lane(d, 1)), ["Content", "MIDI", "Plug-ins", "Color"])
            compare(shownHeadings(lane(d, 2)), ["Plug-ins", "Content", "Color"])
            d.pickedFrom = "reaper"
            compare(shownHeadings(lane(d, 1)), ["Content", "Plug-ins"])
            compare(setting(lane(d, 1), "fx.bypassed.reaper").names[1], "Inactive")
            d.pickedFrom = ""
            compare(shownHeadings(lane(d, 1)), [])
            compare(shownHeadings(lane(d, 0)), ["Output"])
        }

        function test_notes_data() {
            return [
                { tag: "nothing chosen", from: "", notes: ["", "Choose a source to display its settings.",
                    "Choose a source and a destination to display the settings for the pair.",
                    "Choose a destination to display its settings."] },
                { tag: "a source and its destination", from: "reaper", notes: ["", "", "", ""] }
            ]
        }
        function test_notes(data) {
            const d = make()
            d.pickedFrom = data.from
            for (let i = 0; i < 4; ++i) compare(lane(d, i).note, data.notes[i], "lane " + i)
        }

        // With only the Pro Tools-to-REAPER converter, both boxes are labels on their one DAW.
        function test_oneConverterChoosesItself() {
            fixtures.setConverterHelp("", "", false)
            const d = make()
            compare(d.fromChoices, ["protools"])
            compare(d.laneFrom, "protools")
            compare(d.laneTo, "reaper")
            compare(lane(d, 2).note, "")
        }

        function test_converterVersionNotes() {
            fixtures.setConverterHelp(helpWithout(root.harluneFlags, ["--skip-hidden-tracks", "--keep-inaudible-midi"]),
                                      helpWithout(root.sorvantFlags, ["--skip-bypassed-fx", "--track-colors"]), true)
            const d = make()
            d.pickedFrom = "protools"
            const src = lane(d, 1)
            verify(setting(src, "content.skip_hidden").line.endsWith(" Needs converter v268 or later."))
            verify(setting(src, "midi.keep_inaudible").line.endsWith(" Needs converter v221 or later."))
            verify(!setting(src, "content.skip_inactive").line.includes("Needs"))
            d.pickedFrom = "reaper"
            const modes = setting(src, "fx.bypassed.reaper")
            verify(modes.lines[2].endsWith(" Needs a newer REAPER to Pro Tools converter."))
            verify(!modes.lines[1].includes("Needs"))
            compare(setting(lane(d, 2), "color.track_scheme.reaper.protools").line, "Needs a newer REAPER to Pro Tools converter.")
            verify(!setting(lane(d, 2), "color.clip_scheme.reaper.protools").line.includes("Needs"))
            // A found REAPER-to-Pro Tools converter whose help is empty lists nothing.
            fixtures.setConverterHelp("", "", true)
            verify(setting(src, "fx.bypassed.reaper").lines[1].includes("Needs"))
            verify(setting(src, "content.skip_hidden.reaper").line.endsWith(" Needs a newer REAPER to Pro Tools converter."))
        }

        // A switch writes its property; the lane counts it and Reset puts it back.
        function test_switchCountAndReset() {
            const d = make()
            d.pickedFrom = "protools"
            const src = lane(d, 1)
            const sw = setting(src, "content.no_click")
            compare(sw.checked, false)
            compare(src.changed, 0)
            sw.toggled(true)
            compare(backend.settings.noClick, true)
            compare(sw.checked, true)
            compare(sw.flashWanted, true)
            compare(src.changed, 1)
            const stands = setting(lane(d, 2), "fx.no_stand_ins")
            compare(stands.checked, true)
            stands.toggled(false)
            compare(backend.settings.noStandIns, true)
            compare(lane(d, 2).changed, 1)
            backend.settings.resetLane(1, "protools", "")
            compare(backend.settings.noClick, false)
            compare(src.changed, 0)
            compare(src.changedHeld, 1)
            backend.settings.resetLane(2, "protools", "reaper")
            compare(stands.checked, true)
            // The Pro Tools theme has no default: it is never counted.
            backend.settings.ptTheme = 2
            compare(src.changed, 0)
            backend.settings.ptTheme = 0
        }

        function test_lockedDuringARun() {
            const d = make()
            d.pickedFrom = "protools"
            fixtures.setConverting(true)
            compare(d.grid.locked, true)
            compare(lane(d, 1).stack.enabled, false)
            compare(d.presetCtl.locked, true)
            fixtures.setConverting(false)
            compare(lane(d, 1).stack.enabled, true)
        }

        function test_showFor() {
            const d = make()
            d.open = false
            d.pickedTo = "protools"
            d.showFor("reaper")
            compare(d.open, true)
            compare(d.laneFrom, "reaper")
            compare(d.laneTo, "protools")
            d.showFor("reaper")
            compare(d.open, false)
            d.showFor("cubase")
            compare(d.open, true)
            compare(d.pickedFrom, "")
            compare(d.laneFrom, "")
            backend.queue.askBucketSettings("protools")
            compare(d.laneFrom, "protools")
        }

        // A source picked in the box is dropped when the queue turns to another DAW.
        function test_queueDropsThePick() {
            const d = make()
            d.pickedFrom = "reaper"
            backend.queue.addPaths(fixtures.copies("protools/RegionTest.zud", 1, "Lane"))
            tryCompare(backend.queue, "queueCount", 1)
            compare(d.queuedFrom, "protools")
            compare(d.pickedFrom, "")
            compare(d.laneFrom, "protools")
            d.pickedFrom = "reaper"
            compare(d.laneFrom, "reaper")
        }

        // The walk flashes everything under the body that wants it, at once on an open drawer and
        // once the drawer has grown on a closed one.
        function test_showChangedFlashes() {
            const d = make()
            const on = flasher.createObject(d.body, { flashWanted: true })
            const off = flasher.createObject(d.body, { flashWanted: false })
            d.showChanged()
            d.showChanged()
            tryCompare(on, "flashed", 1)
            compare(off.flashed, 0)
            d.open = false
            d.showChanged()
            compare(d.open, true)
            wait(Theme.slow / 2)
            compare(on.flashed, 1)
            tryCompare(on, "flashed", 2)
            on.destroy()
            off.destroy()
        }

        // A lane taller than its room brings its first changed setting into view, no further.
        function test_revealFirstChanged() {
            const d = make()
            d.pickedFrom = "protools"
            d.maxBodyHeight = 220
            const src = lane(d, 1)
            tryCompare(src, "tall", true)
            src.revealFirstChanged()
            compare(src.scrolledTo, 0)
            backend.settings.truncateMidi = true
            const sw = setting(src, "midi.truncate_to_clip")
            src.revealFirstChanged()
            verify(src.scrolledTo > 0)
            const top = sw.mapToItem(src.stack, 0, 0).y
            compare(src.scrolledTo, Math.min(src.flick.contentHeight - src.flick.height, top + sw.height + Theme.s3 - src.flick.height))
            src.toTop()
            compare(src.scrolledTo, 0)
            // A change of a description glides just far enough to show it.
            src.ensureVisible(sw)
            tryVerify(function () { return src.scrolledTo > 0 })
            backend.settings.truncateMidi = false
        }

        function test_dawBoxes() {
            const d = make()
            const from = findChild(d, "fromBox")
            const to = findChild(d, "toBox")
            compare(from.choosable, true)
            compare(from.shownName, "Choose a source")
            compare(to.choosable, false)
            compare(to.shownName, "Choose a destination")
            from.picked("reaper")
            compare(d.laneTo, "protools")
            compare(from.shownName, "REAPER")
            compare(to.shownName, "Pro Tools")
            fixtures.setConverting(true)
            compare(from.enabled, false)
            fixtures.setConverting(false)
        }

        function test_needsFunctions() {
            fixtures.setConverterHelp(helpWithout(root.harluneFlags, ["--plain-fades"]), helpWithout(root.sorvantFlags, []), true)
            const d = make()
            compare(d.needs("--plain-fades", "v297"), " Needs converter v297 or later.")
            compare(d.needs("--plain-fades"), " Needs converter v221 or later.")
            compare(d.needs("--plain-master", "v307"), "")
            compare(d.needsR("--no-placeholders"), "")
            fixtures.setConverterHelp("", "", true)
            compare(d.needs("--plain-fades", "v297"), "")
            compare(d.needsR("--no-placeholders"), " Needs a newer REAPER to Pro Tools converter.")
        }
    }
}
