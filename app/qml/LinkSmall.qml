import QtQuick
import QtQuick.Controls

// A small text link: faint, accent or danger, brighter under the pointer, with an optional
// tooltip after a rest.
Text {
    id: link
    property string label: ""
    property string tip: ""
    property bool accent: false
    property bool danger: false
    signal clicked()

    text: label
    textFormat: Text.PlainText
    elide: Text.ElideRight
    rightPadding: Theme.s2
    font.family: Theme.uiFont
    font.pixelSize: 11
    color: area.containsMouse ? (danger ? Qt.lighter(Theme.danger, 1.25) : Theme.text)
         : danger ? Theme.danger : accent ? Theme.accent : Theme.textFaint
    Behavior on color { ColorAnimation { duration: Theme.fast } }
    Behavior on opacity { NumberAnimation { duration: Theme.fast } }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        enabled: link.enabled
        cursorShape: Qt.PointingHandCursor
        onClicked: link.clicked()
    }
    ToolTip.visible: tip !== "" && link.enabled && area.containsMouse
    ToolTip.delay: 950
    ToolTip.text: tip
}
