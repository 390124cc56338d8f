import QtQuick
import QtQuick.Controls

// The question before a very large addition: "Queue", Return or Enter confirms; Cancel, Escape
// and the close cross only close. closed() follows every close, a confirmation too.
MiniDialog {
    id: dlg
    objectName: "queueAllDialog"
    property int count: 0
    property string noun: "sessions"
    signal confirmed()
    title: "Queue " + Theme.num(count) + " " + noun + "?"
    body: "This may take a while to process."

    function ask(n, what) {
        count = n
        noun = what
        open()
    }
    function accept() {
        confirmed()
        close()
    }
    extra: Item {
        focus: true
        Keys.onReturnPressed: function (event) { if (!event.isAutoRepeat) dlg.accept() }
        Keys.onEnterPressed: function (event) { if (!event.isAutoRepeat) dlg.accept() }
    }
    TextButton { objectName: "queueAllCancel"; label: "Cancel"; onClicked: dlg.close() }
    TextButton { objectName: "queueAllConfirm"; label: "Queue"; primary: true; onClicked: dlg.accept() }
}
