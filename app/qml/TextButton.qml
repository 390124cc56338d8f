import QtQuick

// The small flat button with a word or two: plain (outlined), primary (accent-filled) or
// danger (outlined in the danger colour, never filled).
Rectangle {
    id: button
    property string label: ""
    property bool primary: false
    property bool danger: false
    readonly property bool offPrimary: primary && !enabled
    readonly property bool hot: area.containsMouse
    signal clicked()

    implicitWidth: text.implicitWidth + 2 * Theme.s4
    implicitHeight: 28
    radius: Theme.radiusSmall
    opacity: enabled || offPrimary ? 1 : 0.5
    color: offPrimary ? (Theme.dark ? Theme.lift(0.06) : Theme.hover)
         : primary ? (hot ? Qt.lighter(Theme.accent, 1.08) : Theme.accent)
         : danger ? (hot ? Theme.lift(0.10) : Theme.clear(Theme.hover))
         : (hot ? Theme.hover : (Theme.dark ? Theme.clear(Theme.hover) : Theme.surface))
    Behavior on color { ColorAnimation { duration: Theme.fast } }
    readonly property color edge: offPrimary ? Theme.controlBorder : primary ? "transparent"
                                : danger ? Theme.danger : Theme.controlBorder
    border.color: edge
    border.width: edge.a > 0 ? 1 : 0

    Text {
        id: text
        anchors.centerIn: parent
        text: button.label
        textFormat: Text.PlainText
        font.family: Theme.uiFont
        font.pixelSize: Theme.fontSizeSmall
        font.weight: button.primary ? Font.DemiBold : Font.Normal
        color: button.offPrimary ? Theme.textMuted : button.primary ? Theme.bg
             : button.danger ? Theme.danger : Theme.text
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        enabled: button.enabled
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
}
