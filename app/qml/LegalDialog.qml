import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The legal notices: the version, the maker's addresses and, where the application ships
// them, the folder of the open-source licence texts; shown from the top at each opening.
MiniDialog {
    id: dlg
    objectName: "legalDialog"
    title: "Legal notices"
    readonly property string licences: backend.licenseFilesDir()
    onAboutToShow: view.toTop()

    extra: ColumnLayout {
        Layout.fillWidth: true
        spacing: Theme.s2
        ScrollText {
            id: view
            objectName: "legalText"
            text: "quorvel " + backend.appVersion + " (build " + backend.appBuildNumber + ")"
        }
        LinkSmall {
            objectName: "legalContact"
            label: backend.contactEmail
            accent: true
            font.pixelSize: Theme.fontSizeSmall
            onClicked: shell.openMailTo(backend.contactEmail, "", "")
        }
        LinkSmall {
            objectName: "legalWebsite"
            label: backend.websiteUrl
            accent: true
            font.pixelSize: Theme.fontSizeSmall
            onClicked: shell.openUrl(backend.websiteUrl)
        }
        LinkSmall {
            objectName: "legalLicences"
            visible: dlg.licences !== ""
            label: dlg.licences
            accent: true
            font.pixelSize: Theme.fontSizeSmall
            onClicked: backend.revealPath(dlg.licences)
        }
    }
    TextButton { label: "Close"; primary: true; onClicked: dlg.close() }
}
