import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The Help window for feedback or a problem report: what the user types, the settings and the
// highlighted conversion's report when they tick them, sent online or handed to the mail
// program. Text typed earlier is kept unless the window was closed with its X or the message
// was sent.
MiniDialog {
    id: dlg
    objectName: "reportDialog"
    title: dlg.feedback ? "Send feedback" : "Report a problem"
    width: 520
    crossed: true
    property bool feedback: false
    property bool withConversion: false
    property bool sending: false
    readonly property string subject: feedback ? "quorvel feedback" : "quorvel problem report (from Help)"
    readonly property bool attaching: attach.checked && attach.visible
    // The whole text as it will leave the machine.
    function reportText() { return backend.bugReportText(form.words, details.checked, feedback, attaching) }

    function forget() {
        form.words = ""
        form.replyTo = ""
        form.previewing = false
    }
    function openForConversion() {
        feedback = false
        withConversion = true
        open()
    }
    function openAfterCrash(details) {
        feedback = false
        withConversion = false
        form.words = details + "\n\n"
        open()
    }
    function send() {
        sending = true
        form.status = ""
        backend.sendMessageOnline(form.words, details.checked, feedback, attaching, form.replyTo.trim())
    }
    // A long text goes to a file on the Desktop for the mail to carry; the mail holds its start.
    function email() {
        const text = reportText()
        let body = text
        if (text.length > 1200) {
            const path = backend.writeReportFile(form.words, details.checked, feedback, attaching)
            if (path === "") {
                form.statusBad = true
                form.status = "The report could not be written to the Desktop."
                return
            }
            const name = path.slice(Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1)
            body = "The report is in the file \u201c" + name + "\u201d on the Desktop. Please attach it to this email.\n\n"
                 + text.slice(0, 1200) + "\n[the full report is in the file]"
        }
        backend.openMail(subject, body)
        forget()
        close()
    }

    onAboutToShow: {
        form.status = ""
        form.statusBad = false
        attach.checked = withConversion
    }
    onClosed: withConversion = false
    onCrossClicked: { forget(); close() }
    Connections {
        target: backend
        function onMessageSent(ok, id, message) {
            if (!dlg.sending) return
            dlg.sending = false
            form.statusBad = !ok
            form.status = message
            if (!ok) return
            dlg.forget()
            dlg.close()
        }
    }

    extra: ReportForm {
        id: form
        preview: previewing ? dlg.reportText() : ""
        ReportForm.Tick { id: details; objectName: "reportDetails"; label: "Include settings" }
        ReportForm.Tick {
            id: attach
            objectName: "reportAttach"
            visible: !dlg.feedback && backend.history.attachReportTitle !== ""
            label: "Attach " + backend.history.attachReportTitle
        }
    }

    TextButton { label: "Email\u2026"; onClicked: dlg.email() }
    TextButton {
        objectName: "reportSend"
        label: "Send"
        primary: true
        enabled: !dlg.sending && form.replyOk && form.words.trim() !== ""
        onClicked: dlg.send()
    }
}
