import QtQuick

// The settings drawer's developer runs: named by the start-up environment ("lanes",
// "lanes:FROM,TO,PX,MODE" or "presetbar:STEP|STEP..."), they script the drawer and its lanes
// and write what they measured as "LANES", "LANECHECK" and "PRESET" lines. Only a developer
// build hands a run's name over; elsewhere nothing here starts.
Item {
    id: runs
    property Item drawer: null
    readonly property string run: backend.devTools ? backend.devStartOpen : ""
    readonly property bool lanesRun: run === "lanes" || run.indexOf("lanes:") === 0
    readonly property var lanesArgs: run.indexOf("lanes:") === 0 ? run.slice(6).split(",") : []
    readonly property var presetSteps: run.indexOf("presetbar:") === 0 ? run.slice(10).split("|") : []
    property int lanesAt: 0
    property int presetAt: 0
    property int checksAt: -1

    function log() { console.log(Array.prototype.slice.call(arguments).join(" ")) }
    function lane(i) { return drawer.grid.lanes[i] }

    // The first object under `root` (items and the objects they hold) that `pred` accepts, at
    // most `depth` levels down.
    function devFindObj(root, pred, depth) {
        if (!root || depth < 0) return null
        if (pred(root)) return root
        const kids = root.data || root.children || []
        for (let i = 0; i < kids.length; ++i) {
            const hit = devFindObj(kids[i], pred, depth - 1)
            if (hit) return hit
        }
        if (root.contentItem && root.contentItem !== root && root.contentItem.parent !== root)
            return devFindObj(root.contentItem, pred, depth - 1)
        return null
    }
    function devLaneFind(key) {
        return devFindObj(drawer.body, function (o) { return o.key === key && o.visible !== false }, 12)
    }

    function devMini() {
        if (!backend.devTools) return null
        const dlg = drawer.presetCtl.saveAsDlg
        dlg.openSave("lab")
        return dlg
    }
    function devR2pMenu(clip) {
        if (!backend.devTools) return
        const m = devFindObj(drawer.body, function (o) { return o.objectName === (clip ? "r2pClipMenu" : "r2pTrackMenu") }, 12)
        if (m) m.devOpen()
        else log("LANES no", clip ? "clip" : "track", "colour menu in the pair lane")
    }
    function devLaneScroll(i, dy) {
        if (!backend.devTools || !lane(i)) return
        lane(i).scrollBy(dy)
    }
    function devLaneSay(label) {
        if (!backend.devTools) return
        const parts = ["LANES", label, "| from", drawer.laneFrom, "of", JSON.stringify(drawer.fromChoices),
                       "to", drawer.laneTo, "of", JSON.stringify(drawer.toChoices),
                       "| body", Math.round(drawer.body.implicitHeight), "of", drawer.maxBodyHeight,
                       "| sideways", drawer.sideways.contentWidth > drawer.sideways.width + 1]
        for (let i = 0; i < 4; ++i) {
            const l = lane(i)
            parts.push("| lane " + i + ":", l.keys.length, "keys,", Math.round(l.fullHeight), "high,",
                       l.tall ? "tall," : "not tall,", "at", Math.round(l.scrolledTo), "note", JSON.stringify(l.note))
            for (const k of l.keys)
                if (!devFindObj(l.stack, function (o) { return o.key === k }, 12)) parts.push("NO CONTROL for", k)
        }
        log.apply(null, parts)
    }
    function devFlashAll() {
        if (!backend.devTools) return
        const todo = [drawer.body]
        let n = 0
        while (todo.length > 0) {
            const it = todo.pop()
            if (it.flashWanted !== undefined && typeof it.flash === "function") { it.flash(); ++n }
            for (let i = 0; i < it.children.length; ++i) todo.push(it.children[i])
        }
        log("LANES flashed", n)
    }
    // A swipe of `n` equal moves over the block, and the block's place before and after.
    function devSwipe(label, dx, dy, n) {
        if (!backend.devTools) return
        const b = drawer.sideways
        const before = Math.round(b.contentX) + "," + Math.round(b.contentY)
        for (let i = 0; i < n; ++i)
            backend.devWheel(b, b.width / 2, b.height / 2, dx, dy, i === 0 ? 1 : (i === n - 1 ? 3 : 2))
        log("LANES swipe", label, "| from", before, "to", Math.round(b.contentX) + "," + Math.round(b.contentY))
    }
    function devSwipePath(label, moves) {
        if (!backend.devTools) return
        const b = drawer.sideways
        const before = Math.round(b.contentX) + "," + Math.round(b.contentY)
        for (let i = 0; i < moves.length; ++i)
            backend.devWheel(b, b.width / 2, b.height / 2, moves[i][0], moves[i][1],
                             i === 0 ? 1 : (i === moves.length - 1 ? 3 : 2))
        log("LANES swipe", label, "| from", before, "to", Math.round(b.contentX) + "," + Math.round(b.contentY))
    }
    function devDrag() {
        if (!backend.devTools) return
        const b = drawer.sideways
        const before = Math.round(b.contentX)
        backend.devDrag(b, b.width * 0.7, b.height / 2, b.width * 0.3, b.height / 2, 12)
        log("LANES drag | from", before, "to", Math.round(b.contentX))
    }
    // One wheel of `px` pixels over lane `i`, in ten steps.
    function wheelLane(i, px) {
        const l = lane(i)
        for (let s = 0; s < 10; ++s) backend.devWheel(l.wheelArea, l.width / 2, l.height / 2, 0, -px / 10, 0)
    }

    Timer {
        id: devLanes
        interval: 1500
        repeat: true
        running: runs.lanesRun && runs.drawer !== null
        onTriggered: {
            const a = runs.lanesArgs
            if (runs.lanesAt === 0) {
                runs.drawer.open = true
                runs.drawer.pickedFrom = a[0] || ""
                runs.drawer.pickedTo = a[1] || ""
            } else if (runs.lanesAt === 1) {
                const px = Number(a[2] || 120)
                runs.devLaneSay("before")
                runs.wheelLane(1, px)
                runs.devLaneSay("after " + px + " px")
                const mode = a[3] || ""
                if (mode === "scrollpair") { runs.wheelLane(2, px); runs.devLaneSay("pair after " + px + " px") }
                else if (mode === "record") { backend.keepRunRecord = !backend.keepRunRecord; runs.devLaneSay("record switched") }
                else if (mode === "menu") runs.devR2pMenu(false)
                else if (mode === "1") runs.checksAt = 0
                else if (mode !== "") runs.log("LANES mode", mode, "is not a run of this build")
            } else if (runs.checksAt >= 0 && runs.checksAt < 5) {
                runs.devLaneChecks(runs.checksAt++, a[4] || "lanecheck")
            } else {
                stop()
            }
            runs.lanesAt++
        }
    }
    // Five checks of the lanes, one per call.
    function devLaneChecks(n, prefix) {
        const src = lane(1)
        switch (n) {
        case 0: {
            const t = devFindObj(src.stack, function (o) { return o.key !== undefined && o.key !== "" && typeof o.toggled === "function" && o.visible }, 12)
            if (!t) { log("LANECHECK 0 no switch in the source lane"); return }
            const before = t.checked
            backend.devClick(t, 20, 10)
            backend.devClick(t, 20, 10)
            log("LANECHECK 0 switch", t.key, "clicked twice | back as it was:", t.checked === before)
            return
        }
        case 1:
            backend.devDrag(src.flick, src.width / 2, src.height * 0.7, src.width / 2, src.height * 0.3, 8)
            log("LANECHECK 1 drag up the source lane | at", Math.round(src.scrolledTo))
            return
        case 2:
            devSwipe("2 sideways", -60, 0, 6)
            return
        case 3:
            log("LANECHECK 3 locked:", src.locked, "| settings locked:", backend.settingsLocked)
            return
        case 4:
            drawer.open = false
            drawer.showChanged()
            flashShots.prefix = prefix
            flashShots.restart()
            log("LANECHECK 4 drawer shut and shown with its changes | open:", drawer.open)
            return
        }
    }
    Timer {
        id: flashShots
        property string prefix: ""
        interval: Theme.slow + 60 + Theme.normal
        onTriggered: backend.devGrabFrames(runs.drawer, 6, 40, prefix)
    }

    // The preset bar's steps, one every 1300 ms.
    function devPresetStep(s) {
        const colon = s.indexOf(":")
        const word = colon < 0 ? s : s.slice(0, colon)
        const arg = colon < 0 ? "" : s.slice(colon + 1)
        const bar = drawer.presetCtl
        switch (word) {
        case "open": drawer.open = true; break
        case "shut": drawer.open = false; break
        case "light": backend.themeMode = "light"; break
        case "dark": backend.themeMode = "dark"; break
        case "list": bar.openList(); break
        case "next": bar.step(1); break
        case "default": bar.pickIndex(0); break
        case "save": bar.saveNow(); break
        case "saveas": bar.saveAsNew(); break
        case "rename": bar.renameNow(); break
        case "delete": bar.deleteNow(); break
        case "names": break
        case "pickfrom": drawer.pickedFrom = arg; break
        case "pickto": drawer.pickedTo = arg; break
        case "tog": {
            const t = devLaneFind(arg)
            if (t && typeof t.toggled === "function") t.toggled(!t.checked)
            break
        }
        default:
            log("PRESET step", s, "is not a step of this build")
            return
        }
        log("PRESET", s, "| shown:", bar.shown, "| dirty:", bar.dirty, "| names:", JSON.stringify(bar.names))
    }
    Timer {
        id: devPreset
        interval: 1300
        repeat: true
        running: runs.presetSteps.length > 0 && runs.drawer !== null && runs.presetAt < runs.presetSteps.length
        onTriggered: runs.devPresetStep(runs.presetSteps[runs.presetAt++])
    }
}
