import QtQuick
import QtQuick.Controls
import QtTest
import Harlune

// The library rail over the real backend and a library tree of two DAWs: its words, the path
// box, the filter's pause, the buckets and folders against the backend's geometry, what a
// click on a row does to the queue, the empty list's words and the footer; the edge fade and
// the lockup's measures.
Item {
    id: root
    width: 320
    height: 900

    LibraryRail { id: rail; anchors.fill: parent; pane: 1 }
    Component { id: railMaker; LibraryRail { width: 300; height: 600 } }
    Component {
        id: fadeMaker
        Flickable {
            id: flick
            width: 100
            height: 100
            clip: true
            contentHeight: 400
            property alias fade: fade
            EdgeFade { id: fade; view: flick; size: 24; barInset: 10 }
        }
    }
    SignalSpy { id: touched; target: rail; signalName: "queueTouched" }
    SignalSpy { id: changed; target: backend.library; signalName: "libraryChanged" }
    SignalSpy { id: nudged; target: backend.queue; signalName: "rowNudged" }
    SignalSpy { id: copies; target: backend.queue; signalName: "copiesShown" }

    TestCase {
        id: tc
        name: "Rail"
        when: windowShown

        function find(item, name) {
            if (item.objectName === name) return item
            for (let i = 0; i < item.children.length; ++i) {
                const hit = find(item.children[i], name)
                if (hit) return hit
            }
            return null
        }
        function rowItem(i) { return rail.list.itemAtIndex(i) }
        function indexOfName(n) {
            for (let i = 0; i < rail.list.count; ++i) {
                const it = rowItem(i)
                if (it && it.name === n) return i
            }
            return -1
        }
        property string treeRoot: ""
        function scanTree() {
            if (treeRoot === "") treeRoot = fixtures.tree("lib")
            backend.library.libraryMode = "folder"
            backend.library.showBackups = false
            backend.library.showOwnOutput = false
            backend.library.groupByFolder = false
            rail.filterField.text = ""
            backend.library.filter = ""
            backend.queue.clearQueue()
            fixtures.setConverting(false)
            backend.library.libraryRoot = treeRoot
            backend.library.scanLibrary()
            tryVerify(function () { return !backend.library.scanning && backend.library.libraryCount === 5 }, 5000)
        }
        function initTestCase() { fixtures.offerReaper(true) }
        function openBuckets() {
            for (const d of ["protools", "reaper"]) if (!backend.library.bucketOpen(d, 0)) backend.library.toggleBucket(d)
            wait(50)
        }

        function test_counts_data() {
            return [
                { tag: "none", n: 0, text: "" },
                { tag: "one", n: 1, text: "1 file" },
                { tag: "two", n: 2, text: "2 files" },
                { tag: "thousands", n: 5085, text: "5,085 files" },
                { tag: "under 100k", n: 99999, text: "99,999 files" },
                { tag: "100k", n: 100000, text: "100k files" },
                { tag: "rounded down", n: 100499, text: "100k files" },
                { tag: "rounded up", n: 100500, text: "101k files" },
            ]
        }
        function test_counts(d) { compare(rail.countText(d.n), d.text) }

        function test_versions_data() {
            return [
                { tag: "plain", v: "1.2", line: "Version 1.2" },
                { tag: "beta", v: "1.0 beta 3", line: "Version 1.0" },
                { tag: "rc", v: "1.0 RC2", line: "Version 1.0" },
                { tag: "bare tag", v: "1.0 Beta", line: "Version 1.0" },
                { tag: "joined", v: "1.0-beta", line: "Version 1.0-beta" },
                { tag: "letters after", v: "1.0 beta3a", line: "Version 1.0 beta3a" },
            ]
        }
        function test_versions(d) { compare(rail.customerVersion(d.v), d.line) }

        function test_words() {
            if (backend.devTools) compare(rail.versionLine, "1.2 \u00b7 build 340 \u00b7 " + shell.appBuild)
            else compare(rail.versionLine, "Version 1.2")
            compare(rail.hiddenText(2500), "2,500 hidden")
            compare(rail.hiddenText(0), "")
            compare(rail.backupsText(1234), "Display backups (1,234)")
            compare(rail.backupsText(1), "Display backups (1)")
            compare(rail.driveCount(163355), "163k")
            compare(rail.driveCount(5085), "5,085")
            compare(rail.withCommas(999), "999")
            compare(rail.withCommas(1000), "1,000")
            const leaves = [["E:\\Audio Projects\\", "Audio Projects"], ["/Volumes/Audio/Sessions", "Sessions"],
                            ["/a/b///", "b"], ["/", ""], ["", ""]]
            for (const l of leaves) compare(rail.folderLeaf(l[0]), l[1], l[0])
        }

        // With the REAPER converter found, the pair line names both ways; the rail reads it
        // once, when it is made.
        function test_pairLine() {
            const r = createTemporaryObject(railMaker, root)
            compare(backend.pairLine(), "Pro Tools \u2194 REAPER")
            compare(find(r, "railPairs").text, "Pro Tools \u2194 REAPER")
        }

        // A customer build hands no developer steps over, whatever the environment says.
        function test_developerStepsStayInert() {
            if (backend.devTools) skip("a developer build runs them")
            compare(backend.devStartOpen, "")
            wait(2200)
            compare(backend.library.groupByFolder, false)
            // The places list and the find window are not made at all.
            compare(rail.devPlaces.item, null)
        }

        function test_lockupMeasures() {
            const lockup = find(rail, "railLockup")
            compare(lockup.fontSize, 30)
            compare(lockup.lockH, 38)
            fuzzyCompare(lockup.taglinePx, 10.31, 0.01)
            compare(lockup.height, Math.round(38 * shell.lockupTagRatio))
            compare(lockup.width, Math.round(38 * shell.lockupAspect))
        }

        // The version line, drawn at the lockup's tagline size, reads on the rail in both
        // looks as small text must: 7:1 at least.
        function test_versionLineReads_data() { return [{ tag: "dark", mode: "dark" }, { tag: "light", mode: "light" }] }
        function test_versionLineReads(d) {
            const was = Theme.mode
            Theme.mode = d.mode
            compare(Theme.dark, d.mode === "dark")
            const line = find(rail, "railVersion")
            verify(line)
            function lum(c) {
                const lin = function (v) { return v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4) }
                return 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b)
            }
            const a = lum(line.color), b = lum(Theme.rail)
            const ratio = (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05)
            Theme.mode = was
            verify(ratio >= 7, "contrast " + ratio.toFixed(2))
        }

        function test_edgeFade() {
            const f = createTemporaryObject(fadeMaker, root)
            const near = find(f.fade, "fadeNear"), far = find(f.fade, "fadeFar")
            const at = [[0, 0, 1], [1, 0, 1], [1.5, 1, 1], [150, 1, 1], [298, 1, 1], [299, 1, 0], [300, 1, 0]]
            for (const a of at) {
                f.contentY = a[0]
                compare(near.opacity, a[1], "near at " + a[0])
                compare(far.opacity, a[2], "far at " + a[0])
            }
            compare(near.height, 26)
            compare(near.width, 90)
            compare(near.y, -2)
            f.contentHeight = 101
            compare(far.opacity, 0)
            f.fade.view = null
            verify(!f.fade.visible)
        }

        // Enter takes the typed folder and scans it; Escape and leaving put the folder back,
        // also a blank box; only Enter on a blank box clears the library.
        function test_pathBox() {
            scanTree()
            const box = rail.rootField
            box.forceActiveFocus()
            box.text = treeRoot + "/Pro Tools"
            keyClick(Qt.Key_Escape)
            compare(box.text, treeRoot)
            compare(backend.library.libraryRoot, treeRoot)

            box.forceActiveFocus()
            box.text = treeRoot + "/Pro Tools/Sessio"
            rail.list.forceActiveFocus()
            compare(backend.library.libraryRoot, treeRoot)
            compare(box.text, treeRoot)

            box.forceActiveFocus()
            box.text = treeRoot + "/Pro Tools"
            keyClick(Qt.Key_Return)
            verify(!box.activeFocus)
            compare(backend.library.libraryRoot, treeRoot + "/Pro Tools")
            tryVerify(function () { return !backend.library.scanning && backend.library.libraryCount === 4 }, 5000)

            box.forceActiveFocus()
            box.text = "  "
            rail.list.forceActiveFocus()
            compare(backend.library.libraryRoot, treeRoot + "/Pro Tools")
            compare(box.text, treeRoot + "/Pro Tools")
            compare(backend.library.libraryCount, 4)

            box.forceActiveFocus()
            box.text = ""
            keyClick(Qt.Key_Return)
            compare(backend.library.libraryRoot, "")
            compare(backend.library.libraryCount, 0)
        }

        // A folder typed as a relative path is stored as the absolute folder it names, so a
        // start from another folder finds the same one.
        function test_typedRelativeFolders_data() {
            return [
                { tag: "library root", type: function (t) {
                    const box = rail.rootField
                    box.forceActiveFocus()
                    box.text = t
                    keyClick(Qt.Key_Return)
                }, read: function () { return backend.library.libraryRoot }, key: "library.root" },
                { tag: "save to", type: function (t) { backend.settings.destPath = t },
                  read: function () { return backend.settings.destPath }, key: "dest.path" },
            ]
        }
        function test_typedRelativeFolders(d) {
            scanTree()
            const folder = treeRoot + "/Pro Tools"
            const typed = fixtures.relativeFromHere(folder)
            verify(typed.charAt(0) !== "/", typed)
            d.type(typed)
            compare(d.read(), folder)
            verify(fixtures.configText().indexOf(d.key + " = " + folder + "\n") >= 0, fixtures.configText())
            backend.settings.destPath = ""
            backend.library.libraryRoot = treeRoot
        }

        // Three quick keys hand the filter over once, 120 ms after the last.
        function test_filterPause() {
            scanTree()
            rail.filterField.forceActiveFocus()
            // The rebuilds the scan's settings asked for are over first.
            wait(200)
            changed.clear()
            keyClick("s")
            keyClick("o")
            keyClick("n")
            compare(backend.library.filter, "")
            wait(60)
            compare(changed.count, 0)
            tryVerify(function () { return backend.library.filter === "son" }, 1000)
            wait(300)
            compare(changed.count, 1)
            rail.filterField.text = ""
            tryVerify(function () { return backend.library.filter === "" }, 1000)
        }

        // After every fold the rows and section lines stand where the backend's geometry says.
        function checkGeometry(what) {
            wait(50)
            const l = rail.list
            l.positionViewAtBeginning()
            wait(30)
            let checked = 0
            for (let i = 0; i < l.count; ++i) {
                const it = rowItem(i)
                if (!it) continue
                compare(it.rowY - l.originY, backend.library.libraryRowTop(i), what + ": row " + i)
                // A section's lines stand right above its first row.
                if (it.secItem) compare(it.y - l.originY, backend.library.libraryRowTop(i) - it.secItem.height, what + ": lines over row " + i)
                ++checked
            }
            verify(checked > 0)
            compare(l.contentHeight, backend.library.libraryExactHeight(), what + ": height")
        }
        function test_foldsKeepTheGeometry() {
            scanTree()
            checkGeometry("all, buckets as they start")
            backend.library.toggleBucket("protools")
            checkGeometry("all, Pro Tools toggled")
            backend.library.groupByFolder = true
            tryVerify(function () { return rail.list.count > 0 }, 30000)
            checkGeometry("folders")
            backend.library.allExpanded = true
            checkGeometry("folders, all open")
            const head = find(rail.list.contentItem, "headerLine")
            verify(head)
            backend.library.toggleHeader(head.key)
            checkGeometry("folders, a header closed")
            backend.library.toggleHeader(head.key)
            backend.library.toggleFolder(rowItem(0).key)
            checkGeometry("folders, a folder closed")
            backend.library.allExpanded = false
            checkGeometry("folders, all closed")
            backend.library.groupByFolder = false
        }

        // The five things a left click does to the queue.
        function clickRow(name) {
            const i = indexOfName(name)
            verify(i >= 0, name)
            const it = rowItem(i)
            mouseClick(it, it.width / 2, it.height / 2)
            return i
        }
        function test_clickEffects() {
            scanTree()
            // Every bucket open, so each row can be clicked.
            openBuckets()
            touched.clear()
            const song = clickRow("Song")
            compare(backend.queue.queueCount, 1)
            compare(touched.count, 1)
            tryVerify(function () { return rowItem(song).inQueue }, 30000)
            compare(backend.library.libraryCurrent, song)

            clickRow("Song")
            compare(backend.queue.queueCount, 0)
            compare(touched.count, 1)

            clickRow("Demo")
            backend.queue.setRowName(0, "Own Name")
            nudged.clear()
            clickRow("Demo")
            compare(backend.queue.queueCount, 1)
            compare(nudged.count, 1)
            compare(touched.count, 2)

            backend.queue.clearQueue()
            clickRow("Gig")
            backend.queue.duplicateRow(0)
            compare(backend.queue.queueCount, 2)
            copies.clear()
            clickRow("Gig")
            compare(backend.queue.queueCount, 2)
            compare(copies.count, 1)

            backend.queue.clearQueue()
            fixtures.setConverting(true)
            verify(backend.runner.queueLocked)
            touched.clear()
            clickRow("Alt Mix")
            compare(backend.queue.queueCount, 0)
            compare(touched.count, 0)
            fixtures.setConverting(false)
        }

        // The empty list says why it is empty: the first reason that holds decides.
        function test_emptyWords() {
            const N = rail.libMany
            backend.library.clearLibrary()
            backend.library.libraryMode = "drives"
            compare(rail.emptyTitle(), "Choose the drives to scan,\nthen click 'Scan drives'.")
            compare(rail.emptyHint(), "")
            rail.filterField.text = "x"
            tryVerify(function () { return backend.library.filter === "x" }, 30000)
            compare(rail.emptyTitle(), "No " + N + " match the filter.")
            compare(rail.emptyHint(), "")
            rail.filterField.text = ""
            tryVerify(function () { return backend.library.filter === "" }, 30000)
            backend.library.libraryMode = "folder"
            backend.library.clearLibrary()
            compare(rail.emptyTitle(), "No " + N + " yet.")
            compare(rail.emptyHint(), "Scan a folder or drag " + N + " here.")
            tryVerify(function () { return find(rail, "emptyBox").visible }, 30000)
            compare(find(rail, "emptyTitle").text, "No " + N + " yet.")

            backend.library.libraryRoot = fixtures.emptyFolder("Nothing Here")
            backend.library.scanLibrary()
            tryVerify(function () { return backend.library.scanned && !backend.library.scanning }, 30000)
            compare(rail.emptyTitle(), "No " + N + " found.")
            compare(rail.emptyHint(), backend.libraryEmptyLine("Nothing Here"))

            backend.library.libraryRoot = fixtures.backupsOnly("Backups Only")
            backend.library.scanLibrary()
            tryVerify(function () { return backend.library.scanned && !backend.library.scanning && backend.library.backupCount === 1 }, 30000)
            compare(rail.emptyTitle(), "Only backups here.")
            compare(find(rail, "railBackups").label, "Display backups (1)")
            backend.library.showBackups = true
            backend.library.libraryOnly = 1
            backend.library.showBackups = false
            compare(backend.library.libraryOnly, 0)

            scanTree()
            backend.library.setDawShown("protools", false)
            backend.library.setDawShown("reaper", false)
            tryCompare(backend.library, "libraryCount", 0, 30000)
            verify(rail.dawFilterHides())
            compare(rail.emptyTitle(), "No " + N + " match the filter.")
            compare(rail.emptyHint(), "Some DAWs are switched off.\nThe filter button above lists them.")
            backend.library.setDawShown("protools", true)
            backend.library.setDawShown("reaper", true)
            tryCompare(backend.library, "libraryCount", 5, 30000)

            backend.library.showOwnOutput = true
            backend.library.libraryOnly = 1
            backend.library.showOwnOutput = true
            backend.library.filter = ""
            const only = [[true, true, "No backups or quorvel output in this folder."],
                          [false, true, "No quorvel output in this folder."],
                          [true, false, "No backup " + N + " in this folder."]]
            const hint = "Turn off \u201cHide everything else\u201d below to list the " + N + "."
            for (const o of only) {
                backend.library.showBackups = o[0]
                backend.library.showOwnOutput = o[1]
                backend.library.libraryOnly = 1
                compare(rail.emptyTitle(), o[2])
                compare(rail.emptyHint(), hint)
            }
            backend.library.libraryOnly = 0
            backend.library.showBackups = false
            backend.library.showOwnOutput = false

            for (let i = backend.library.libraryCount - 1; i >= 0; --i) backend.library.hideSession(i)
            tryCompare(backend.library, "libraryCount", 0, 30000)
            compare(rail.emptyTitle(), "Everything here is hidden.")
            compare(rail.emptyHint(), "Click \u201c" + Theme.num(backend.library.hiddenCount) + " hidden\u201d below to display the hidden " + N + ".")
            compare(find(rail, "railHidden").text, backend.library.hiddenCount + " hidden")
            backend.library.unhideAll()
            tryCompare(backend.library, "libraryCount", 5, 30000)
            compare(find(rail, "railHidden").text, "")
        }

        // Up to 500 listed files are queued at once; 501 ask first and queue on confirmation.
        function test_queueAll() {
            backend.queue.clearQueue()
            const many = fixtures.copies("protools/RegionTest.zud", 501, "Many")
            backend.library.libraryRoot = many[0].slice(0, many[0].lastIndexOf("/"))
            backend.library.scanLibrary()
            tryVerify(function () { return !backend.library.scanning && backend.library.libraryCount === 501 }, 10000)
            touched.clear()
            rail.queueAll()
            compare(backend.queue.queueCount, 0)
            tryCompare(rail.queueAllAsk, "opened", true, 30000)
            compare(rail.queueAllAsk.title, "Queue 501 " + backend.libraryNoun(501, 0) + "?")
            rail.queueAllAsk.accept()
            tryCompare(backend.queue, "queueCount", 501, 10000)
            compare(touched.count, 1)
            backend.queue.clearQueue()
            backend.library.hideSession(0)
            tryCompare(backend.library, "libraryCount", 500, 30000)
            rail.queueAll()
            compare(rail.queueAllAsk.opened, false)
            tryCompare(backend.queue, "queueCount", 500, 10000)
            compare(touched.count, 2)
            backend.queue.clearQueue()
            backend.library.unhideAll()
        }

        function test_footer() {
            scanTree()
            compare(find(rail, "railBackups").label, "Display backups (1)")
            compare(find(rail, "railOwn").label, "Display quorvel's own output (1)")
            const only = find(rail, "railOnly")
            verify(!only.enabled)
            compare(only.opacity, 0.4)
            backend.library.showOwnOutput = true
            verify(only.enabled)
            tryCompare(backend.library, "libraryCount", 6, 30000)
            openBuckets()
            const own = indexOfName("Own")
            verify(own >= 0)
            compare(rowItem(own).ownMark, "written by quorvel")
            compare(rowItem(own).rowH, 32)
            backend.library.showOwnOutput = false
        }
    
        // The bucket menu's first entry hides that DAW from the library, and the menu leaves
        // nothing counted open behind it.
        function test_bucketMenuHidesTheDaw() {
            scanTree()
            // Once the list has laid its sections out one under the other; both cards are looked
            // for afresh each time, since the list may build a section's card again meanwhile.
            let card = null
            tryVerify(function () {
                card = cardOf(rail.list.contentItem, "protools")
                const other = cardOf(rail.list.contentItem, "reaper")
                return card !== null && other !== null &&
                       other.mapToItem(null, 0, 0).y >= card.mapToItem(null, 0, card.height).y
            }, 20000)
            mouseClick(card, card.width / 2, card.height / 2, Qt.RightButton)
            let entry = null
            tryVerify(function () {
                entry = findText(Overlay.overlay, "Hide Pro Tools from the library")
                return entry !== null
            }, 30000)
            mouseClick(entry, entry.width / 2, entry.height / 2)
            tryVerify(function () { return fixtures.configText().indexOf("library.hidden.daws = protools\n") >= 0 }, 30000)
            verify(!backend.library.dawShown("protools"))
            tryCompare(Theme, "popupsOpen", 0, 30000)
            backend.library.setDawShown("protools", true)
            verify(fixtures.configText().indexOf("library.hidden.daws") < 0)
        }
        // The shown bucket header card under `item` of the section of `daw`.
        function cardOf(item, daw) {
            if (item.objectName === "bucketCard" && item.visible) {
                for (let p = item.parent; p; p = p.parent)
                    if (p.daw !== undefined) return p.daw === daw ? item : null
            }
            for (let i = 0; i < item.children.length; ++i) {
                const hit = cardOf(item.children[i], daw)
                if (hit) return hit
            }
            return null
        }
        function findText(item, text) {
            if (!item || !item.visible) return null
            if (item.text === text) return item
            for (let i = 0; i < item.children.length; ++i) {
                const hit = findText(item.children[i], text)
                if (hit) return hit
            }
            return null
        }
    }
}
