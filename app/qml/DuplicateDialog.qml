import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts

// Copies of one queued session, each with its own name, folder and settings. The copies are
// staged rows from the moment the window opens; the whole window is one undo gesture: Make
// copies adds them in one step, every other way out puts the queue back as it was.
Popup {
    id: dlg
    objectName: "duplicateDlg"
    property var sources: []
    property int count: 1
    property var rows: []
    readonly property int madeCount: rows.length
    property bool live: false
    property int stamp: 0
    readonly property int maxTotal: 50
    readonly property int maxCount: sources.length > 0 ? Math.max(1, Math.floor(maxTotal / sources.length)) : maxTotal
    readonly property bool covered: Theme.popupsOpen > 1
    property Item typingIn: null
    readonly property bool typing: countNum.editing || typingIn !== null
    readonly property string countLine: "Adds " + Theme.num(madeCount) + (madeCount === 1 ? " copy" : " copies")
                                        + " to the queue" + " \u00b7 up to " + maxCount + " each"
    signal editSettings(int row, string name)

    function openFor(i, name) {
        sources = [i]
        backend.queue.beginGesture()
        live = true
        count = 1
        rows = []
        takenNote = ""
        countNum.revert()
        rebuild()
        open()
    }
    function stepBy(d) { setCount(count + d) }
    function setCount(n) {
        if (!live || typeof n !== "number" || isNaN(n)) return
        const c = Math.max(1, Math.min(maxCount, Math.round(n)))
        if (c === count) return
        count = c
        rebuild()
    }
    function rebuild() {
        if (!live) return
        const taken = rows.map(function (r) { return backend.queue.rowDisplayName(r).toLowerCase() })
        const names = []
        for (const p of sources) {
            const src = backend.queue.liveRowAt(p)
            const have = backend.queue.stagedAfter(p)
            const base = backend.queue.rowDisplayName(src)
            let n = 1
            for (let k = 0; k < count; ++k) {
                if (k < have) {
                    names.push("")
                    continue
                }
                do { n += 1 } while (taken.indexOf((base + " " + n).toLowerCase()) >= 0 || backend.queue.outputTaken(src, base + " " + n))
                taken.push((base + " " + n).toLowerCase())
                names.push(base + " " + n)
            }
        }
        rows = backend.queue.duplicateStage(sources, count, names, [])
    }
    // What the window last said of a name it could not give: empty when nothing.
    property string takenNote: ""
    // A copy named as typed, unless the queue or the disk already takes that name: then the
    // next free one, said in the window. True when the name was changed.
    function settle(row, typed) {
        const free = backend.queue.freeRowName(row, typed)
        if (free === "" || free === typed) return false
        backend.queue.setRowName(row, free)
        takenNote = "\u201c" + typed + "\u201d is taken, so the copy is named \u201c" + free + "\u201d."
        return true
    }
    function finish() {
        if (!live) return
        // A name taken since it was given is settled first, and said before the copies are made.
        let changed = false
        for (const r of rows)
            if (settle(r, backend.queue.rowBaseName(r))) changed = true
        if (changed) return
        live = false
        backend.queue.endGesture()
        close()
    }
    function abandon() {
        if (!live) return
        live = false
        backend.queue.cancelGesture()
        rows = []
    }
    function dropFocus() { blank.forceActiveFocus() }

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    width: 700
    height: parent ? Math.min(700, parent.height - 80) : 600
    padding: 0
    closePolicy: Popup.CloseOnEscape
    Overlay.modal: Rectangle { color: Theme.isVeiled(dlg) ? "transparent" : Theme.dim }
    background: Rectangle {
        color: Theme.raised
        border.color: Theme.border
        radius: Theme.radius
        PopupGrip { popup: dlg }
    }
    readonly property PopupCount counter: PopupCount { popup: dlg }
    onOpened: dropFocus()
    onClosed: abandon()
    Connections {
        target: backend.queue
        function onQueueChanged() { dlg.stamp += 1 }
    }
    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: dlg.visible && !dlg.typing
        autoRepeat: false
        onActivated: dlg.finish()
    }

    component Stepper: Rectangle {
        id: st
        property bool plus: true
        property bool off: false
        signal step()
        signal pressed()
        implicitWidth: 28
        implicitHeight: 28
        radius: Theme.radiusSmall
        border.color: Theme.controlBorder
        opacity: off ? 0.4 : 1
        color: stArea.pressed && !off ? Theme.lift(0.10) : stArea.containsMouse && !off ? Theme.hover
             : (Theme.dark ? Theme.clear(Theme.hover) : Theme.surface)
        Behavior on color { ColorAnimation { duration: Theme.fast } }
        Rectangle { anchors.centerIn: parent; width: 10; height: 1.5; color: Theme.text }
        Rectangle { anchors.centerIn: parent; visible: st.plus; width: 1.5; height: 10; color: Theme.text }
        Timer { id: first; interval: 400; onTriggered: rep.start() }
        Timer { id: rep; interval: 90; repeat: true; onTriggered: { if (st.off) stop(); else st.step() } }
        MouseArea {
            id: stArea
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onPressed: {
                st.pressed()
                if (st.off) return
                st.step()
                first.restart()
            }
            onReleased: { first.stop(); rep.stop() }
            onCanceled: { first.stop(); rep.stop() }
        }
    }

    contentItem: Item {
        MouseArea {
            id: blank
            anchors.fill: parent
            onPressed: function (e) {
                forceActiveFocus()
                e.accepted = false
            }
        }
        ColumnLayout {
            anchors.fill: parent
            spacing: 0
            ColumnLayout {
                Layout.fillWidth: true
                Layout.margins: Theme.s6
                Layout.bottomMargin: Theme.s3
                spacing: Theme.s2
                RowLayout {
                    Layout.fillWidth: true
                    Text {
                        objectName: "dialogTitle"
                        Layout.fillWidth: true
                        text: { dlg.stamp; return dlg.sources.length === 1 ? "Duplicate " + backend.queue.rowDisplayName(dlg.sources[0])
                                                   : "Duplicate " + dlg.sources.length + " " + backend.queueNoun(2, backend.queue.bucketRev) }
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: Theme.text
                        font.family: Theme.uiFont
                        font.pixelSize: Theme.fontSizeTitle
                        font.weight: Font.DemiBold
                    }
                    CloseX { onClicked: dlg.close() }
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: Theme.s3
                    Text { text: "Copies of each"; color: Theme.text; font.family: Theme.uiFont; font.pixelSize: Theme.fontSize }
                    Stepper {
                        objectName: "minus"
                        plus: false
                        off: dlg.count <= 1
                        onPressed: dlg.dropFocus()
                        onStep: dlg.stepBy(-1)
                    }
                    // The count follows the typing at once; leaving the field shows the count in force.
                    InlineNumber {
                        id: countNum
                        objectName: "countField"
                        Layout.preferredWidth: 64
                        Layout.preferredHeight: 22
                        value: dlg.count
                        from: 1
                        to: dlg.maxCount
                        pixelSize: Theme.fontSize
                        onCommitted: function (n) { dlg.setCount(n) }
                        Connections {
                            target: countNum.field
                            function onTextChanged() {
                                const t = countNum.field.text
                                if (countNum.editing) dlg.setCount(t === "" ? NaN : parseInt(t, 10))
                            }
                        }
                    }
                    Stepper {
                        objectName: "plus"
                        off: dlg.count >= dlg.maxCount
                        onPressed: dlg.dropFocus()
                        onStep: dlg.stepBy(1)
                    }
                    Text {
                        objectName: "countLine"
                        Layout.fillWidth: true
                        text: dlg.countLine
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: Theme.textFaint
                        font.family: Theme.uiFont
                        font.pixelSize: Theme.fontSizeSmall
                    }
                }
            }
            Rectangle { Layout.fillWidth: true; Layout.leftMargin: Theme.s6; Layout.rightMargin: Theme.s6; implicitHeight: 1; color: Theme.rule }
            ListView {
                id: lines
                objectName: "lines"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                spacing: 2
                interactive: false
                boundsBehavior: Flickable.StopAtBounds
                model: dlg.rows
                BriskWheel { target: lines }
                AutoScroll { target: lines }
                ScrollBar.vertical: ScrollBar { policy: lines.contentHeight > lines.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff }
                delegate: Item {
                    id: line
                    required property int index
                    required property var modelData
                    readonly property int row: modelData
                    width: lines.width
                    height: 40
                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: Theme.s6
                        anchors.rightMargin: Theme.s5
                        spacing: Theme.s2
                        Text {
                            Layout.preferredWidth: 26
                            text: (line.index + 1) + "."
                            color: Theme.textFaint
                            font.family: Theme.monoFont
                            font.pixelSize: 11
                        }
                        Rectangle {
                            Layout.fillWidth: true
                            Layout.preferredWidth: 190
                            implicitHeight: 26
                            radius: Theme.radiusSmall
                            color: Theme.surface
                            border.color: nameIn.activeFocus ? Theme.accent : Theme.border
                            TextInput {
                                id: nameIn
                                objectName: "copyName"
                                anchors.fill: parent
                                anchors.leftMargin: Theme.s2
                                anchors.rightMargin: Theme.s2
                                verticalAlignment: TextInput.AlignVCenter
                                clip: true
                                selectByMouse: true
                                selectionColor: Theme.selection
                                color: Theme.text
                                font.family: Theme.uiFont
                                font.pixelSize: Theme.fontSizeSmall
                                text: { dlg.stamp; return backend.queue.rowDisplayName(line.row) }
                                onTextEdited: if (text.trim() !== "") backend.queue.setRowName(line.row, text)
                                onActiveFocusChanged: {
                                    if (activeFocus) {
                                        dlg.typingIn = nameIn
                                        // The name being typed stays as typed: the queue's free
                                        // name for it shows again once the box is left.
                                        text = text
                                    } else {
                                        if (dlg.typingIn === nameIn) dlg.typingIn = null
                                        if (text.trim() === "") backend.queue.setRowName(line.row, "")
                                        else dlg.settle(line.row, text.trim())
                                        text = Qt.binding(function () { dlg.stamp; return backend.queue.rowDisplayName(line.row) })
                                    }
                                }
                                Keys.onReturnPressed: function (e) { if (!e.isAutoRepeat) dlg.dropFocus() }
                                Keys.onEnterPressed: function (e) { if (!e.isAutoRepeat) dlg.dropFocus() }
                            }
                        }
                        Text {
                            id: folder
                            Layout.fillWidth: true
                            Layout.preferredWidth: 160
                            text: { dlg.stamp; return backend.queue.rowDestination(line.row) }
                            textFormat: Text.PlainText
                            elide: Text.ElideMiddle
                            font.family: Theme.monoFont
                            font.pixelSize: 10
                            color: folderArea.containsMouse ? Theme.text : Theme.textMuted
                            MouseArea {
                                id: folderArea
                                anchors.fill: parent
                                anchors.margins: -3
                                hoverEnabled: true
                                cursorShape: Qt.PointingHandCursor
                                onClicked: {
                                    lineDest.forRow = line.row
                                    lineDest.open()
                                }
                                ToolTip.visible: containsMouse && !dlg.covered
                                ToolTip.delay: 1000
                                ToolTip.text: folder.text + "\nClick to choose a different folder for this copy"
                            }
                        }
                        TextButton {
                            visible: backend.queue.hasCopiedSettings
                            label: "Paste"
                            onClicked: { backend.queue.pasteRowSettingsMany([line.row]); dlg.stamp += 1 }
                        }
                        Item {
                            implicitWidth: 36
                            implicitHeight: 16
                            readonly property int count: { dlg.stamp; return backend.queue.rowOverrideCount(line.row) }
                            GlyphIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                width: 15
                                height: 15
                                kind: "gear"
                                ink: gearArea.containsMouse ? Theme.text : parent.count > 0 ? Theme.accent : Theme.textFaint
                            }
                            Text {
                                x: 18
                                anchors.verticalCenter: parent.verticalCenter
                                visible: parent.count > 0
                                text: parent.count
                                color: gearArea.containsMouse ? Theme.text : Theme.accent
                                font.family: Theme.uiFont
                                font.pixelSize: 11
                            }
                            MouseArea {
                                id: gearArea
                                anchors.fill: parent
                                anchors.margins: -4
                                hoverEnabled: true
                                cursorShape: Qt.PointingHandCursor
                                onClicked: dlg.editSettings(line.row, backend.queue.rowDisplayName(line.row))
                                ToolTip.visible: containsMouse && !dlg.covered
                                ToolTip.delay: 1000
                                ToolTip.text: parent.count > 0 ? parent.count + (parent.count === 1 ? " setting" : " settings") + " of this copy's own"
                                                               : "Settings for this copy"
                            }
                        }
                    }
                    Rectangle {
                        anchors.bottom: parent.bottom
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.leftMargin: Theme.s6
                        anchors.rightMargin: Theme.s5
                        height: 1
                        color: Theme.border
                        opacity: 0.5
                    }
                }
            }
            Rectangle { Layout.fillWidth: true; Layout.leftMargin: Theme.s6; Layout.rightMargin: Theme.s6; implicitHeight: 1; color: Theme.rule }
            ColumnLayout {
                Layout.fillWidth: true
                Layout.margins: Theme.s5
                spacing: Theme.s2
                Text {
                    objectName: "copiesNote"
                    Layout.fillWidth: true
                    // In the words of the button beside it.
                    text: dlg.madeCount === 1
                          ? "The copy starts with the original's settings. It joins the queue on Make copy, and Ctrl+Z then removes it in one step."
                          : "Each copy starts with the original's settings. The copies join the queue on Make copies, and Ctrl+Z then removes all of them in one step."
                    wrapMode: Text.WordWrap
                    color: Theme.textFaint
                    font.family: Theme.uiFont
                    font.pixelSize: 11
                    lineHeight: 1.25
                }
                Text {
                    objectName: "takenNote"
                    Layout.fillWidth: true
                    visible: dlg.takenNote !== ""
                    text: dlg.takenNote
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    color: Theme.attention
                    font.family: Theme.uiFont
                    font.pixelSize: 11
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: Theme.s2
                    TextButton {
                        label: dlg.rows.length === 1 ? "Paste settings" : "Paste settings onto all " + dlg.rows.length
                        enabled: backend.queue.hasCopiedSettings && dlg.rows.length > 0
                        opacity: enabled ? 1 : 0.4
                        onClicked: { backend.queue.pasteRowSettingsMany(dlg.rows); dlg.stamp += 1 }
                    }
                    Text {
                        Layout.fillWidth: true
                        text: backend.queue.hasCopiedSettings ? backend.queue.copiedSettingsText : ""
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: Theme.textFaint
                        font.family: Theme.uiFont
                        font.pixelSize: 11
                    }
                    TextButton { label: "Cancel"; onClicked: dlg.close() }
                    TextButton {
                        objectName: "makeCopies"
                        label: dlg.madeCount === 1 ? "Make copy" : "Make copies"
                        primary: true
                        onClicked: dlg.finish()
                    }
                }
            }
        }
    }
    FolderDialog {
        id: lineDest
        property int forRow: -1
        title: "Custom path for this copy"
        onAccepted: backend.queue.setRowDestination(forRow, backend.localPath(selectedFolder))
    }
}
