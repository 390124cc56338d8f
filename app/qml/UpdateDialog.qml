import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "Help.js" as Help

// The update window. A check asked for opens it at once in its checking state and shows the
// answer no sooner than 900 ms after the click; a quiet check opens it only for a newer version
// that was not skipped. A newer version is downloaded (after its licence agreement, when a
// newer one comes with it) and installed from here when the backend can install it, and
// otherwise offered as its web page.
MiniDialog {
    id: dlg
    objectName: "updateDialog"
    title: "Updates"
    width: 500
    signal quitForUpdate()

    // checking, failed, current, newer, terms, downloading, ready
    property string phase: "checking"
    property bool asking: false
    property bool quiet: false
    property string latest: ""
    property string page: ""
    property string notes: ""
    property string error: ""
    property string termsText: ""
    property real got: 0
    property real total: 0
    // The answer held back until 900 ms after the click.
    property var held: null

    function check() {
        phase = "checking"
        error = ""
        held = null
        quiet = false
        asking = true
        shownAfter.restart()
        open()
        shell.checkForUpdates()
    }
    function checkQuietly() {
        if (opened) return
        quiet = true
        asking = true
        shell.checkForUpdates()
    }
    function take(ok, version, url, text, why) {
        const outcome = Help.updateOutcome(ok, version, ok && shell.isNewer(version),
                                           shell.skippedVersion(), quiet)
        asking = false
        if (outcome === "") return
        latest = version
        page = url
        notes = text
        error = why
        phase = outcome
        if (!opened) open()
    }
    function download() {
        error = ""
        if (shell.updateNeedsTerms) {
            phase = "terms"
            termsText = ""
            shell.fetchUpdateTerms()
            return
        }
        got = 0
        total = 0
        phase = "downloading"
        shell.downloadUpdate()
    }

    Timer {
        id: shownAfter
        interval: 900
        onTriggered: if (dlg.held) { const h = dlg.held; dlg.held = null; dlg.take(h[0], h[1], h[2], h[3], h[4]) }
    }
    Connections {
        target: shell
        function onUpdateCheck(ok, latest, url, notes, error) {
            // The first answer after the click is the one shown.
            if (!dlg.asking || dlg.held) return
            if (!dlg.quiet && shownAfter.running) dlg.held = [ok, latest, url, notes, error]
            else dlg.take(ok, latest, url, notes, error)
        }
        function onUpdateTermsReady(ok, text, message) {
            if (dlg.phase !== "terms") return
            dlg.termsText = text
            dlg.error = message
        }
        function onUpdateDownloadProgress(got, total) {
            if (dlg.phase !== "downloading") return
            dlg.got = got
            dlg.total = total
        }
        function onUpdateDownloadDone(ok, message) {
            // A verification that fails at Install comes here too.
            if (dlg.phase !== "downloading" && dlg.phase !== "ready") return
            dlg.error = message
            dlg.phase = ok ? "ready" : "newer"
        }
    }
    onClosed: {
        if (phase === "downloading") shell.cancelUpdateDownload()
        asking = false
        held = null
    }

    body: phase === "checking" ? "Checking for updates\u2026"
        : phase === "failed" ? error
        : phase === "current" ? "quorvel " + backend.appVersion + " is the newest version."
        : "quorvel " + latest
    extra: ColumnLayout {
        Layout.fillWidth: true
        spacing: Theme.s2
        ScrollText {
            objectName: "updateNotes"
            visible: text !== ""
            maxHeight: 220
            text: dlg.phase === "terms" ? dlg.termsText
                : dlg.phase === "newer" || dlg.phase === "ready" ? dlg.notes : ""
        }
        Text {
            objectName: "updateSelfInstall"
            Layout.fillWidth: true
            visible: dlg.phase === "newer" && !shell.updateInstallsItself
            text: "This build does not install updates itself: get the new version from the website."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.textMuted
            font.family: Theme.uiFont
            font.pixelSize: Theme.fontSizeSmall
        }
        ProgressBar {
            objectName: "updateProgress"
            Layout.fillWidth: true
            visible: dlg.phase === "downloading"
            from: 0
            to: Math.max(1, dlg.total)
            value: dlg.got
        }
        Text {
            Layout.fillWidth: true
            visible: dlg.phase === "downloading"
            text: Help.megabytes(dlg.got) + " / " + Help.megabytes(dlg.total)
            textFormat: Text.PlainText
            color: Theme.textMuted
            font.family: Theme.uiFont
            font.pixelSize: Theme.fontSizeSmall
        }
        Text {
            objectName: "updateError"
            Layout.fillWidth: true
            visible: dlg.phase !== "failed" && dlg.error !== ""
            text: dlg.error
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.danger
            font.family: Theme.uiFont
            font.pixelSize: Theme.fontSizeSmall
        }
    }

    TextButton {
        objectName: "updateSkip"
        visible: dlg.phase === "newer"
        label: "Skip this version"
        onClicked: { shell.skipVersion(dlg.latest); dlg.close() }
    }
    TextButton {
        objectName: "updatePage"
        visible: dlg.phase === "newer" && !shell.updateInstallable && dlg.page !== ""
        label: "Open website"
        primary: true
        onClicked: { shell.openUrl(dlg.page); dlg.close() }
    }
    TextButton {
        objectName: "updateDownload"
        visible: dlg.phase === "newer" && shell.updateInstallable
        label: "Download"
        primary: true
        onClicked: dlg.download()
    }
    TextButton {
        objectName: "updateAccept"
        visible: dlg.phase === "terms"
        enabled: dlg.termsText !== ""
        label: "Accept"
        primary: true
        onClicked: { shell.acceptUpdateTerms(); dlg.download() }
    }
    TextButton {
        objectName: "updateInstall"
        visible: dlg.phase === "ready"
        enabled: !backend.runner.converting
        label: "Install"
        primary: true
        onClicked: {
            if (shell.installUpdate()) dlg.quitForUpdate()
            else if (dlg.phase === "ready") dlg.error = "The update could not be started."
        }
    }
    TextButton {
        label: dlg.phase === "downloading" ? "Stop" : "Close"
        primary: dlg.phase === "checking" || dlg.phase === "failed" || dlg.phase === "current"
        onClicked: {
            if (dlg.phase === "downloading") { shell.cancelUpdateDownload(); dlg.phase = "newer" }
            else dlg.close()
        }
    }
}
