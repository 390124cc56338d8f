import QtQuick
import QtQuick.Templates as T

// The application's tooltip. A style document loads before the interface module, so the mode
// comes from backend.settings.uiDark and the colours are written here. The text is plain: names and
// paths show as written.
T.ToolTip {
    id: control
    readonly property bool hasBackend: typeof backend !== "undefined" && !!backend
    readonly property bool darkMode: !hasBackend || backend.settings.uiDark
    readonly property bool held: hasBackend && backend.settings.dragScrolling

    x: parent ? (parent.width - implicitWidth) / 2 : 0
    y: -implicitHeight - 4
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset, contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset, contentHeight + topPadding + bottomPadding)
    margins: 6
    padding: 7
    leftPadding: 9
    rightPadding: 9
    delay: 1000
    timeout: -1
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutsideParent | T.Popup.CloseOnReleaseOutsideParent

    enter: Transition {
        SequentialAnimation {
            PropertyAction { property: "opacity"; value: 0 }
            PauseAnimation { duration: 32 }
            NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 120 }
        }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 90 }
    }

    contentItem: Text {
        objectName: "toolTipText"
        text: control.text
        textFormat: Text.PlainText
        // The platform's interface face, as the interface module's uiFont.
        font.family: Qt.platform.os === "windows" ? "Segoe UI" : Qt.application.font.family
        font.pixelSize: 11
        wrapMode: Text.Wrap
        color: control.darkMode ? "#e6e6ea" : "#1b1b20"
        opacity: control.held ? 0 : 1
    }
    background: Rectangle {
        radius: 4
        color: control.darkMode ? "#2a2a2e" : "#ffffff"
        border.color: control.darkMode ? "#4a4a51" : "#b4b7c0"
        opacity: control.held ? 0 : 1
    }
}
