import QtQuick

// The settings drawer over the run bar: a header strip that is always there and a body that
// opens above it. Its lanes of settings are built elsewhere; the body holds their place.
Rectangle {
    id: drawer
    property bool open: false
    property bool snap: false
    readonly property int headerHeight: 36
    property real maxBodyHeight: 100000
    readonly property real bodyHeight: Math.min(260, maxBodyHeight)

    color: Theme.panel
    clip: true
    implicitHeight: headerHeight + (open ? bodyHeight : 0)
    height: implicitHeight
    Behavior on height {
        enabled: !drawer.snap
        NumberAnimation { duration: Theme.slow; easing.type: Easing.OutCubic }
    }
    Binding { target: Theme; property: "drawerLift"; value: Math.max(0, Math.round(drawer.height) - Math.round(drawer.headerHeight)) }
    Binding { target: Theme; property: "drawerOpen"; value: drawer.open }

    // Opens the drawer and, once it is open, points at every setting off its default.
    function showChanged() {
        const wasOpen = open
        open = true
        flashLater.interval = wasOpen ? 0 : Theme.slow + 60
        flashLater.restart()
    }
    function presetShortcut() {
        if (backend.settingsLocked) return
        open = true
    }
    Timer { id: flashLater; onTriggered: {} }

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        height: 1
        color: Theme.border
    }
    Item {
        id: header
        objectName: "drawerHeader"
        width: parent.width
        height: drawer.headerHeight
        Text {
            anchors.verticalCenter: parent.verticalCenter
            x: Theme.s5
            text: "Settings"
            textFormat: Text.PlainText
            color: header.hot ? Theme.text : Theme.textMuted
            font.family: Theme.uiFont
            font.pixelSize: Theme.fontSizeSmall
            font.weight: Font.Medium
        }
        property bool hot: headerArea.containsMouse
        MouseArea {
            id: headerArea
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: drawer.open = !drawer.open
        }
        ChevronButton {
            anchors.verticalCenter: parent.verticalCenter
            anchors.right: parent.right
            anchors.rightMargin: Theme.s5
            open: drawer.open
            onToggled: drawer.open = !drawer.open
        }
    }
}
