import QtQuick

// The mark with the product name beside it and two lines under the name. While `clickable`,
// the mark and the name (3 px around it) ask for `markClicked`, line 1 for `line1Clicked`.
Item {
    id: brand
    property string line1: ""
    property string line2: ""
    property int nameSize: 24
    property int markSize: Math.round(44 * Theme.logoScale)
    property bool clickable: false
    signal markClicked()
    signal line1Clicked()

    implicitWidth: mark.width + Theme.s2 + lines.implicitWidth
    implicitHeight: Math.max(mark.height, lines.implicitHeight)

    LogoMark {
        id: mark
        objectName: "brandMark"
        size: brand.markSize
        MouseArea {
            anchors.fill: parent
            enabled: brand.clickable
            cursorShape: Qt.PointingHandCursor
            onClicked: brand.markClicked()
        }
    }
    Column {
        id: lines
        x: mark.width + Theme.s2
        width: Math.max(0, brand.width - x)
        spacing: 2
        Text {
            id: name
            objectName: "brandName"
            text: "quorvel"
            textFormat: Text.PlainText
            color: Theme.text
            font.family: Theme.brandFont
            font.pixelSize: brand.nameSize
            font.bold: true
            MouseArea {
                anchors.fill: parent
                anchors.margins: -3
                enabled: brand.clickable
                cursorShape: Qt.PointingHandCursor
                onClicked: brand.markClicked()
            }
        }
        Text {
            objectName: "brandLine1"
            width: Math.min(implicitWidth, lines.width)
            text: brand.line1
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Theme.textMuted
            font.family: Theme.uiFont
            font.pixelSize: Theme.fontSizeSmall
            MouseArea {
                anchors.fill: parent
                anchors.margins: -3
                enabled: brand.clickable
                cursorShape: Qt.PointingHandCursor
                onClicked: brand.line1Clicked()
            }
        }
        Text {
            objectName: "brandLine2"
            visible: text !== ""
            width: Math.min(implicitWidth, lines.width)
            text: brand.line2
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Theme.textFaint
            font.family: Theme.uiFont
            font.pixelSize: 11
        }
    }
}
