import QtQuick
import QtQuick.Controls

// The library rail's developer steps: "rail:" and a comma-separated list of steps in the
// start-up environment, one every half second after three ticks of waiting, each writing what
// it did as "RAIL" lines. Only a developer build hands the list over; elsewhere it is empty.
Item {
    id: steps
    property Item rail: null
    property ListView list: null
    property Item filterField: null
    property var drivesDrop: null
    property Item perf: null
    // The places list and the find window of a developer build (null elsewhere).
    property Item places: null
    readonly property var stepList: {
        const s = backend.devStartOpen
        return s.indexOf("rail:") === 0 ? s.slice(5).split(",") : []
    }
    property int at: -3
    property int ran: 0

    function log() { console.log(Array.prototype.slice.call(arguments).join(" ")) }
    function begin(what) { lag.what = what; lag.worst = 0; lag.last = Date.now(); lag.since = lag.last; lag.restart() }

    Timer {
        id: ticks
        interval: 500
        repeat: true
        running: steps.stepList.length > 0 && steps.at < steps.stepList.length
        onTriggered: {
            if (steps.at >= 0) {
                const s = steps.stepList[steps.at]
                steps.run(s)
                if (s.indexOf("grab=") === 0 && steps.at + 1 < steps.stepList.length) steps.run(steps.stepList[++steps.at])
            }
            steps.at++
        }
    }
    Timer {
        id: lag
        property string what: ""
        property double worst: 0
        property double last: 0
        property double since: 0
        interval: 10
        repeat: true
        onTriggered: {
            const now = Date.now()
            worst = Math.max(worst, now - last)
            last = now
            if (now - since > 1200) {
                stop()
                steps.log("RAIL", what, "| longest the window did not answer:", worst, "ms")
            }
        }
    }

    // The first laid-out bucket header of `daw`, or null.
    function bucket(daw) {
        const kids = list.contentItem.children
        for (let i = 0; i < kids.length; ++i) {
            const sec = kids[i].secItem
            if (sec && sec.bucketFirst === true && sec.daw === daw) return sec
        }
        return null
    }
    // The first laid-out bucket header of any DAW, or null.
    function firstHeader() {
        const kids = list.contentItem.children
        for (let i = 0; i < kids.length; ++i) {
            const sec = kids[i].secItem
            if (sec && sec.bucketFirst === true) return sec
        }
        return null
    }
    function devLog() {
        const b = backend.library.libraryBuckets(backend.library.folderRev).map(function (d) {
            return d + " " + backend.library.bucketCount(d, 0) + " " + (backend.library.bucketOpen(d, 0) ? "open" : "folded")
        })
        log("RAIL buckets:", b.join(" | "), "| rows", list.count, "| folders view", backend.library.groupByFolder,
            "| filter [" + backend.library.filter + "] | cursor", backend.library.libraryCurrent, "| queued", backend.queue.queueCount)
        const kids = list.contentItem.children
        let base = null, made = 0, worst = 0
        for (let i = 0; i < kids.length; ++i) {
            const k = kids[i]
            if (k.rowIndex === undefined || k.rowIndex < 0 || list.itemAtIndex(k.rowIndex) !== k) continue
            if (!base) base = k
            ++made
            const d = (k.rowY - base.rowY) - (backend.library.libraryRowTop(k.rowIndex) - backend.library.libraryRowTop(base.rowIndex))
            worst = Math.max(worst, Math.abs(d))
        }
        log("RAIL geometry: exact height", backend.library.libraryExactHeight(), "| list says", list.contentHeight,
            "| rows made", made, "| furthest a row sits from its computed place", worst)
    }
    function rowItem(n) { return list.itemAtIndex(n) }

    function run(s) {
        ran++
        const eq = s.indexOf("=")
        const name = eq < 0 ? s : s.slice(0, eq)
        const arg = eq < 0 ? "" : s.slice(eq + 1)
        switch (name) {
        case "addplace": backend.library.addPlace(arg); return
        case "placefilter": backend.library.placeFilter = arg; return
        case "daws": rail.openDaws(); return
        case "places":
        case "find": {
            if (!places) { log("RAIL no places list in this build"); return }
            if (name === "places") places.openUnder(rail.rootField)
            else places.find.open()
            log("RAIL", s, "| places:", backend.library.libraryPlaces.length)
            return
        }
        case "hidedaw": backend.library.setDawShown(arg, false); return
        case "all": begin(s); backend.library.groupByFolder = false; return
        case "folders": begin(s); backend.library.groupByFolder = arg !== "0"; return
        case "filter": filterField.text = arg; return
        case "drivesopen": drivesDrop.open(); return
        case "expand": begin(s); backend.library.allExpanded = true; return
        case "collapse": begin(s); backend.library.allExpanded = false; return
        case "click": case "swatch": case "hover": {
            const h = bucket(arg)
            if (!h) { log("RAIL no header on screen for the bucket", arg); return }
            const card = h.bucketCard
            if (name === "hover") { shell.devMove(card, card.width * 0.6, card.height / 2); return }
            begin(s)
            shell.devClick(card, card.width * 0.6, card.height / 2)
            const pal = rail.dawPalette
            log("RAIL", s, "| open now:", backend.library.bucketOpen(arg, backend.library.folderRev), "| palette:",
                pal && pal.visible ? pal.daw : "shut")
            return
        }
        case "shade": {
            const pal = rail.dawPalette
            if (pal && pal.visible) pal.pick(backend.palette()[Number(arg)] || "")
            return
        }
        case "palette": {
            const h = firstHeader()
            if (rail.dawPalette) rail.dawPalette.openFor(arg, h ? h.bucketSwatch : rail)
            return
        }
        case "confirm": case "cancel": case "default": case "color": {
            const pal = rail.dawPalette
            const daw = pal ? pal.daw : ""
            if (pal && name === "confirm") pal.confirm()
            else if (pal && name === "cancel") pal.close()
            else if (pal && name === "default") pal.useDefault()
            const colour = backend.dawColor(daw)
            if (name === "confirm") log("RAIL confirmed:", daw, colour)
            else if (name === "cancel") log("RAIL cancelled:", daw, colour)
            else if (name === "default") log("RAIL", daw, "back on its own color:", colour)
            else log("RAIL", daw, "is drawn in", colour, "| its own:", backend.dawDefaultColor(daw))
            return
        }
        case "row": case "menu": {
            const r = rowItem(Number(arg))
            if (!r) { if (name === "row") log("RAIL row", arg, "is not on screen"); return }
            if (name === "row") shell.devClick(r, r.width / 2, r.height / 2)
            else shell.devRightClick(r, r.width / 2, r.height / 2)
            return
        }
        case "down": backend.library.moveLibraryCurrent(1); return
        case "up": backend.library.moveLibraryCurrent(-1); return
        case "enter": backend.queue.toggleLibraryCurrent(); return
        case "perf": perf.start(); return
        case "state": log("RAIL state", s, ":", backend.library.devLibState(), "| old rule's height", backend.library.devOldHeight()); return
        case "folder": begin(s); backend.library.toggleFolder(backend.library.devFolders()[Number(arg)] || ""); return
        case "header": {
            const key = backend.library.devHeaders()[Number(arg)] || ""
            const other = key.indexOf("protools|") === 0 ? "reaper|" + key.slice(9) : "protools|" + key.slice(key.indexOf("|") + 1)
            begin(s)
            backend.library.toggleHeader(key)
            log("RAIL header", key, "closed:", backend.library.isHeaderCollapsed(key), "| the same line in the other DAW closed:",
                backend.library.isHeaderCollapsed(other), "| exact height", backend.library.libraryExactHeight())
            return
        }
        case "bucket": begin(s); backend.library.toggleBucket(arg); return
        case "top": list.positionViewAtBeginning(); return
        case "log": devLog(); return
        case "wait": return
        case "grab": shell.devGrabFrames(rail, 12, 40, arg); return
        case "end": list.goToEnd(); return
        case "queueall": rail.queueAll(); return
        case "railw": rail.SplitView.preferredWidth = Number(arg); log("RAIL asked for a rail", arg, "wide"); return
        case "width": log("RAIL is", rail.width, "wide"); return
        }
        log("RAIL unknown step", s)
    }
}
