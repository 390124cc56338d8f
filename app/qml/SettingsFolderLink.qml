import QtQuick
import QtQuick.Layouts

// "Settings folder" and its path under it, one link that opens the folder in the file browser.
// opened() comes first, so a host that the file browser may close can come back afterwards.
Item {
    id: sfl
    readonly property string path: Qt.platform.os === "windows" ? backend.appDataDir.replace(/\//g, "\\")
                                                                 : backend.appDataDir
    readonly property bool hovered: sfm.containsMouse
    signal opened()

    implicitWidth: Math.max(label.implicitWidth, pathText.implicitWidth)
    implicitHeight: col.implicitHeight

    ColumnLayout {
        id: col
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 1
        Text {
            id: label
            text: "Settings folder"
            color: sfl.hovered ? Theme.accent : Theme.textMuted
            font.family: Theme.uiFont
            font.pixelSize: Theme.fontSizeSmall
            Behavior on color { ColorAnimation { duration: Theme.fast } }
        }
        Text {
            id: pathText
            objectName: "settingsFolderPath"
            Layout.fillWidth: true
            text: sfl.path
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
            color: sfl.hovered ? Theme.accent : Theme.textFaint
            font.family: Theme.monoFont
            font.pixelSize: 11
            Behavior on color { ColorAnimation { duration: Theme.fast } }
        }
    }
    MouseArea {
        id: sfm
        anchors.fill: parent
        anchors.margins: -3
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        Accessible.role: Accessible.Link
        Accessible.name: "Open the settings folder"
        onClicked: {
            sfl.opened()
            backend.openPath(backend.appDataDir)
        }
    }
}
