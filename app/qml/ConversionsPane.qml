import QtQuick
import QtQuick.Controls

// The finished conversions, newest first. The report reader and the row menus are built
// elsewhere; this pane lists what was made.
Item {
    id: pane
    property real drawerLift: 0
    property int keyPane: 2
    property alias list: list
    signal reportRequested()
    signal problemReportRequested(var ids)
    signal paneTaken()

    function scrollHome() { list.contentY = list.originY }
    function scrollEnd() { list.contentY = Math.max(list.originY, list.originY + list.contentHeight - list.height) }
    function pageBy(dir) {
        const step = Math.max(40, list.height - 54)
        const top = list.originY, bottom = Math.max(top, top + list.contentHeight - list.height)
        list.contentY = Math.max(top, Math.min(bottom, list.contentY + dir * step))
    }
    function pageUp() { pageBy(-1) }
    function pageDown() { pageBy(1) }

    Text {
        objectName: "conversionsEmpty"
        visible: list.count === 0
        anchors.horizontalCenter: parent.horizontalCenter
        y: (pane.height + pane.drawerLift) / 2 - height / 2
        text: "Finished conversions appear here."
        textFormat: Text.PlainText
        color: Theme.textFaint
        font.family: Theme.uiFont
        font.pixelSize: Theme.fontSize
    }
    ListView {
        id: list
        objectName: "conversionsList"
        anchors.fill: parent
        anchors.leftMargin: Theme.s5
        anchors.rightMargin: Theme.s5
        anchors.topMargin: Theme.s3
        clip: true
        focus: pane.keyPane === 2 && pane.visible
        model: backend.conversionsModel
        spacing: Theme.s2
        delegate: Rectangle {
            required property int index
            required property string name
            required property string summary
            required property bool ok
            width: ListView.view.width
            height: 46
            radius: Theme.radius
            color: Theme.surface
            border.color: Theme.border
            Dot {
                x: Theme.s3
                anchors.verticalCenter: parent.verticalCenter
                size: 8
                tone: parent.ok ? Theme.ok : Theme.danger
            }
            Column {
                x: Theme.s3 + 8 + Theme.s3
                width: parent.width - x - Theme.s3
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    width: parent.width
                    text: name
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Theme.text
                    font.family: Theme.uiFont
                    font.pixelSize: Theme.fontSize
                    font.weight: Font.Medium
                }
                Text {
                    width: parent.width
                    text: summary
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Theme.textMuted
                    font.family: Theme.uiFont
                    font.pixelSize: Theme.fontSizeSmall
                }
            }
        }
        TapHandler { onTapped: pane.paneTaken() }
    }
    onKeyPaneChanged: if (keyPane === 2 && visible) list.forceActiveFocus()
}
