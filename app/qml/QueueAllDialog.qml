import QtQuick
import QtQuick.Controls

// The question before a very large addition: "Queue" or Return confirms, every other way out
// only closes. closed() follows every close, a confirmation too.
MiniDialog {
    id: dlg
    property int count: 0
    property string noun: ""
    signal confirmed()
    title: "Queue " + Theme.num(count) + " " + noun + "?"
    body: "This may take a while to process."

    function ask(n, what) {
        count = n
        noun = what
        open()
    }
    function confirm() {
        confirmed()
        close()
    }
    extra: Item {
        focus: true
        Keys.onReturnPressed: dlg.confirm()
        Keys.onEnterPressed: dlg.confirm()
    }
    TextButton { label: "Cancel"; onClicked: dlg.close() }
    TextButton { objectName: "queueAllConfirm"; label: "Queue"; primary: true; onClicked: dlg.confirm() }
}
