import QtQuick
import QtQuick.Controls

// The library column at the window's left: the product name, the list of found sessions and
// the version line. Its scanning and filtering controls are built elsewhere.
Rectangle {
    id: rail
    property int pane: 2
    property alias list: list
    signal queueTouched()
    signal aboutRequested()
    signal versionRequested()
    signal paneTaken()

    color: Theme.rail

    // "1 file", "5,085 files"; from 100,000 on, thousands: "100k files".
    function countText(n) {
        if (n <= 0) return ""
        if (n < 100000) return Theme.num(n) + (n === 1 ? " file" : " files")
        return Math.round(n / 1000) + "k files"
    }
    // The customer's version line: one trailing pre-release tag is left out.
    function versionLine(v) { return "Version " + String(v).replace(/\s+(alpha|beta|rc)\s*\d*\s*$/i, "") }
    function hiddenText(n) { return n > 0 ? Theme.num(n) + " hidden" : "" }
    function backupsText(n) { return "Display backups (" + Theme.num(n) + ")" }

    Text {
        id: product
        objectName: "railProduct"
        x: Theme.s5
        y: Theme.s4
        text: "quorvel"
        textFormat: Text.PlainText
        color: Theme.text
        font.family: Theme.productFont
        font.pixelSize: Theme.fontSizeTitle
        font.weight: Font.DemiBold
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: rail.aboutRequested()
        }
    }
    // The DAW button: which DAWs the library lists.
    Rectangle {
        id: dawsBtn
        objectName: "dawsBtn"
        anchors.right: parent.right
        anchors.rightMargin: Theme.s5
        anchors.verticalCenter: product.verticalCenter
        width: 22
        height: 22
        radius: Theme.radiusSmall
        enabled: backend.scanned || backend.libraryCount > 0
        opacity: enabled ? 1 : 0.35
        color: dawsMouse.containsMouse || dawsPopup.opened ? Theme.hover : Theme.raised
        border.color: backend.hiddenDawCount > 0 ? Theme.accent : Theme.controlBorder
        Behavior on color { ColorAnimation { duration: Theme.fast } }
        Canvas {
            id: funnel
            anchors.centerIn: parent
            width: 12
            height: 12
            readonly property color ink: backend.hiddenDawCount > 0 ? Theme.accent : Theme.textMuted
            onInkChanged: requestPaint()
            onPaint: {
                const g = getContext("2d")
                g.reset()
                g.fillStyle = ink
                g.beginPath()
                g.moveTo(0, 1); g.lineTo(12, 1); g.lineTo(7.4, 6.4); g.lineTo(7.4, 11)
                g.lineTo(4.6, 11); g.lineTo(4.6, 6.4); g.closePath()
                g.fill()
            }
        }
        MouseArea {
            id: dawsMouse
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: {
                // The press that closed the popup ends in this click: it does not reopen it.
                if (dawsPopup.opened) dawsPopup.close()
                else if (Date.now() - dawsPopup.closedAt > 250) dawsPopup.openUnder(dawsBtn)
            }
            ToolTip.visible: containsMouse && !dawsPopup.opened
            ToolTip.delay: 1000
            ToolTip.text: backend.hiddenDawCount > 0 ? "Some DAWs are hidden from the library"
                                                     : "Choose which DAWs the library lists"
        }
    }
    LibraryDaws { id: dawsPopup; property double closedAt: 0; onClosed: closedAt = Date.now() }
    ListView {
        id: list
        objectName: "libraryList"
        anchors.top: product.bottom
        anchors.topMargin: Theme.s4
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: railFoot.top
        anchors.bottomMargin: Theme.s3
        clip: true
        focus: rail.pane === 1
        model: backend.libraryModel
        delegate: Item {
            required property int index
            required property var model
            width: ListView.view.width
            height: 30
            Text {
                anchors.verticalCenter: parent.verticalCenter
                x: Theme.s5
                width: parent.width - 2 * Theme.s5
                text: parent.model.name !== undefined ? String(parent.model.name) : ""
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                color: Theme.textMuted
                font.family: Theme.uiFont
                font.pixelSize: Theme.fontSizeSmall
            }
        }
        TapHandler { onTapped: rail.paneTaken() }
    }
    Column {
        id: railFoot
        x: Theme.s5
        width: parent.width - 2 * Theme.s5
        anchors.bottom: version.top
        anchors.bottomMargin: Theme.s2
        spacing: Theme.s1
        Text {
            objectName: "railCount"
            visible: text !== ""
            text: rail.countText(backend.libraryCount)
            textFormat: Text.PlainText
            color: Theme.textMuted
            font.family: Theme.uiFont
            font.pixelSize: Theme.fontSizeSmall
        }
        Text {
            objectName: "railHidden"
            visible: text !== ""
            text: rail.hiddenText(backend.hiddenCount)
            textFormat: Text.PlainText
            color: Theme.textFaint
            font.family: Theme.uiFont
            font.pixelSize: 11
            MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: backend.unhideAll() }
        }
        Row {
            visible: backend.backupCount > 0 || backend.showBackups
            spacing: Theme.s2
            Checkbox { size: 13; checked: backend.showBackups; onToggled: function (on) { backend.showBackups = on } }
            Text {
                objectName: "railBackups"
                text: rail.backupsText(backend.backupCount)
                textFormat: Text.PlainText
                color: Theme.textMuted
                font.family: Theme.uiFont
                font.pixelSize: 11
            }
        }
        Text {
            objectName: "railPairs"
            width: parent.width
            text: backend.pairLine()
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Theme.textFaint
            font.family: Theme.uiFont
            font.pixelSize: 11
        }
    }
    Text {
        id: version
        objectName: "railVersion"
        x: Theme.s5
        anchors.bottom: parent.bottom
        anchors.bottomMargin: Theme.s3
        text: rail.versionLine(backend.appVersion)
        textFormat: Text.PlainText
        color: Theme.textFaint
        font.family: Theme.uiFont
        font.pixelSize: Theme.fontSizeSmall
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: rail.versionRequested()
        }
    }
    Connections {
        target: rail
        function onPaneChanged() { if (rail.pane === 1) list.forceActiveFocus() }
    }
}
