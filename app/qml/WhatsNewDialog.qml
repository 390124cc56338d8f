import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "Help.js" as Help

// The release notes: of every version, newest first, or of those newer than the one last run.
MiniDialog {
    id: dlg
    objectName: "whatsNewDialog"
    title: "What\u2019s new in " + backend.appVersion
    width: 520
    property var sections: []
    readonly property string notes: Help.notesText(sections)

    function show(list) {
        sections = list
        open()
        view.toTop()
    }
    function openAll() { show(shell.releaseNotes()) }
    function openSince(from) {
        const list = Help.sectionsSince(shell.releaseNotes(), from, backend.appVersion,
                                        function (a, b) { return shell.compareVersions(a, b) })
        if (list.length > 0) show(list)
    }

    extra: ScrollText {
        id: view
        objectName: "whatsNewNotes"
        maxHeight: 360
        text: dlg.notes
    }
    TextButton { label: "Close"; primary: true; onClicked: dlg.close() }
}
