import QtQuick
import QtQuick.Controls

// The release notes: of every version, or of those newer than the one last run.
MiniDialog {
    id: dlg
    title: "What\u2019s new in " + backend.appVersion
    function openAll() {
        body = "Release notes of quorvel " + backend.appVersion + "."
        open()
    }
    function openSince(from) {
        if (!from || backend.compareVersions(from, backend.appVersion) >= 0) return
        body = "What changed since quorvel " + from + "."
        open()
    }
    TextButton { label: "Close"; primary: true; onClicked: dlg.close() }
}
