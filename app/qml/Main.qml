import QtQuick
import QtQuick.Window

// The main window, as far as the shell needs it: the wash behind the work area, the
// lockup, the drop line and the version line, in the colours of the saved theme.
Window {
    id: root
    width: 960
    height: 640
    visible: true
    title: "quorvel"
    color: Theme.bg

    Binding { target: Theme; property: "mode"; value: backend.themeMode }
    Binding { target: backend; property: "uiDark"; value: Theme.dark }

    function hex(c) { return Theme.hex6(c).substring(1) }
    function washOf(ground, tint, strength) {
        return "image://wash/" + Math.max(1, Math.round(root.width)) + "/" + Math.max(1, Math.round(root.height))
                + "/" + hex(ground) + "/" + tint + "/" + strength
    }

    // A wash for each ground is kept ready; the mode only chooses which one shows.
    Image {
        objectName: "washDark"
        anchors.fill: parent
        asynchronous: true
        cache: false
        visible: Theme.dark
        source: washOf(Theme.bgDark, "3a2a66", 0.55)
    }
    Image {
        objectName: "washLight"
        anchors.fill: parent
        asynchronous: true
        cache: false
        visible: !Theme.dark
        source: washOf(Theme.bgLight, "a8d6c9", 0.35)
    }

    Column {
        anchors.centerIn: parent
        spacing: 18

        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            asynchronous: true
            source: "image://lockuptag/" + root.hex(Theme.textMuted) + "/" + root.hex(Theme.text)
            sourceSize.height: 150
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            color: Theme.text
            font.family: Theme.uiFont
            font.pixelSize: 16
            textFormat: Text.PlainText
            text: backend.dropLine()
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            color: Theme.textFaint
            font.family: Theme.uiFont
            font.pixelSize: Theme.fontSizeSmall
            textFormat: Text.PlainText
            text: "quorvel " + backend.appVersion + " (build " + backend.appBuildNumber + ")"
        }
    }
}
