import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The question before a large media copy, and the stop for a copy that cannot fit. Only
// "Copy and convert" reaches the backend again; every other way out only closes.
Popup {
    id: dlg
    objectName: "largeCopyDlg"
    property bool cannotFit: false
    property string total: ""
    property var drives: []
    property bool several: false
    property bool dontAsk: false

    readonly property string titleText: cannotFit
        ? "Not enough room on " + drives.map(function (d) { return dlg.driveLabel(d) }).join(" and ")
        : "Copy " + total + " of media?"
    readonly property var headCells: cannotFit ? ["Drive", "Needed", "Free"] : ["Drive", "Copied", "Free now", "Free after"]
    readonly property var bodyCells: {
        const out = []
        for (const d of drives) {
            if (cannotFit) {
                out.push(driveLabel(d), d.bytes || "", d.free || "")
            } else {
                const unread = !d.free
                out.push(driveLabel(d), d.bytes || "", unread ? "not readable" : d.free, unread ? "" : (d.after || ""))
            }
        }
        return out
    }

    function ask(t, d, s) {
        cannotFit = false
        total = t
        drives = d
        several = s
        dontAsk = false
        open()
    }
    function stop(t, d, s) {
        cannotFit = true
        total = t
        drives = d
        several = s
        dontAsk = false
        open()
    }
    function confirm() {
        const tick = dontAsk
        close()
        backend.runner.convertAfterLargeCopyAsk(tick)
    }
    // "Drive E" stands as "E:"; any other name is shown as it is.
    function driveLabel(d) {
        if (d.label) return String(d.label)
        const start = String(d.nameStart || "")
        const m = /^[Dd]rive ([A-Za-z])$/.exec(start)
        return m ? m[1] + ":" : start
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    implicitWidth: 520
    width: implicitWidth
    padding: Theme.s6
    closePolicy: Popup.CloseOnEscape
    Overlay.modal: Rectangle { color: Theme.isVeiled(dlg) ? "transparent" : Theme.dim }
    background: Rectangle {
        color: Theme.raised
        border.color: Theme.border
        radius: Theme.radius
        PopupGrip { popup: dlg }
    }
    readonly property PopupCount counter: PopupCount { popup: dlg }
    onClosed: dontAsk = false

    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: dlg.visible
        autoRepeat: false
        onActivated: dlg.cannotFit ? dlg.close() : dlg.confirm()
    }

    contentItem: ColumnLayout {
        spacing: Theme.s3
        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.s3
            Text {
                objectName: "dialogTitle"
                Layout.fillWidth: true
                Layout.maximumWidth: dlg.availableWidth - 26 - Theme.s3
                Layout.alignment: Qt.AlignTop
                text: dlg.titleText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.text
                font.family: Theme.uiFont
                font.pixelSize: Theme.fontSizeTitle
                font.weight: Font.DemiBold
            }
            CloseX { Layout.alignment: Qt.AlignTop; onClicked: dlg.close() }
        }
        GridLayout {
            id: grid
            objectName: "driveTable"
            Layout.fillWidth: true
            Layout.maximumWidth: dlg.availableWidth
            Layout.topMargin: Theme.s2
            columns: dlg.cannotFit ? 3 : 4
            columnSpacing: Theme.s5
            rowSpacing: Theme.s3
            Repeater {
                model: dlg.headCells
                Text {
                    required property int index
                    required property string modelData
                    objectName: "head"
                    Layout.alignment: (index === 0 ? Qt.AlignLeft : Qt.AlignRight) | Qt.AlignBottom
                    text: modelData
                    textFormat: Text.PlainText
                    color: Theme.textFaint
                    font.family: Theme.uiFont
                    font.pixelSize: 11
                    font.weight: Font.Medium
                    font.capitalization: Font.AllUppercase
                    font.letterSpacing: 0.8
                }
            }
            Repeater {
                model: dlg.bodyCells
                Text {
                    required property int index
                    required property string modelData
                    readonly property int column: index % grid.columns
                    objectName: "cell"
                    Layout.fillWidth: column === 0
                    Layout.preferredWidth: column === 0 ? 120 : -1
                    Layout.minimumWidth: column === 0 ? 80 : -1
                    Layout.alignment: (column === 0 ? Qt.AlignLeft : Qt.AlignRight) | Qt.AlignTop
                    text: modelData
                    textFormat: Text.PlainText
                    wrapMode: column === 0 ? Text.Wrap : Text.NoWrap
                    maximumLineCount: column === 0 ? 3 : 1
                    elide: Text.ElideRight
                    color: column < 2 ? Theme.text : Theme.textMuted
                    font.family: Theme.uiFont
                    font.pixelSize: Theme.fontSize
                    font.weight: column === 0 ? Font.DemiBold : Font.Normal
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.maximumWidth: dlg.availableWidth
            Layout.topMargin: Theme.s3
            spacing: Theme.s2
            Checkbox {
                visible: !dlg.cannotFit
                size: 16
                checked: dlg.dontAsk
                onToggled: function (on) { dlg.dontAsk = on }
            }
            Text {
                visible: !dlg.cannotFit
                text: "Don't ask about large copies again"
                textFormat: Text.PlainText
                color: Theme.textMuted
                font.family: Theme.uiFont
                font.pixelSize: Theme.fontSizeSmall
                MouseArea {
                    anchors.fill: parent
                    anchors.margins: -3
                    cursorShape: Qt.PointingHandCursor
                    onClicked: dlg.dontAsk = !dlg.dontAsk
                }
            }
            Item { Layout.fillWidth: true }
            TextButton { visible: !dlg.cannotFit; label: "Cancel"; onClicked: dlg.close() }
            TextButton {
                objectName: "copyAndConvert"
                visible: !dlg.cannotFit
                label: "Copy and convert"
                primary: true
                onClicked: dlg.confirm()
            }
            TextButton { visible: dlg.cannotFit; label: "Close"; primary: true; onClicked: dlg.close() }
        }
    }
}
