import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The question before a large media copy, and the stop for a copy that cannot fit.
MiniDialog {
    id: dlg
    property bool stopping: false
    property var drives: []
    property bool dontAsk: false
    title: ""

    function ask(total, list, several) {
        stopping = false
        drives = list
        dontAsk = false
        title = "Copy " + total + " of media?"
        open()
    }
    function stop(total, list, several) {
        stopping = true
        drives = list
        title = "Not enough room on " + list.map(function (d) { return d.name }).join(" and ")
        open()
    }
    function go() {
        if (stopping) {
            close()
            return
        }
        const tick = dontAsk
        close()
        backend.convertAfterLargeCopyAsk(tick)
    }
    onClosed: dontAsk = false
    extra: ColumnLayout {
        focus: true
        Keys.onReturnPressed: dlg.go()
        Keys.onEnterPressed: dlg.go()
        Repeater {
            model: dlg.drives
            Text {
                required property var modelData
                Layout.fillWidth: true
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.text
                font.family: Theme.uiFont
                font.pixelSize: Theme.fontSizeSmall
                text: dlg.stopping ? modelData.name + "  needs " + modelData.bytes + ", free " + modelData.free
                                   : modelData.name + "  copies " + modelData.bytes + ", free now "
                                     + (modelData.free === "" ? "not readable" : modelData.free + ", free after " + modelData.after)
            }
        }
        RowLayout {
            visible: !dlg.stopping
            spacing: Theme.s2
            Checkbox { checked: dlg.dontAsk; onToggled: function (on) { dlg.dontAsk = on } }
            Text {
                text: "Don't ask about large copies again"
                textFormat: Text.PlainText
                color: Theme.text
                font.family: Theme.uiFont
                font.pixelSize: Theme.fontSizeSmall
            }
        }
    }
    TextButton { visible: !dlg.stopping; label: "Cancel"; onClicked: dlg.close() }
    TextButton { label: dlg.stopping ? "Close" : "Copy and convert"; primary: true; onClicked: dlg.go() }
}
