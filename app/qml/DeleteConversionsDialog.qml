import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Asks before the ticked conversions go to the trash, and says what goes and what stays.
// What a drive without a trash could not take stays ticked and named; it is removed only
// after a second confirmation that says it is deleted for good.
MiniDialog {
    id: dlg
    objectName: "deleteDlg"
    property string plan: ""
    property string outcome: ""
    property int lastCopies: 0
    property string sharedNote: ""
    property string outNouns: "projects"
    property string outNoun: "project"
    property string outDaw: ""
    property string srcDaw: ""
    property string srcNouns: "sessions"
    readonly property string outFile: outNoun.endsWith(" file") ? outNoun : outNoun + " file"
    // True once a delete left items that only a permanent removal can take.
    property bool forGood: false
    readonly property string moveText: "The " + outNouns + " and reports are moved to the " + Theme.bin +
        ", including any changes made " + (outDaw !== "" ? "in " + outDaw : "since the conversions") +
        ". Ctrl+Z restores them."
    readonly property string copyText: {
        const o = srcDaw !== "" ? srcDaw + " originals" : "originals"
        const head = lastCopies === 1
            ? "One of these " + outNouns + " holds the only copy of its audio. The " + o + " are no longer on this computer."
            : lastCopies + " of these " + outNouns + " hold the only copy of their audio. The " + o + " are no longer on this computer."
        return head + " That audio is kept. Only the " + outFile + " and report are deleted. To delete the audio, remove those folders manually."
    }

    function ask() {
        outNouns = backend.markedNoun(false, 2)
        outNoun = backend.markedNoun(false, 1)
        outDaw = backend.markedDawName(false)
        srcNouns = backend.markedNoun(true, 2)
        srcDaw = backend.markedDawName(true)
        plan = backend.history.deletePlan()
        lastCopies = backend.history.deleteLastCopyCount()
        sharedNote = backend.history.deleteSharedNote()
        outcome = ""
        forGood = false
        if (plan !== "") open()
    }

    width: 520
    title: forGood ? "Delete for good?" : "Are you sure?"
    extra: [
        Text {
            objectName: "deleteMove"
            Layout.fillWidth: true
            visible: !dlg.forGood
            text: dlg.moveText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            lineHeight: 1.3
            color: Theme.text
            font.family: Theme.uiFont
            font.pixelSize: Theme.fontSize
        },
        RowLayout {
            Layout.fillWidth: true
            visible: dlg.lastCopies > 0 && !dlg.forGood
            spacing: Theme.s2
            Dot { Layout.alignment: Qt.AlignTop; Layout.topMargin: 5; size: 6; tone: Theme.danger }
            Text {
                objectName: "deleteLastCopies"
                Layout.fillWidth: true
                text: dlg.copyText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                lineHeight: 1.3
                color: Theme.danger
                font.family: Theme.uiFont
                font.pixelSize: Theme.fontSize
                font.weight: Font.Medium
            }
        },
        Text {
            objectName: "deletePlan"
            Layout.fillWidth: true
            visible: !dlg.forGood
            text: dlg.plan
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            lineHeight: 1.3
            color: Theme.textMuted
            font.family: Theme.uiFont
            font.pixelSize: Theme.fontSizeSmall
        },
        Text {
            Layout.fillWidth: true
            visible: dlg.sharedNote !== "" && !dlg.forGood
            text: dlg.sharedNote
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            lineHeight: 1.3
            color: Theme.textMuted
            font.family: Theme.uiFont
            font.pixelSize: Theme.fontSizeSmall
        },
        Text {
            objectName: "deleteUntouched"
            Layout.fillWidth: true
            visible: dlg.outcome === ""
            text: "Original source files are not touched."
            textFormat: Text.PlainText
            lineHeight: 1.3
            color: Theme.textFaint
            font.family: Theme.uiFont
            font.pixelSize: 11
        },
        Text {
            objectName: "deleteOutcome"
            Layout.fillWidth: true
            visible: dlg.outcome !== ""
            text: dlg.outcome
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            lineHeight: 1.3
            color: Theme.danger
            font.family: Theme.uiFont
            font.pixelSize: Theme.fontSizeSmall
        },
        Text {
            objectName: "deleteForGoodNote"
            Layout.fillWidth: true
            visible: dlg.forGood
            text: "Deleting them removes them for good: Ctrl+Z cannot restore them."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            lineHeight: 1.3
            color: Theme.danger
            font.family: Theme.uiFont
            font.pixelSize: Theme.fontSize
            font.weight: Font.Medium
        }
    ]

    TextButton {
        objectName: "deleteCancel"
        label: dlg.outcome === "" ? "Cancel" : "Close"
        primary: true
        onClicked: dlg.close()
    }
    TextButton {
        objectName: "deleteMoveBtn"
        visible: dlg.outcome === ""
        danger: true
        label: "Move to " + Theme.bin
        onClicked: backend.history.deleteMarkedConversions()
    }
    TextButton {
        objectName: "deleteForGood"
        visible: dlg.forGood
        danger: true
        label: "Delete permanently"
        onClicked: backend.history.deleteMarkedConversions(true)
    }

    // Return and Enter close, as Cancel does: a key held down never deletes.
    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: dlg.opened
        autoRepeat: false
        onActivated: dlg.close()
    }

    Connections {
        target: backend.history
        enabled: dlg.opened
        function onConversionsDeleted(gone, trouble) {
            if (trouble === "") {
                dlg.close()
                return
            }
            dlg.outcome = trouble
            dlg.forGood = trouble.indexOf("can only be deleted permanently") >= 0 && backend.history.markedConversionCount > 0
        }
    }
}
