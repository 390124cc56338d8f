import QtQuick

// The settings drawer's developer runs: named by the start-up environment ("lanes",
// "lanes:FROM,TO,PX,MODE" or "presetbar:STEP|STEP..."), they script the drawer and its lanes
// and write what they measured as "LANES", "LANECHECK", "DESC", "PRESET", "HSAMPLE" and
// "PICKFRAME" lines. Only a developer build hands a run's name over; elsewhere nothing here
// starts.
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
            shell.devWheel(b, b.width / 2, b.height / 2, dx, dy, i === 0 ? 1 : (i === n - 1 ? 3 : 2))
        log("LANES swipe", label, "| from", before, "to", Math.round(b.contentX) + "," + Math.round(b.contentY))
    }
    function devSwipePath(label, moves) {
        if (!backend.devTools) return
        const b = drawer.sideways
        const before = Math.round(b.contentX) + "," + Math.round(b.contentY)
        for (let i = 0; i < moves.length; ++i)
            shell.devWheel(b, b.width / 2, b.height / 2, moves[i][0], moves[i][1],
                             i === 0 ? 1 : (i === moves.length - 1 ? 3 : 2))
        log("LANES swipe", label, "| from", before, "to", Math.round(b.contentX) + "," + Math.round(b.contentY))
    }
    function devDrag() {
        if (!backend.devTools) return
        const b = drawer.sideways
        const before = Math.round(b.contentX)
        shell.devDrag(b, b.width * 0.7, b.height / 2, b.width * 0.3, b.height / 2, 12)
        log("LANES drag | from", before, "to", Math.round(b.contentX))
    }
    // One wheel of `px` pixels over lane `i`, in ten steps.
    function wheelLane(i, px) {
        const l = lane(i)
        for (let s = 0; s < 10; ++s) shell.devWheel(l.wheelArea, l.width / 2, l.height / 2, 0, -px / 10, 0)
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
                else if (mode === "record") { backend.settings.keepRunRecord = !backend.settings.keepRunRecord; runs.devLaneSay("record switched") }
                else if (mode === "menu") runs.devR2pMenu(false)
                else if (mode === "desc") runs.devDesc()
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
            shell.devClick(t, 20, 10)
            shell.devClick(t, 20, 10)
            log("LANECHECK 0 switch", t.key, "clicked twice | back as it was:", t.checked === before)
            return
        }
        case 1:
            shell.devDrag(src.flick, src.width / 2, src.height * 0.7, src.width / 2, src.height * 0.3, 8)
            log("LANECHECK 1 drag up the source lane | at", Math.round(src.scrolledTo))
            return
        case 2:
            devSwipe("2 sideways", -60, 0, 6)
            return
        case 3:
            log("LANECHECK 3 locked:", src.locked, "| settings locked:", backend.runner.settingsLocked)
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
        onTriggered: shell.devGrabFrames(runs.drawer, 6, 40, prefix)
    }

    // Where the steps find what they act on: the drawer's window, an object of it by name,
    // the session settings window while it is open, and a few controls of the drawer.
    function appWindow() { return drawer.Window.window }
    function named(name) {
        const w = appWindow()
        return w ? devFindObj(w, function (o) { return o.objectName === name }, 12) : null
    }
    function openRowWindow() {
        const d = named("rowSettingsDlg")
        return d && d.visible ? d : null
    }
    function suffixField() { return devFindObj(drawer.body, function (o) { return o.objectName === "suffixField" }, 12) }
    function destBox() { return devFindObj(drawer.body, function (o) { return o.objectName === "toBox" }, 12) }
    function queueRowItem(r) {
        const q = named("queuePane")
        return q ? devFindObj(q, function (o) { return o.rowIndex === r && o.rowDaw !== undefined && typeof o.mapToItem === "function" }, 12) : null
    }
    function rowArg(arg) { return arg === "" ? 0 : Number(arg) }
    function keyCode(name) {
        const keys = { "return": Qt.Key_Return, "enter": Qt.Key_Enter, "escape": Qt.Key_Escape, "tab": Qt.Key_Tab,
                       "backspace": Qt.Key_Backspace, "delete": Qt.Key_Delete, "space": Qt.Key_Space,
                       "up": Qt.Key_Up, "down": Qt.Key_Down, "left": Qt.Key_Left, "right": Qt.Key_Right,
                       "home": Qt.Key_Home, "end": Qt.Key_End }
        return keys[String(name).toLowerCase()]
    }
    function itemName(it) {
        if (!it) return "nothing"
        const kind = String(it).split("(")[0].replace(/_QML_[0-9]+$/, "")
        return (it.objectName ? it.objectName + " " : "") + kind + (it.key !== undefined && it.key !== "" ? " " + it.key : "")
    }
    function barSay(b) {
        const p = b.mapToItem(null, 0, 0)
        return "at " + Math.round(p.x) + "," + Math.round(p.y) + " " + Math.round(b.width) + "x" + Math.round(b.height)
               + " | shown: " + b.shown + " | dirty: " + b.dirty + " | locked: " + b.locked + " | busy: " + b.busy
               + " | tip: " + JSON.stringify(b.tip)
    }
    function suffixSay(f) {
        return "field: " + JSON.stringify(f.text) + " | kept: " + JSON.stringify(backend.settings.nameSuffix) + " | focus: " + f.activeFocus
    }
    function destSay(box) {
        return "daw: " + (box.daw === "" ? "none" : box.daw) + " | choices: " + JSON.stringify(box.choices)
               + " | choosable: " + box.choosable + " | menu open: " + box.menuOpen + " | rows: " + box.menu.count
    }
    // One name window of a preset bar given `name` and confirmed; what it said of the name.
    function nameAndGo(dlg, name) {
        if (!dlg.visible) return "no name window (the bar is locked)"
        dlg.field.text = name
        const said = "button: " + dlg.goLabel + " | taken: " + dlg.canGo + " | hint: " + JSON.stringify(dlg.hint)
        dlg.go()
        if (dlg.visible) dlg.close()
        return said
    }

    // The preset bar's steps, one every 1300 ms: each does one thing and writes one "PRESET"
    // line of what it found.
    function devPresetStep(s) {
        const colon = s.indexOf(":")
        const word = colon < 0 ? s : s.slice(0, colon)
        const arg = colon < 0 ? "" : s.slice(colon + 1)
        const args = arg === "" ? [] : arg.split(",")
        const bar = drawer.presetCtl
        let said = ""
        switch (word) {
        case "open": drawer.open = true; break
        case "shut": drawer.open = false; break
        case "light": backend.settings.themeMode = "light"; break
        case "dark": backend.settings.themeMode = "dark"; break
        case "list": bar.openList(); break
        case "next": bar.step(1); break
        case "default": bar.pickIndex(0); break
        case "save": bar.saveNow(); break
        case "saveas":
            if (arg === "") { bar.saveAsNew(); break }
            bar.saveAsNew()
            said = nameAndGo(bar.saveAsDlg, arg) + " | shown: " + bar.shown
            break
        case "rename": bar.renameNow(); break
        case "renameto": {
            if (bar.current === "") { said = "no preset to rename"; break }
            const was = bar.current
            bar.renameNow()
            said = "from " + was + " | " + nameAndGo(bar.renameDlg, arg) + " | shown: " + bar.shown
            break
        }
        case "delete": bar.deleteNow(); break
        case "names": break
        case "pickfrom": drawer.pickedFrom = arg; break
        case "pickto": drawer.pickedTo = arg; break
        case "tog": {
            const t = devLaneFind(arg)
            if (t && typeof t.toggled === "function") t.toggled(!t.checked)
            break
        }
        case "tog2": {
            const t = devLaneFind(arg)
            if (!t || typeof t.toggled !== "function") { said = "no switch for " + arg; break }
            const before = t.checked
            t.toggled(!t.checked)
            const between = bar.dirty
            t.toggled(!t.checked)
            said = arg + " switched and back | dirty between: " + between + " | dirty after: " + bar.dirty
                   + " | back as it was: " + (t.checked === before)
            break
        }
        case "apply": {
            const i = bar.names.indexOf(arg)
            if (i < 0) { said = "no preset named " + JSON.stringify(arg); break }
            bar.pickIndex(i + 1)
            said = "shown: " + bar.shown + " | dirty: " + bar.dirty + " | active: " + JSON.stringify(bar.active)
            break
        }
        case "cmp": {
            const a = backend.queue.activePreset(false, -1)
            said = "bar: " + bar.shown + " | settings match: " + (a === "" ? "Default" : a)
                   + " | agree: " + ((a === "" ? "Default" : a) === bar.shown)
                   + (bar.current !== "" ? " | summary: " + JSON.stringify(backend.queue.presetSummary(bar.current, false)) : "")
            break
        }
        case "pb": said = barSay(bar); break
        case "hoverbar":
            if (bar.listMenu.visible) bar.listMenu.close()
            shell.devMove(bar, bar.width / 2, bar.height / 2)
            said = "pointer over the bar | hot: " + bar.hot
            break
        case "tomenu": {
            const m = bar.listMenu
            if (!m.visible && !bar.locked) m.popupFrom(bar, 0, bar.height + 4)
            const first = m.itemAt(0)
            if (first) shell.devMove(first, first.width / 2, first.height / 2)
            said = "list open: " + m.visible + " | rows: " + m.count + " | on: " + JSON.stringify(first ? String(first.text) : "")
            break
        }
        case "sample":
            frameLog.begin("bar", Number(arg || 600))
            said = "sampling the bar for " + Number(arg || 600) + " ms"
            break
        case "add":
            backend.queue.addPaths([arg])
            said = "queued: " + backend.queue.queueCount + " | from: " + drawer.laneFrom + " | to: " + drawer.laneTo
            break
        case "scroll": {
            const i = Number(args[0] || 1)
            if (!lane(i)) { said = "no lane " + i; break }
            devLaneScroll(i, Number(args[1] || 40))
            said = "lane " + i + " at " + Math.round(lane(i).scrolledTo) + " | tall: " + lane(i).tall
            break
        }
        case "side": {
            const b = drawer.sideways
            const most = Math.max(0, b.contentWidth - b.width)
            b.contentX = Math.max(0, Math.min(most, Number(arg || 0)))
            said = "block at " + Math.round(b.contentX) + " of " + Math.round(most) + " | sideways: " + (most > 1)
            break
        }
        case "rl": {
            const i = Number(arg || 1)
            const l = lane(i)
            if (!l) { said = "no lane " + i; break }
            const before = backend.settings.laneChanged(i, l.from, l.to)
            if (!l.locked) backend.settings.resetLane(i, l.from, l.to)
            said = "lane " + i + " reset | changed before: " + before + " | after: " + backend.settings.laneChanged(i, l.from, l.to)
            break
        }
        case "grabs": {
            const n = Number(args[1] || 1)
            shell.devGrabFrames(drawer, n, Number(args[2] || 0), args[0] || "presetbar")
            said = (n === 1 ? "1 picture" : n + " pictures") + " to " + (args[0] || "presetbar") + "-01.png on"
            break
        }
        case "focus": {
            const w = appWindow()
            said = "on: " + itemName(w ? w.activeFocusItem : null)
            break
        }
        // The drawer's name suffix.
        case "sfx":
            Qt.callLater(devSuffixAway, 0)
            said = "a suffix typed, emptied and left"
            break
        case "sfxclick": {
            const f = suffixField()
            if (!f) { said = "no suffix field in the drawer"; break }
            shell.devClick(f, f.width / 2, f.height / 2)
            said = suffixSay(f)
            break
        }
        case "sfxtype": {
            const f = suffixField()
            if (!f) { said = "no suffix field in the drawer"; break }
            shell.devType(f, arg)
            said = suffixSay(f)
            break
        }
        case "sfxkey": {
            const f = suffixField()
            const k = keyCode(arg)
            if (!f || k === undefined) { said = !f ? "no suffix field in the drawer" : "no key " + JSON.stringify(arg); break }
            shell.devKeyPress(f, k, 0)
            said = suffixSay(f)
            break
        }
        case "sfxstate": {
            const f = suffixField()
            said = f ? suffixSay(f) + " | note: " + JSON.stringify(backend.suffixNote(backend.queue.bucketRev, drawer.laneTo))
                     : "no suffix field in the drawer"
            break
        }
        // The drawer's destination box and its menu.
        case "destclick": case "destkey": case "destopen": case "desttoggle": case "destshut":
        case "destsample": case "destlog": {
            const box = destBox()
            if (!box) { said = "no destination box in the drawer"; break }
            if (word === "destclick") shell.devClick(box, box.width / 2, box.height / 2)
            else if (word === "destopen") box.devOpen()
            else if (word === "destshut") box.devClose()
            else if (word === "destkey") {
                const k = keyCode(arg)
                if (k === undefined) { said = "no key " + JSON.stringify(arg); break }
                shell.devKeyPress(box.menuOpen ? box.menu.contentItem : box, k, 0)
            } else if (word === "desttoggle") {
                const n = box.menu.count
                const i = arg !== "" ? Number(arg) : (box.choices.indexOf(box.daw) + 1) % Math.max(1, n)
                const a = box.menu.actionAt(i)
                if (!a) { said = "no row " + i + " in the destination menu | " + destSay(box); break }
                a.trigger()
                said = "row " + i + " chosen | " + destSay(box)
                break
            } else if (word === "destsample") {
                frameLog.begin("dest", Number(arg || 600))
                said = "sampling the destination menu for " + Number(arg || 600) + " ms"
                break
            }
            said = destSay(box)
            break
        }
        // The queue, its session settings window and the windows around them.
        case "rowsettings": case "dup": case "rowclick": {
            const q = named("queuePane")
            const r = rowArg(arg)
            if (!q) { said = "no queue in this window"; break }
            if (r < 0 || r >= backend.queue.queueCount) { said = "no queued row " + r; break }
            if (word === "rowsettings") {
                q.rowSettings(r, backend.queue.rowDisplayName(r))
                const d = named("rowSettingsDlg")
                said = "row " + r + " | open: " + (d !== null && d.visible) + " | title: " + JSON.stringify(d ? d.title : "")
            } else if (word === "dup") {
                q.duplicateRow(r, backend.queue.rowDisplayName(r))
                const d = named("duplicateDlg")
                said = "row " + r + " | open: " + (d !== null && d.visible) + " | copies: " + (d ? d.count : 0)
            } else {
                const it = queueRowItem(r)
                if (!it) { said = "row " + r + " is not on screen"; break }
                shell.devClick(it, it.width * 0.4, it.height / 2)
                said = "row " + r + " | current: " + backend.queue.queueCurrent + " | highlighted: " + backend.queue.queueMarkedCount
            }
            break
        }
        case "rowsay": {
            const r = rowArg(arg)
            if (r < 0 || r >= backend.queue.queueCount) { said = "no queued row " + r; break }
            said = "row " + r + " | name: " + JSON.stringify(backend.queue.rowDisplayName(r)) + " | daw: " + backend.queue.rowDaw(r)
                   + " | ticked: " + backend.queue.rowChecked(r) + " | destinations: " + JSON.stringify(backend.queue.rowDests(r))
                   + " | own: " + backend.queue.rowKeepsOwnDests(r) + " | pins: " + backend.queue.rowOverrideCount(r)
                   + " | folder: " + JSON.stringify(backend.queue.rowDestination(r))
            break
        }
        case "rowstrip": {
            const r = rowArg(arg)
            said = "row " + r + " | pins: " + JSON.stringify(backend.queue.overridesText(r)) + " | destinations: "
                   + JSON.stringify(backend.queue.rowStripDestWord(r))
            break
        }
        case "rowpin": {
            const r = Number(args[0] || 0)
            if (args.length < 2) { said = "rowpin needs ROW,KEY,PIN"; break }
            backend.queue.setRowOverride(r, args[1], args[2] || "")
            said = "row " + r + " " + args[1] + " = " + JSON.stringify(backend.queue.rowOverride(r, args[1]))
                   + " | pins: " + backend.queue.rowOverrideCount(r)
            break
        }
        case "rowctl": case "rowsave": case "rowsfx": case "rowdest": case "rowreport": case "refuse": {
            const d = openRowWindow()
            if (!d) { said = "no session settings window open"; break }
            const pc = d.presetControl
            const r = d.forRow
            if (word === "rowctl") {
                if (arg !== "") pc.pickIndex(Number(arg))
                said = "row " + r + " | shown: " + pc.shown + " | dirty: " + pc.dirty + " | names: " + JSON.stringify(pc.names)
            } else if (word === "rowsave") {
                pc.saveAsNew()
                said = "row " + r + " | " + nameAndGo(pc.saveAsDlg, arg) + " | shown: " + pc.shown
                       + " | kept: " + backend.queue.presetExists(arg, true)
            } else if (word === "rowsfx") {
                d.body.suffixField.text = arg
                d.commitSuffix()
                said = "row " + r + " | suffix: " + JSON.stringify(backend.queue.rowSuffixText(r)) + " | pinned: "
                       + backend.queue.rowSuffixPinned(r) + " | name: " + JSON.stringify(backend.queue.rowNameWithSuffix(r, arg))
            } else if (word === "rowdest") {
                d.destToggled(arg, backend.queue.rowDests(r).indexOf(arg) < 0)
                said = "row " + r + " | destinations: " + JSON.stringify(backend.queue.rowDests(r)) + " | refused: " + d.lastDestRefused
            } else if (word === "rowreport") {
                if (arg !== "") { backend.queue.setRowReportDir(r, arg); d.stamp += 1 }
                said = "row " + r + " | report folder: " + JSON.stringify(backend.queue.rowReportDir(r))
            } else {
                d.devRefuse()
                const line = devFindObj(d.contentItem, function (o) { return o.objectName === "refusal" }, 12)
                said = "row " + r + " | line: " + JSON.stringify(line ? line.text : "") + " | shown: " + (d.refuseOpacity > 0)
            }
            break
        }
        case "shortcuts": {
            const sd = named("shortcutsDialog")
            if (!sd) { said = "no shortcuts window in this window"; break }
            sd.open()
            if (arg !== "") sd.searchField.text = arg
            said = "open: " + sd.visible + " | rows shown: " + sd.shownCount
            break
        }
        case "problem": {
            const pd = named("problemReportDialog")
            const ids = args.length > 0 ? args : backend.history.runProblemIds()
            if (!pd) { said = "no problem report window in this window"; break }
            if (ids.length === 0) { said = "no problem of the last run to report"; break }
            pd.openFor(ids)
            said = "open: " + pd.visible + " | problems: " + ids.length
            break
        }
        default:
            log("PRESET step", s, "is not a step of this build")
            return
        }
        if (said !== "") log("PRESET", s, "|", said)
        else log("PRESET", s, "| shown:", bar.shown, "| dirty:", bar.dirty, "| names:", JSON.stringify(bar.names))
    }
    Timer {
        id: devPreset
        interval: 1300
        repeat: true
        running: runs.presetSteps.length > 0 && runs.drawer !== null && runs.presetAt < runs.presetSteps.length
        onTriggered: runs.devPresetStep(runs.presetSteps[runs.presetAt++])
    }

    // Types a name suffix into the drawer's field, empties it, clicks elsewhere and says what
    // the drawer kept: one part per call, the next a moment later.
    function devSuffixAway(step) {
        const f = suffixField()
        if (!f) { log("PRESET sfx no suffix field in the drawer"); return }
        if (step === 0) {
            suffixAway.was = backend.settings.nameSuffix
            shell.devClick(f, f.width / 2, f.height / 2)
            shell.devType(f, " take")
            log("PRESET sfx typed |", suffixSay(f))
        } else if (step === 1) {
            f.selectAll()
            shell.devKeyPress(f, Qt.Key_Backspace, 0)
            log("PRESET sfx emptied |", suffixSay(f))
        } else if (step === 2) {
            // Elsewhere: the first section heading of the every-conversion lane, which takes no click.
            const h = devFindObj(lane(0).stack, function (o) { return o.isHeading === true }, 12)
            if (h) shell.devClick(h, h.width / 2, h.height / 2)
        } else {
            log("PRESET sfx away |", suffixSay(f), "| was:", JSON.stringify(suffixAway.was))
            return
        }
        suffixAway.next = step + 1
        suffixAway.restart()
    }
    Timer {
        id: suffixAway
        property int next: 0
        property string was: ""
        interval: 200
        onTriggered: runs.devSuffixAway(next)
    }

    // One line per frame of the preset bar's animated values ("HSAMPLE") or of the destination
    // menu ("PICKFRAME") until the time the "sample" or "destsample" step gave.
    FrameAnimation {
        id: frameLog
        property string what: "bar"
        property double until: 0
        function begin(kind, ms) {
            what = kind
            until = Date.now() + ms
            restart()
        }
        onTriggered: {
            const now = Date.now()
            if (now >= until) { stop(); return }
            const t = now % 100000
            if (what === "dest") {
                const box = runs.destBox()
                if (!box) { stop(); return }
                const m = box.menu
                runs.log("PICKFRAME", t, "visible", m.visible, "opacity", Number(m.opacity).toFixed(2), "y", Math.round(m.y),
                         "h", Math.round(m.height), "cur", m.currentIndex, "chosen", box.daw)
                return
            }
            const bar = runs.drawer.presetCtl
            runs.log("HSAMPLE", t, "k", Number(bar.k).toFixed(2), "hot", bar.hot, "ink", bar.ink, "border", bar.border.color,
                     "list", bar.listMenu.visible, "shown", bar.shown, "dirty", bar.dirty)
        }
    }

    // The lanes run's "desc" mode: the Pro Tools theme choice moved on, and where its line and
    // the source lane stand every 50 ms for fifteen samples, in one "DESC" line.
    function devDesc() {
        const line = devFindObj(drawer.body, function (o) { return o.objectName === "ptThemeLine" }, 12)
        if (!line || !line.visible) { log("DESC no Pro Tools theme choice in the source lane"); return }
        descT.line = line
        descT.was = backend.settings.ptTheme
        descT.samples = []
        descT.t0 = Date.now()
        backend.settings.ptTheme = descT.was === 0 ? 2 : descT.was === 2 ? 1 : 0
        descT.restart()
    }
    Timer {
        id: descT
        property Item line: null
        property int was: 0
        property var samples: []
        property double t0: 0
        interval: 50
        repeat: true
        onTriggered: {
            const l = runs.lane(1)
            const s = samples
            s.push(Math.round(Date.now() - t0) + "ms at " + Math.round(l.scrolledTo) + " line " + Math.round(line.mapToItem(l, 0, 0).y)
                   + " op " + Number(line.opacity).toFixed(2))
            samples = s
            if (s.length < 15) return
            stop()
            runs.log("DESC Pro Tools theme", was, "to", backend.settings.ptTheme, "| line", JSON.stringify(line.text), "|", s.join(", "))
        }
    }
}
