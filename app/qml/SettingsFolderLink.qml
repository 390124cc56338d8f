import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// "Settings folder" and its path under it, one link that opens the folder in the file browser.
// opened() comes first, so a host that the file browser may close can come back afterwards.
Item {
    id: sfl
    readonly property string path: Qt.platform.os === "windows" ? backend.appDataDir.replace(/\//g, "\\")
                                                                 : backend.appDataDir
    readonly property bool hovered: sfm.containsMouse
    // The small window that holds the link: the file browser may close it, and it opens again
    // when the user comes back to the app, within 2 s of the click.
    property Popup host: null
    property bool reopenSoon: false
    property bool reopenWhenActive: false
    property bool sawInactive: false
    signal opened()

    Timer { id: reopenT; interval: 2000; onTriggered: sfl.reopenSoon = false }
    Connections {
        target: sfl.host
        function onAboutToShow() { sfl.reopenWhenActive = false }
        function onClosed() {
            if (!sfl.reopenSoon) return
            sfl.reopenSoon = false
            sfl.reopenWhenActive = true
            sfl.sawInactive = Qt.application.state !== Qt.ApplicationActive
        }
    }
    Connections {
        target: Qt.application
        function onStateChanged() {
            if (Qt.application.state !== Qt.ApplicationActive) sfl.sawInactive = true
            else if (sfl.reopenWhenActive && sfl.sawInactive && sfl.host) {
                sfl.reopenWhenActive = false
                Qt.callLater(sfl.host.open)
            }
        }
    }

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
            sfl.reopenSoon = true
            reopenT.restart()
            sfl.opened()
            backend.queue.openPath(backend.appDataDir)
        }
    }
}
