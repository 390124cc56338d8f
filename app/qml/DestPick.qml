import QtQuick
import QtQuick.Layouts

// The destination DAWs of a session or bucket: one ticked line per DAW it can be written to,
// and, when `resetText` is set, the way back to the group's choice. It never changes the
// choice itself: it reports each tick and the window hands the new choice back in `chosen`.
ColumnLayout {
    id: pick
    property var all: []
    property var chosen: []
    property bool own: false
    property string resetText: ""
    property bool locked: false
    property real drop: 0
    signal toggled(string daw, bool on)
    signal resetRequested()
    spacing: Theme.s1

    function devToggle(i) { if (i >= 0 && i < all.length) toggled(all[i], chosen.indexOf(all[i]) < 0) }

    Repeater {
        model: pick.all
        RowLayout {
            required property string modelData
            readonly property bool on: pick.chosen.indexOf(modelData) >= 0
            spacing: Theme.s2
            enabled: !pick.locked
            Checkbox {
                size: 16
                checked: parent.on
                onToggled: function (v) { pick.toggled(parent.modelData, v) }
            }
            DestLabel { daw: parent.modelData; showExt: true; selected: parent.on }
        }
    }
    LinkSmall {
        visible: pick.resetText !== "" && pick.own
        label: pick.resetText
        onClicked: pick.resetRequested()
    }
}
