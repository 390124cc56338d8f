import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The report of the problems of a run or of one conversion, listed by their ids: what went
// wrong, the source files when the user ticks them, the whole text before it leaves, sent
// online or written to a folder on the Desktop for the mail program.
MiniDialog {
    id: dlg
    objectName: "problemReportDialog"
    title: "Report the problems of this run"
    width: 520
    crossed: true
    property var ids: []
    property var facts: []
    property bool sending: false
    readonly property bool anySession: facts.some(function (f) { return f.hasSession })
    // The whole text as it will leave the machine.
    function reportText() { return ids.length > 0 ? backend.problemReportText(ids, form.words, sessions.checked && anySession) : "" }
    readonly property string lead: {
        if (facts.length === 0) return ""
        const f = facts[0]
        if (facts.length > 1) return facts.map(function (g) { return g.name + ": " + g.detail }).join("\n")
        return f.name + ": " + f.detail
    }

    function openFor(list) {
        if (!list || list.length === 0) return
        if (ids.join("\n") !== list.join("\n")) form.words = ""
        ids = list
        facts = backend.history.problemInfo(list)
        form.status = ""
        form.statusBad = false
        open()
    }
    function send() {
        sending = true
        form.status = ""
        backend.sendProblemReportOnline(ids, form.words, sessions.checked && anySession, form.replyTo.trim())
    }
    function email() {
        const folder = backend.sendProblemReport(ids, form.words, sessions.checked && anySession)
        if (folder === "") {
            form.statusBad = true
            form.status = "The report could not be written to the Desktop."
            return
        }
        form.words = ""
        close()
    }

    body: lead
    onCrossClicked: { form.words = ""; close() }
    Connections {
        target: backend
        function onProblemReportSent(ok, id, omitted, message) {
            if (!dlg.sending) return
            dlg.sending = false
            form.statusBad = !ok
            if (!ok) { form.status = message; return }
            form.words = ""
            if (omitted.length === 0) { dlg.close(); return }
            form.status = "Not sent, too large: " + omitted.join(", ") + ". Send it with Email\u2026"
        }
    }

    extra: ReportForm {
        id: form
        preview: previewing ? dlg.reportText() : ""
        ReportForm.Tick {
            id: sessions
            objectName: "problemSessions"
            visible: dlg.anySession
            label: dlg.facts.length > 0 ? "Attach the " + (dlg.facts.length > 1 ? dlg.facts[0].nouns : dlg.facts[0].noun)
                                          + " (" + dlg.facts[0].ext + ")" : ""
        }
    }

    TextButton { label: "Email\u2026"; onClicked: dlg.email() }
    TextButton {
        objectName: "problemSend"
        label: "Send"
        primary: true
        enabled: !dlg.sending && form.replyOk
        onClicked: dlg.send()
    }
}
