import QtQuick
import QtQuick.Controls

// The feedback and problem report window.
MiniDialog {
    id: dlg
    title: dlg.feedback ? "Send feedback" : "Report a problem"
    property bool feedback: false
    property bool withConversion: false
    function openForConversion() {
        feedback = false
        withConversion = true
        open()
    }
    function openAfterCrash(details) {
        feedback = false
        withConversion = false
        body = details + "\n"
        open()
    }
    TextButton { label: "Close"; primary: true; onClicked: dlg.close() }
}
