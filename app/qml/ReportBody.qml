import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A report as its converter wrote it: a head with the title, a subtitle and a close cross;
// the text unwrapped and coloured in a view that scrolls both ways; a foot naming where the
// file will be written, with "Copy all" and "Save to a file…".
Item {
    id: body
    property string title: ""
    property string subtitle: ""
    property string destination: ""
    property string text: ""
    readonly property real neededWidth: Math.ceil(hundredCols.advanceWidth) + 2 * Theme.s6 + 24
    property alias view: view
    property alias bodyText: bodyText
    signal closeRequested()
    signal saveRequested()

    function toTop() {
        view.contentY = 0
        view.contentX = 0
        bodyText.forceActiveFocus()
    }

    TextMetrics {
        id: hundredCols
        font.family: Theme.monoFont
        font.pixelSize: Theme.fontSizeMono
        text: "0".repeat(100)
    }
    Timer { id: copied; interval: 1200 }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        ColumnLayout {
            Layout.fillWidth: true
            Layout.leftMargin: Theme.s6
            Layout.rightMargin: Theme.s6
            Layout.topMargin: Theme.s6
            Layout.bottomMargin: Theme.s3
            spacing: 2
            RowLayout {
                Layout.fillWidth: true
                Text {
                    objectName: "reportBodyTitle"
                    Layout.fillWidth: true
                    text: body.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Theme.text
                    font.family: Theme.uiFont
                    font.pixelSize: Theme.fontSizeTitle
                    font.weight: Font.DemiBold
                }
                CloseX { onClicked: body.closeRequested() }
            }
            Text {
                objectName: "reportBodySubtitle"
                Layout.fillWidth: true
                text: body.subtitle
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                color: Theme.textFaint
                font.family: Theme.uiFont
                font.pixelSize: Theme.fontSizeSmall
            }
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.rule }
        Flickable {
            id: view
            objectName: "reportBodyView"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            interactive: false
            boundsBehavior: Flickable.StopAtBounds
            contentHeight: bodyText.implicitHeight + 2 * Theme.s6
            contentWidth: Math.max(width, bodyText.x + bodyText.width + Theme.s6)
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }
            ScrollBar.horizontal: ScrollBar { policy: ScrollBar.AsNeeded }
            Rectangle {
                parent: view
                anchors.fill: parent
                z: -1
                color: Theme.reportBg
            }
            TextEdit {
                id: bodyText
                objectName: "reportBodyText"
                x: Theme.s6
                y: Theme.s6
                width: Math.max(view.width - 2 * Theme.s6 - 24, implicitWidth)
                readOnly: true
                selectByMouse: true
                selectByKeyboard: true
                persistentSelection: true
                wrapMode: TextEdit.NoWrap
                textFormat: TextEdit.RichText
                text: Theme.colorizeReport(body.text, Theme.reportRed, Theme.reportAmber, Theme.monoFont,
                                           Theme.fontSizeMono, Theme.reportInk)
                color: Theme.reportInk
                selectionColor: Theme.selection
                selectedTextColor: Theme.text
                font.family: Theme.monoFont
                font.pixelSize: Theme.fontSizeMono
                EditMenu {}
            }
            BriskWheel { target: view }
            AutoScroll { target: view }
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.rule }
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: Theme.s5
            spacing: Theme.s3
            Text {
                objectName: "reportBodyDest"
                Layout.fillWidth: true
                text: body.destination === "" ? "" : "File will be written to  " + body.destination
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                color: Theme.textFaint
                font.family: Theme.monoFont
                font.pixelSize: 11
            }
            TextButton {
                objectName: "copyAllBtn"
                label: copied.running ? "Copied" : "Copy all"
                onClicked: { shell.copyText(body.text); copied.restart() }
            }
            TextButton {
                objectName: "saveReportBtn"
                label: "Save to a file\u2026"
                onClicked: body.saveRequested()
            }
        }
    }
}
