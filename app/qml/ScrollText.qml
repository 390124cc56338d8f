import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A block of plain text that scrolls up and down once it is taller than `maxHeight`.
Flickable {
    id: view
    property alias text: body.text
    property real maxHeight: 320
    Layout.fillWidth: true
    Layout.preferredHeight: Math.min(body.implicitHeight, maxHeight)
    clip: true
    contentWidth: width
    contentHeight: body.implicitHeight
    flickableDirection: Flickable.VerticalFlick
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar { policy: view.contentHeight > view.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff }
    function toTop() { contentY = 0 }
    Text {
        id: body
        width: view.width - Theme.s3
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Theme.text
        font.family: Theme.uiFont
        font.pixelSize: Theme.fontSizeSmall
        lineHeight: 1.15
    }
}
