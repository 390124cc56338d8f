import QtQuick
import QtQuick.Controls

// A button of the selected conversion's action row: padding and label size set by the head's
// fitting rule, its natural width measured at a fixed 11 px so the rule never reads back its
// own result. Grey only when its file is missing while a conversion is selected.
Rectangle {
    id: action
    property string label: ""
    property string tip: ""
    property bool primary: false
    property string altLabel: ""
    property real pad: Theme.s3
    property int px: 11
    // The most the label may take; a label cut to it shows whole in the tooltip.
    property real cap: 1e6
    readonly property real textW: at.implicitWidth
    readonly property real natural: Math.max(nat.advanceWidth, altLabel !== "" ? natAlt.advanceWidth : 0)
    readonly property bool off: !enabled && backend.history.selectedConversion >= 0
    // The look it had while a conversion was selected, kept while the head is switched off.
    property bool wasOff: false
    onOffChanged: if (backend.history.selectedConversion >= 0) wasOff = off
    readonly property bool grey: backend.history.selectedConversion >= 0 ? off : wasOff
    readonly property bool hot: am.containsMouse && enabled
    signal clicked()

    implicitWidth: Math.min(cap, Math.max(at.implicitWidth, altLabel !== "" ? alt.implicitWidth : 0)) + 2 * pad
    implicitHeight: 26
    radius: Theme.radiusSmall
    color: grey ? Theme.raised
         : primary ? (hot ? Qt.lighter(Theme.accent, 1.12) : Theme.accent)
         : hot ? Theme.hover : Theme.raised
    Behavior on color { enabled: !action.primary; ColorAnimation { duration: Theme.fast } }
    border.width: 1
    border.color: !grey && primary ? Theme.accent : Theme.controlBorder

    TextMetrics { id: nat; text: action.label; font.family: Theme.uiFont; font.pixelSize: 11 }
    TextMetrics { id: natAlt; text: action.altLabel; font.family: Theme.uiFont; font.pixelSize: 11 }
    Text {
        id: at
        anchors.centerIn: parent
        width: Math.min(implicitWidth, action.cap)
        elide: Text.ElideRight
        text: action.label
        textFormat: Text.PlainText
        font.family: Theme.uiFont
        font.pixelSize: action.px
        color: action.grey ? Theme.textFaint : action.primary ? Theme.bg : Theme.text
    }
    Text {
        id: alt
        visible: false
        text: action.altLabel
        textFormat: Text.PlainText
        font.family: Theme.uiFont
        font.pixelSize: action.px
    }
    MouseArea {
        id: am
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: action.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: if (action.enabled) action.clicked()
        readonly property string shownTip: at.truncated ? action.label + (action.tip !== "" ? "\n" + action.tip : "") : action.tip
        ToolTip.visible: containsMouse && shownTip !== "" && Theme.popupsOpen === 0
        ToolTip.delay: 900
        ToolTip.text: shownTip
    }
}
