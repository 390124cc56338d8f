import QtQuick

// The website's lockup, the mark and the product word as one picture in one ink (white on
// dark, the text colour on light), with the tagline in letters under the word when `tagline`
// is on. It takes no clicks.
Item {
    id: lockup
    property real fontSize: 30
    property bool tagline: false
    // The lockup's own height: the picture is that, and the tagline's band under it.
    readonly property int lockH: Math.round(1.27 * fontSize)
    readonly property real taglinePx: lockH * 344.72 / 1270
    readonly property real aspect: typeof shell !== "undefined" && shell ? shell.lockupAspect : 0
    readonly property real tagRatio: typeof shell !== "undefined" && shell ? shell.lockupTagRatio : 1
    readonly property string ink: hex(Theme.dark ? "#ffffff" : Theme.text)
    readonly property string tagInk: hex(Theme.textMuted)
    readonly property alias status: picture.status
    function hex(c) { return String(c).replace("#", "") }

    implicitHeight: tagline ? Math.round(lockH * tagRatio) : lockH
    implicitWidth: Math.round(lockH * aspect)
    width: implicitWidth
    height: implicitHeight

    Image {
        id: picture
        anchors.fill: parent
        sourceSize: Qt.size(lockup.implicitWidth, lockup.implicitHeight)
        source: lockup.aspect > 0 ? (lockup.tagline ? "image://lockuptag/" + lockup.tagInk + "/" + lockup.ink
                                                    : "image://lockup/" + lockup.ink) : ""
        smooth: true
        cache: false
    }
}
