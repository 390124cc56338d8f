import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// One finished conversion in the list: the bucket heads it carries, its run's day label, then
// the row itself (tick, not-read dot, name with its extension, counts, error chip,
// destination with its outcome dot, time) and its right-click menu.
Item {
    id: row
    required property int index
    required property string name
    required property string ext
    required property string summary
    required property string when
    required property bool ok
    required property bool unread
    required property bool marked
    required property bool problem
    required property string problemSent
    required property int severity
    required property string destDaw
    required property bool runFirst
    required property var heads
    property Item host: null
    signal clicked(int button, int mods)
    signal ticked(bool on)

    readonly property bool selected: backend.history.selectedConversion === index
    readonly property real headsH: host ? host.headsHeight(heads) : 0
    readonly property bool labelShown: runFirst
    // The arrival drives these; at rest 1, 1 and 0.
    property real grow: 1
    property real bodyO: 1
    property real bodyX: 0
    readonly property real bodyK: grow
    readonly property real bodyH: (labelShown ? 22 : 0) + 46
    readonly property bool arriving: arrival.running
    height: headsH + bodyH * bodyK
    clip: bodyK < 1

    function openMenu() { convMenu.popup() }

    // A row the list adds once it has settled grows out from under its heads, fading in and
    // moving 10 px right into place; rows at start-up and those of an opened bucket stand at once.
    ListView.onAdd: {
        const view = row.ListView.view
        if (view && view.introReady && Theme.normal > 0 && !(host && host.noMotion)) arrive()
    }
    function arrive() {
        arrival.stop()
        grow = 0
        bodyO = 0
        bodyX = -10
        arrival.start()
    }
    ParallelAnimation {
        id: arrival
        NumberAnimation { target: row; property: "grow"; to: 1; duration: Theme.normal; easing.type: Easing.OutCubic }
        NumberAnimation { target: row; property: "bodyO"; to: 1; duration: Theme.normal }
        NumberAnimation { target: row; property: "bodyX"; to: 0; duration: Theme.normal; easing.type: Easing.OutCubic }
    }

    Column {
        width: parent.width
        Repeater {
            model: row.heads
            ConvBucketHead {
                required property string modelData
                width: row.width
                info: row.host.bucketInfo(modelData)
                onToggled: row.host.foldBucket(modelData, !info.folded)
            }
        }
    }
    // The day label and the body, clipped below the heads so that the body comes down from
    // under them.
    Item {
        id: bodyClip
        y: row.headsH
        width: parent.width
        height: Math.max(0, row.height - row.headsH)
        clip: true
        Text {
            objectName: "runLabel"
            visible: row.labelShown
            y: 4 - row.bodyH * (1 - row.bodyK)
            opacity: row.bodyO * Math.min(1, 3 * row.bodyK)
            x: Theme.s2
            text: row.host ? row.host.runLabel(row.when) : row.when
            textFormat: Text.PlainText
            color: Theme.textFaint
            font.family: Theme.uiFont
            font.pixelSize: 10
        }
        Rectangle {
            id: body
            objectName: "convRowBody"
            anchors.bottom: parent.bottom
            x: row.bodyX
            opacity: row.bodyO * Math.min(1, 3 * row.bodyK)
            width: parent.width
            height: 46
            radius: Theme.radius
            color: Theme.surface
            border.color: row.selected ? "transparent" : Theme.border
            Rectangle {
                anchors.fill: parent
                radius: parent.radius
                color: { backend.dawRev; return backend.dawColor(row.destDaw) }
                opacity: row.selected ? (rm.containsMouse ? 0.26 : 0.18) : 0
                Behavior on opacity { NumberAnimation { duration: Theme.fast } }
            }
            MouseArea {
                id: rm
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                acceptedButtons: Qt.LeftButton | Qt.RightButton
                onClicked: function (m) { row.clicked(m.button, m.modifiers) }
            }
            RowLayout {
                id: convRL
                anchors.fill: parent
                anchors.leftMargin: Theme.s2
                anchors.rightMargin: Theme.s2
                spacing: Theme.s2
                Checkbox {
                    size: 15
                    checked: row.marked
                    onToggled: function (on) { row.ticked(on) }
                }
                Dot {
                    size: 6
                    tone: Theme.accent
                    opacity: row.unread ? 1 : 0
                    Behavior on opacity { NumberAnimation { duration: Theme.normal } }
                    MouseArea {
                        objectName: "unreadTip"
                        anchors.fill: parent
                        anchors.margins: -5
                        enabled: row.unread
                        hoverEnabled: true
                        acceptedButtons: Qt.NoButton
                        ToolTip.visible: containsMouse
                        ToolTip.delay: 900
                        ToolTip.text: "Not read yet"
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 0
                    spacing: 1
                    Item {
                        id: nameLine
                        Layout.fillWidth: true
                        Layout.minimumWidth: 28
                        implicitHeight: convName.implicitHeight
                        readonly property real extRoom: row.ext !== "" && width - Math.ceil(convExt.implicitWidth) - 7 >= 40
                                                        ? Math.ceil(convExt.implicitWidth) + 7 : 0
                        Text {
                            id: convName
                            objectName: "convName"
                            width: Math.max(12, Math.min(implicitWidth, nameLine.width - nameLine.extRoom))
                            text: row.name
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: Theme.text
                            font.family: Theme.uiFont
                            font.pixelSize: Theme.fontSizeSmall
                            font.weight: row.unread ? Font.Medium : Font.Normal
                        }
                        Text {
                            id: convExt
                            visible: nameLine.extRoom > 0
                            x: convName.width + 7
                            anchors.baseline: convName.baseline
                            text: row.ext
                            textFormat: Text.PlainText
                            color: Theme.textFaint
                            font.family: Theme.uiFont
                            font.pixelSize: Theme.fontSizeSmall - 1
                        }
                    }
                    Text {
                        id: sumLine
                        objectName: "sumLine"
                        Layout.fillWidth: true
                        readonly property var parts: row.summary.split("\u001f")
                        readonly property string whole: parts.join(" \u00b7 ")
                        // Where the counts and the reason do not fit together, the counts give
                        // way to the reason; whatever is cut is in the tooltip.
                        readonly property bool reasonOnly: parts.length === 2 && Math.ceil(wholeWidth.advanceWidth) > width
                        TextMetrics { id: wholeWidth; font: sumLine.font; text: sumLine.whole }
                        function esc(s) { return s.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;") }
                        textFormat: parts.length === 2 ? Text.StyledText : Text.PlainText
                        text: parts.length !== 2 ? row.summary
                            : reasonOnly ? "<font color='" + Theme.attention + "'>" + esc(parts[1]) + "</font>"
                            : "<font color='" + Theme.countsText + "'>" + esc(parts[0]) + " \u00b7 </font><font color='"
                              + Theme.attention + "'>" + esc(parts[1]) + "</font>"
                        elide: Text.ElideRight
                        color: row.ok ? Theme.countsText : Theme.textFaint
                        font.family: Theme.uiFont
                        font.pixelSize: 10
                        HoverHandler { id: sumHover }
                        ToolTip.visible: sumHover.hovered && (reasonOnly || truncated) && Theme.popupsOpen === 0
                        ToolTip.delay: 900
                        ToolTip.text: whole
                    }
                }
                Rectangle {
                    visible: row.problem
                    implicitHeight: 18
                    implicitWidth: chip.implicitWidth + 2 * Theme.s2
                    radius: 9
                    readonly property bool sent: row.problemSent !== ""
                    color: sent ? "transparent" : Qt.rgba(Theme.danger.r, Theme.danger.g, Theme.danger.b, 0.12)
                    border.color: sent ? Theme.border : Qt.rgba(Theme.danger.r, Theme.danger.g, Theme.danger.b, 0.6)
                    Text {
                        id: chip
                        anchors.centerIn: parent
                        text: parent.sent ? "Reported" : "Error"
                        color: parent.sent ? Theme.textFaint : Theme.danger
                        font.family: Theme.uiFont
                        font.pixelSize: 10
                        font.weight: Font.Medium
                    }
                }
                DestLabel {
                    objectName: "convDest"
                    visible: row.destDaw !== ""
                    daw: row.destDaw
                    showExt: true
                    status: row.severity === 2 ? "failed" : row.severity === 1 ? "look" : "ok"
                    // The outcome dot says in words what it shows.
                    MouseArea {
                        objectName: "convDotTip"
                        x: parent.boxWidth + 6 - 5
                        width: 7 + 10
                        height: parent.height
                        hoverEnabled: true
                        acceptedButtons: Qt.NoButton
                        ToolTip.visible: containsMouse
                        ToolTip.delay: 900
                        ToolTip.text: row.severity === 2 ? (row.ok ? "Conversion failed" : "Not converted")
                                    : row.severity === 1 ? "Converted. The report lists what did not transfer."
                                    : "Converted. Everything transferred."
                    }
                }
                Text {
                    visible: convRL.width >= 330
                    Layout.preferredWidth: 54
                    horizontalAlignment: Text.AlignRight
                    text: row.host ? row.host.whenShort(row.when) : row.when
                    textFormat: Text.PlainText
                    color: Theme.textFaint
                    font.family: Theme.uiFont
                    font.pixelSize: 10
                }
            }
        }
    }
    DarkMenu {
        id: convMenu
        Action { text: "Report a problem with this conversion"; onTriggered: row.host.reportRequested() }
        MenuSeparator {}
        Action {
            text: backend.history.selectedExists ? "Reveal " + row.host.destNoun + " " + Theme.revealIn : "Find " + row.host.destNoun + "\u2026"
            onTriggered: backend.history.selectedExists ? backend.revealPath(backend.history.selectedOutput) : row.host.findProject.open()
        }
        Action {
            text: backend.history.selectedReportExists ? "Reveal report " + Theme.revealIn : "Find report\u2026"
            onTriggered: backend.history.selectedReportExists ? backend.revealPath(backend.history.selectedReportPath) : row.host.findReport.open()
        }
        Action {
            text: "Reveal original " + row.host.anyNoun + " " + Theme.revealIn
            enabled: backend.history.selectedSourceExists
            onTriggered: backend.revealPath(backend.history.selectedSource)
        }
    }
}
