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
    // The close cross at the question's right, in the window's corner.
    readonly property CloseX cross: CloseX {
        objectName: "queueAllCross"
        parent: dlg.background
        anchors.top: parent ? parent.top : undefined
        anchors.right: parent ? parent.right : undefined
        anchors.topMargin: Theme.s6 - 4
        anchors.rightMargin: Theme.s6 - 4
        onClicked: dlg.close()
    }
    TextButton { objectName: "queueAllCancel"; label: "Cancel"; onClicked: dlg.close() }
    TextButton { objectName: "queueAllConfirm"; label: "Queue"; primary: true; onClicked: dlg.accept() }
}
