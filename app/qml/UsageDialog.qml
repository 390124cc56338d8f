import QtQuick
import QtQuick.Controls

// The one-time usage question; closing it without a choice answers no.
MiniDialog {
    id: dlg
    title: "Share usage summaries?"
    property bool answered: false
    onAboutToShow: answered = false
    onClosed: if (!answered) backend.answerUsage(false)
    TextButton { label: "No"; onClicked: { dlg.answered = true; backend.answerUsage(false); dlg.close() } }
    TextButton { label: "Share"; primary: true; onClicked: { dlg.answered = true; backend.answerUsage(true); dlg.close() } }
}
