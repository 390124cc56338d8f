import QtQuick
import QtQuick.Window

// The main window, as far as the shell needs it: the wash behind the work area, the
// lockup, the drop line and the version line.
Window {
    id: root
    width: 960
    height: 640
    visible: true
    title: "quorvel"
    color: "#17171c"

    Image {
        anchors.fill: parent
        asynchronous: true
        cache: false
        source: "image://wash/" + Math.max(1, Math.round(root.width)) + "/" + Math.max(1, Math.round(root.height))
                + "/17171c/3a2a66/0.55"
    }

    Column {
        anchors.centerIn: parent
        spacing: 18

        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            asynchronous: true
            source: "image://lockuptag/a3a3ab/e6e6ea"
            sourceSize.height: 150
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            color: "#e6e6ea"
            font.pixelSize: 16
            text: backend.dropLine()
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            color: "#8c8c96"
            font.pixelSize: 12
            text: "quorvel " + backend.appVersion + " (build " + backend.appBuildNumber + ")"
        }
    }
}
