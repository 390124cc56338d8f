import QtQuick
import QtQuick.Controls

// The preset bar: the current preset's name with its dropdown, for the settings strip, one
// queued session (`session`, `forRow`) or one bucket (`bucket`). The rules are the backend's;
// the bar keeps only the name last picked or saved (`loaded`) and marks when the settings have
// moved off it.
Rectangle {
    id: bar
    property bool session: false
    property int forRow: -1
    property string bucket: ""
    property string loaded: ""
    property int tick: 0

    readonly property bool naming: saveAsDlg.visible || renameDlg.visible
    readonly property bool busy: listMenu.visible || naming
    readonly property bool locked: !session && backend.runner.settingsLocked
    readonly property var names: {
        backend.queue.presetRev
        return backend.queue.presetNames(session)
    }
    readonly property string active: {
        tick
        backend.queue.presetRev
        backend.settings.laneRev
        backend.settings.flaggedText
        backend.settings.nameSuffix
        backend.queue.queueCount
        return bucket !== "" ? backend.queue.activeBucketPresetPreferring(bucket, loaded)
                             : backend.queue.activePresetPreferring(session, forRow, loaded)
    }
    readonly property bool loadedValid: loaded !== "" && names.indexOf(loaded) >= 0
    readonly property bool atDefault: {
        tick
        backend.settings.laneRev
        if (bucket !== "") return !backend.queue.bucketHasSettings(bucket)
        if (session) return !backend.queue.rowHasSettings(forRow)
        backend.settings.flaggedText
        return backend.settings.flaggedCount === 0 && backend.settings.nameSuffix === "" && backend.settings.shareAudio
               && backend.settings.revealFolder && backend.settings.notifyFinish
    }
    readonly property string current: loadedValid ? loaded : ""
    readonly property bool dirty: current !== "" ? active !== current : !atDefault
    readonly property string shown: current !== "" ? current : "Default"
    readonly property bool canSave: !locked && current !== "" && dirty
    readonly property bool onDefault: current === ""
    readonly property int at: current === "" ? 0 : names.indexOf(current) + 1
    readonly property string noun: bucket !== "" ? backend.dawNoun(bucket, 1) : (session ? backend.rowNoun(forRow, 1) : "")
    readonly property bool hot: nm.containsMouse || listMenu.visible
    property real k: hot ? 1 : 0
    Behavior on k { NumberAnimation { duration: Theme.fast } }
    readonly property color ink: Qt.tint(Theme.textMuted, Qt.rgba(Theme.colorOf(Theme.text).r, Theme.colorOf(Theme.text).g,
                                                                  Theme.colorOf(Theme.text).b, k))
    readonly property string tip: {
        const subject = session ? "The settings of this " + noun : "The settings"
        if (dirty && current !== "") return subject + " differ from " + current + ". Save puts the current settings in the preset."
        if (dirty) return subject + " differ from Default. Default cannot be changed. Save as new preset keeps the current settings under a name."
        return session ? "" : "Destination and Copy media are not part of a preset."
    }
    readonly property var rows: {
        const out = names.length === 0 ? [{ kind: "none", name: "" }]
                                       : names.map(function (n) { return { kind: "preset", name: n } })
        if (canSave) out.push({ kind: "save", name: "" })
        return out
    }
    readonly property alias listMenu: listMenu
    readonly property alias saveAsDlg: saveAsDlg
    readonly property alias renameDlg: renameDlg

    implicitWidth: 292
    implicitHeight: 26
    radius: Theme.radiusSmall
    color: Theme.raised
    border.color: Theme.controlBorder
    Behavior on border.color { ColorAnimation { duration: Theme.fast } }
    opacity: locked ? 0.4 : 1
    activeFocusOnTab: Theme.kbNav

    Connections {
        target: backend.queue
        ignoreUnknownSignals: true
        function onQueueChanged() { bar.tick++ }
        function onPresetsChanged() { bar.tick++ }
    }
    Connections {
        target: backend.settings
        ignoreUnknownSignals: true
        function onSettingsChanged() { bar.tick++ }
    }

    // A pick refused by the backend (a run holds what the bar works on) leaves the bar as it was.
    function refused() { return session ? backend.runner.queueLocked : backend.runner.settingsLocked }
    function adopt() { loaded = !atDefault && active !== "" ? active : "" }
    function reset() { adopt() }
    function pickIndex(i) {
        if (locked) return
        if (i <= 0) {
            if (bucket !== "") backend.queue.clearBucketPreset(bucket)
            else backend.queue.clearPreset(session, forRow)
            if (!refused()) loaded = ""
            return
        }
        if (i > names.length) return
        const name = names[i - 1]
        if (bucket !== "") backend.queue.applyBucketPreset(name, bucket)
        else backend.queue.applyPreset(name, session, forRow)
        if (!refused()) loaded = name
    }
    function step(d) {
        const total = names.length + 1
        pickIndex((at + d + total) % total)
    }
    function saveNow() {
        if (!canSave) return
        if (bucket !== "") backend.queue.saveBucketPreset(current, bucket)
        else backend.queue.savePreset(current, session, forRow)
    }
    function saveAsNew() { if (!locked) saveAsDlg.openSave("") }
    function renameNow() { if (!locked && current !== "") renameDlg.openRename(current) }
    function deleteNow() {
        if (locked || current === "") return
        const gone = current
        backend.queue.deletePreset(gone, session)
        if (loaded === gone) loaded = ""
    }
    function shortcutSave() { if (!locked) saveAsDlg.openSave(current) }
    function openList() { if (!locked) openSoonT.restart() }
    function asideOf(name) {
        backend.queue.presetRev
        const n = backend.queue.presetChangeCount(name, session)
        return n === 0 ? "nothing pinned" : n === 1 ? "1 setting" : n + " settings"
    }

    Component.onCompleted: adopt()

    Keys.onPressed: function (event) {
        if (event.key === Qt.Key_Left) step(-1)
        else if (event.key === Qt.Key_Right) step(1)
        else if (event.key === Qt.Key_Down) openList()
        else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
            if (!event.isAutoRepeat) openList()
        } else return
        event.accepted = true
    }

    Timer {
        id: openSoonT
        interval: 40
        onTriggered: if (!bar.locked) listMenu.popupFrom(bar, 0, bar.height + 4)
    }

    FocusRing { on: bar.activeFocus && Theme.kbNav }
    Rectangle {
        id: slab
        x: 1
        y: 1
        width: bar.width - 2
        height: bar.height - 2
        radius: Theme.radiusSmall - 1
        color: Theme.hover
        opacity: bar.k
    }
    Item {
        id: nameSeg
        anchors.fill: parent
        Row {
            id: nameRow
            x: Theme.s3
            width: bar.width - Theme.s3 - Theme.s2
            anchors.verticalCenter: parent.verticalCenter
            spacing: 7
            Text {
                id: nameText
                objectName: "presetName"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, nameRow.width - 15 - 7 - (markDot.visible ? 13 : 0))
                text: bar.shown
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: bar.dirty ? Theme.textMuted : Theme.text
                font.family: Theme.uiFont
                font.pixelSize: Theme.fontSizeSmall
            }
            Dot {
                id: markDot
                objectName: "presetDot"
                anchors.verticalCenter: parent.verticalCenter
                size: 6
                visible: bar.dirty
            }
        }
        GlyphIcon {
            id: nameGlyph
            kind: "down"
            x: bar.width - 15 - Theme.s2
            anchors.verticalCenter: parent.verticalCenter
            ink: bar.ink
        }
    }
    MouseArea {
        id: nm
        objectName: "presetBarArea"
        anchors.fill: parent
        hoverEnabled: true
        enabled: !bar.locked
        cursorShape: Qt.PointingHandCursor
        onPressed: listMenu.menuPressed()
        onClicked: {
            bar.forceActiveFocus()
            bar.openList()
        }
        ToolTip.visible: containsMouse && bar.tip !== "" && !listMenu.visible
        ToolTip.delay: 900
        ToolTip.text: bar.tip
    }

    DarkMenu {
        id: listMenu
        objectName: "presetList"
        title: "Presets"
        minWidth: bar.width
        Action {
            text: (bar.current === "" && bar.atDefault ? "\u2713" : "") + "Default"
            onTriggered: bar.pickIndex(0)
        }
        Action { text: "Save as new preset\u2026"; onTriggered: bar.saveAsNew() }
        DarkMenu {
            title: "Options"
            minWidth: 130
            Action { text: "Rename\u2026"; enabled: bar.current !== ""; onTriggered: bar.renameNow() }
            Action { text: "Delete"; enabled: bar.current !== ""; onTriggered: bar.deleteNow() }
        }
        Instantiator {
            model: bar.rows
            delegate: Action {
                required property var modelData
                required property int index
                text: modelData.kind === "none" ? "No saved presets"
                      : modelData.kind === "save" ? "Save"
                      : (modelData.name === bar.current ? "\u2713" : "") + modelData.name + "\t" + bar.asideOf(modelData.name)
                enabled: modelData.kind !== "none"
                onTriggered: {
                    if (modelData.kind === "save") {
                        Qt.callLater(bar.saveNow)
                        return
                    }
                    const i = index + 1
                    Qt.callLater(function () { bar.pickIndex(i) })
                }
            }
            onObjectAdded: function (index, object) { listMenu.insertAction(index + 1, object) }
            onObjectRemoved: function (index, object) { listMenu.removeAction(object) }
        }
    }

    PresetNameDialog {
        id: saveAsDlg
        objectName: "presetSaveAs"
        row: bar.session
        onChosen: function (name) {
            if (bar.bucket !== "") backend.queue.saveBucketPreset(name, bar.bucket)
            else backend.queue.savePreset(name, bar.session, bar.forRow)
            bar.loaded = name
        }
    }
    PresetNameDialog {
        id: renameDlg
        objectName: "presetRename"
        row: bar.session
        onChosen: function (name) {
            if (backend.queue.renamePreset(renameDlg.was, name, bar.session) && bar.loaded === renameDlg.was) bar.loaded = name
        }
    }
}
