import QtQuick
import QtQuick.Controls

// A whole number typed inside a sentence. It shows the stored `value` and reports a number in
// range that differs from it through committed(n); anything else puts the stored one back.
// Return, Enter or leaving the field commits; Escape puts the stored number back.
Item {
    id: num
    objectName: "inlineNumber"
    property int value: 0
    property int from: 1
    property int to: 999
    property color ink: Theme.text
    property int pixelSize: Theme.fontSizeSmall
    readonly property bool editing: field.activeFocus
    readonly property alias field: field
    // The main window's presses (in its coordinates) end the edit when they land outside the
    // box, the 3 px it reaches above and below counting as inside: an owner that cannot see
    // presses on controls itself turns this on.
    property bool watchPresses: false
    signal committed(int n)

    implicitHeight: measure.height
    implicitWidth: (widest.advanceWidth > 0 ? widest.advanceWidth : 0) + 14

    function revert() { field.text = String(value) }
    function commit() {
        const t = field.text
        const n = t === "" ? NaN : parseInt(t, 10)
        if (isNaN(n) || n < from || n > to) {
            revert()
            return
        }
        if (n !== value) committed(n)
        field.text = String(n)
    }
    function leave() { sink.forceActiveFocus() }

    onValueChanged: if (!field.activeFocus) revert()

    TextMetrics { id: measure; text: "0"; font.family: Theme.uiFont; font.pixelSize: num.pixelSize }
    TextMetrics { id: widest; text: "000"; font.family: Theme.uiFont; font.pixelSize: num.pixelSize }
    Item { id: sink; focus: false }

    Rectangle {
        id: box
        anchors.fill: parent
        anchors.topMargin: -3
        anchors.bottomMargin: -3
        radius: Theme.radiusSmall
        color: Theme.surface
        border.color: field.activeFocus ? Theme.accent : (hover.hovered ? Theme.textMuted : Theme.borderStrong)
        Behavior on border.color { ColorAnimation { duration: Theme.fast } }
    }
    TextInput {
        id: field
        width: parent.width
        anchors.verticalCenter: parent.verticalCenter
        horizontalAlignment: TextInput.AlignHCenter
        clip: true
        text: String(num.value)
        color: num.ink
        font.family: Theme.uiFont
        font.pixelSize: num.pixelSize
        selectionColor: Theme.selection
        selectedTextColor: Theme.text
        persistentSelection: true
        selectByMouse: true
        maximumLength: 3
        validator: RegularExpressionValidator { regularExpression: /[0-9]{0,3}/ }
        inputMethodHints: Qt.ImhDigitsOnly
        activeFocusOnTab: Theme.kbNav
        onActiveFocusChanged: {
            if (activeFocus) {
                selectAll()
                return
            }
            num.commit()
            deselect()
        }
        onEditingFinished: num.commit()
        Keys.onPressed: function (event) {
            if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                event.accepted = true
                field.editingFinished()
                num.leave()
            } else if (event.key === Qt.Key_Escape) {
                event.accepted = true
                num.revert()
                num.leave()
            }
        }
        IBeamArea {}
        EditMenu {}
    }
    Connections {
        target: num.watchPresses && num.editing ? backend : null
        ignoreUnknownSignals: true
        function onPointerPressed(x, y, button, modifiers) {
            const p = box.mapFromItem(null, x, y)
            if (p.x < 0 || p.y < 0 || p.x > box.width || p.y > box.height) num.leave()
        }
    }
    HoverHandler { id: hover }
    MouseArea {
        id: ma
        property int anchorAt: 0
        anchors.fill: box
        acceptedButtons: Qt.LeftButton
        hoverEnabled: true
        cursorShape: Qt.IBeamCursor
        function posAt(x) {
            const cx = Math.max(0, Math.min(width, x)) + box.x - field.x
            return field.positionAt(cx, field.height / 2)
        }
        onPressed: function (mouse) {
            if (!field.activeFocus) {
                field.forceActiveFocus()
                return
            }
            anchorAt = posAt(mouse.x)
            field.cursorPosition = anchorAt
        }
        onPositionChanged: function (mouse) {
            if (pressed && field.activeFocus) field.select(anchorAt, posAt(mouse.x))
        }
        onDoubleClicked: {
            field.forceActiveFocus()
            field.selectAll()
            Qt.callLater(field.selectAll)
        }
    }
}
