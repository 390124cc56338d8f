import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The labelled on/off switch with its consequence line under it. The owner binds `checked`
// and writes the setting on toggled(on); the switch never moves by itself.
Item {
    id: toggle
    property string label: ""
    property string key: ""
    property string tip: ""
    property string line: ""
    property string lineOff: ""
    property string linePre: ""
    property string linePost: ""
    property Component lineField: null
    readonly property bool hasLine: line !== "" || lineField !== null
    property bool checked: false
    property bool flagged: false
    property bool defaultOn: false
    property int lines: Theme.consequenceLines
    readonly property bool flashWanted: flagged && checked !== defaultOn
    signal toggled(bool on)

    implicitWidth: 320
    implicitHeight: top.height + (hasLine ? 2 + lineBox.height : 0)
    Layout.fillWidth: true
    activeFocusOnTab: Theme.kbNav

    function flash() { flashAnim.restart() }

    // Walks up to the first ancestor that can scroll a new sentence into view.
    function announce() {
        for (let p = toggle.parent; p; p = p.parent) {
            if (typeof p.ensureVisible === "function") {
                p.ensureVisible(lineText)
                return
            }
        }
    }

    Keys.onPressed: function (event) {
        if (event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter) return
        event.accepted = true
        if (!event.isAutoRepeat && toggle.activeFocus) toggle.toggled(!toggle.checked)
    }

    FocusRing { on: toggle.activeFocus }
    HoverHandler { id: tipHover }
    ToolTip.visible: tip !== "" && tipHover.hovered && Theme.popupsOpen === 0
    ToolTip.delay: 1200
    ToolTip.text: tip

    Rectangle {
        id: flashBg
        x: -7
        y: -Theme.s1
        width: toggle.width + 8
        height: toggle.height + 2 * Theme.s1
        radius: Theme.radiusSmall
        color: Theme.accent
        opacity: 0
    }
    SequentialAnimation {
        id: flashAnim
        NumberAnimation { target: flashBg; property: "opacity"; to: 0.11; duration: Theme.normal; easing.type: Easing.OutCubic }
        NumberAnimation { target: flashBg; property: "opacity"; to: 0.02; duration: Theme.normal; easing.type: Easing.InOutCubic }
        NumberAnimation { target: flashBg; property: "opacity"; to: 0.09; duration: Theme.normal; easing.type: Easing.OutCubic }
        NumberAnimation { target: flashBg; property: "opacity"; to: 0; duration: Theme.slow; easing.type: Easing.OutCubic }
    }

    Text {
        id: labelMeasure
        visible: false
        text: toggle.label
        textFormat: Text.PlainText
        font.family: Theme.uiFont
        font.pixelSize: Theme.fontSize
        wrapMode: Text.WordWrap
        maximumLineCount: 2
        width: Math.max(1, toggle.width - 34 - Theme.s3 - 14)
    }

    RowLayout {
        id: top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        spacing: Theme.s3
        height: Math.max(20, labelText.implicitHeight)

        Rectangle {
            id: track
            objectName: "toggleTrack"
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: 1
            Layout.preferredWidth: 34
            Layout.preferredHeight: 18
            radius: 9
            color: toggle.checked ? Theme.accent : Theme.borderStrong
            opacity: toggle.enabled ? 1 : 0.4
            Behavior on color { ColorAnimation { duration: Theme.fast } }

            Rectangle {
                id: knob
                objectName: "toggleKnob"
                width: 14
                height: 14
                radius: 7
                y: 2
                x: toggle.checked ? track.width - width - 2 : 2
                color: toggle.checked ? Theme.bg : (Theme.dark ? Theme.text : "#ffffff")
                Behavior on x { NumberAnimation { duration: Theme.fast; easing.type: Easing.OutCubic } }
                Behavior on color { ColorAnimation { duration: Theme.fast } }
            }
            MouseArea {
                anchors.fill: parent
                enabled: toggle.enabled
                cursorShape: Qt.PointingHandCursor
                onClicked: toggle.toggled(!toggle.checked)
            }
        }
        Text {
            id: labelText
            objectName: "toggleLabel"
            Layout.alignment: Qt.AlignTop
            Layout.preferredWidth: Math.ceil(labelMeasure.contentWidth) + 1
            Layout.maximumWidth: Math.max(1, top.width - track.width - top.spacing - 14)
            Layout.topMargin: lineCount > 1 ? 0 : (20 - implicitHeight) / 2
            text: toggle.label
            textFormat: Text.PlainText
            color: Theme.text
            font.family: Theme.uiFont
            font.pixelSize: Theme.fontSize
            wrapMode: Text.WordWrap
            maximumLineCount: 2
            elide: Text.ElideRight
            MouseArea {
                anchors.fill: parent
                enabled: toggle.enabled
                cursorShape: Qt.PointingHandCursor
                onClicked: toggle.toggled(!toggle.checked)
            }
        }
        Dot {
            id: changedDot
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: (20 - height) / 2
            visible: toggle.flashWanted
            opacity: visible ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: Theme.fast } }
        }
        Item { Layout.fillWidth: true }
    }

    Item {
        id: lineBox
        objectName: "toggleLine"
        visible: toggle.hasLine
        x: 34 + Theme.s3
        y: top.height + 2
        readonly property real room: toggle.parent && toggle.parent.width > 0 ? toggle.parent.width : toggle.width
        width: Math.max(1, Math.min(toggle.width, room) - (34 + Theme.s3))
        height: visible ? Math.max(lineText.lineHeight * toggle.lines,
                                   toggle.lineField ? sentence.height : lineText.contentHeight) : 0
        clip: toggle.lineField === null

        readonly property string shown: toggle.checked || toggle.lineOff === "" ? toggle.line : toggle.lineOff
        property string pending: ""
        property bool swapped: false
        onShownChanged: Qt.callLater(settle)

        function settle() {
            if (swap.running) {
                if (!swapped) swap.nextText = shown
                else pending = shown
                return
            }
            if (lineText.text !== shown) swapTo(shown)
        }
        function swapTo(s) {
            swap.nextText = s
            swapped = false
            swap.restart()
        }

        Text {
            id: lineText
            readonly property real lineHeight: font.pixelSize * 1.35
            width: Qt.platform.os === "windows" ? parent.width : Math.max(1, parent.width - 12)
            textFormat: Text.PlainText
            color: Theme.textMuted
            font.family: Theme.uiFont
            font.pixelSize: Theme.fontSizeSmall
            wrapMode: Text.WordWrap
            maximumLineCount: Math.max(toggle.lines, 4) + 3
            elide: Text.ElideRight
            Component.onCompleted: text = lineBox.shown
        }
        Flow {
            id: sentence
            visible: toggle.lineField !== null
            width: parent.width
            spacing: spaceMeasure.advanceWidth
            TextMetrics {
                id: spaceMeasure
                text: " "
                font.family: Theme.uiFont
                font.pixelSize: Theme.fontSizeSmall
            }
            Repeater {
                model: toggle.lineField ? toggle.linePre.split(" ").filter(function (w) { return w !== "" }) : []
                Text {
                    required property string modelData
                    text: modelData
                    textFormat: Text.PlainText
                    color: Theme.textMuted
                    font.family: Theme.uiFont
                    font.pixelSize: Theme.fontSizeSmall
                }
            }
            Loader { sourceComponent: toggle.lineField }
            Repeater {
                model: toggle.lineField ? toggle.linePost.split(" ").filter(function (w) { return w !== "" }) : []
                Text {
                    required property string modelData
                    text: modelData
                    textFormat: Text.PlainText
                    color: Theme.textMuted
                    font.family: Theme.uiFont
                    font.pixelSize: Theme.fontSizeSmall
                }
            }
        }
        SequentialAnimation {
            id: swap
            property string nextText: ""
            NumberAnimation { target: lineText; property: "opacity"; to: 0; duration: Math.floor(Theme.fast * 0.6) }
            ScriptAction {
                script: {
                    lineText.text = swap.nextText
                    lineBox.swapped = true
                    toggle.announce()
                }
            }
            NumberAnimation { target: lineText; property: "opacity"; to: 1; duration: Theme.fast }
            onFinished: {
                if (lineBox.pending === "") return
                const p = lineBox.pending
                lineBox.pending = ""
                if (p !== lineText.text) lineBox.swapTo(p)
            }
        }
    }
}
