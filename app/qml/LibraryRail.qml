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
    ListView {
        id: list
        objectName: "libraryList"
        anchors.top: product.bottom
        anchors.topMargin: Theme.s4
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: version.top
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
    Text {
        id: version
        objectName: "railVersion"
        x: Theme.s5
        anchors.bottom: parent.bottom
        anchors.bottomMargin: Theme.s3
        text: "quorvel " + backend.appVersion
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
