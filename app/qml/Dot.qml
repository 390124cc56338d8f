import QtQuick

// The round mark: the changed-from-default marker and the status dot, pulsing while work runs.
Rectangle {
    id: dot
    property color tone: Theme.accent
    property bool pulsing: false
    // How many pulses a warning gives before it holds still (0: until `pulsing` turns off), so
    // a window left alone with it draws no frames.
    property int pulses: 0
    property real size: 7
    readonly property color ink: Qt.colorEqual(tone, Theme.ok) ? Theme.okDot
                               : Qt.colorEqual(tone, Theme.attention) ? Theme.attentionDot
                               : Qt.colorEqual(tone, Theme.danger) ? Theme.dangerDot
                               : Qt.colorEqual(tone, Theme.accent) ? Theme.accentDot
                               : tone

    width: size
    height: size
    radius: size / 2
    color: ink
    border.width: 0
    Behavior on color { ColorAnimation { duration: Theme.normal } }

    // The pulse runs only while the dot can be seen: a hidden row's dot draws no frames.
    SequentialAnimation {
        id: pulse
        running: dot.pulsing && dot.visible
        loops: dot.pulses > 0 ? dot.pulses : Animation.Infinite
        onRunningChanged: if (!running) dot.opacity = 1.0
        NumberAnimation { target: dot; property: "opacity"; to: 0.25; duration: Math.floor(700 * Theme.motion); easing.type: Easing.InOutSine }
        NumberAnimation { target: dot; property: "opacity"; to: 1.0; duration: Math.floor(700 * Theme.motion); easing.type: Easing.InOutSine }
    }
}
