import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "OverrideTable.js" as Table

// The pinnable settings of one session (`forRow`) or one bucket (`daw`, with `bucket` true),
// each with Follow, On and Off; then the name suffix, Save to and Report location rows. Every
// value is read from the backend with `stamp`, every click writes straight to it.
ColumnLayout {
    id: rows
    property bool bucket: false
    property int forRow: -1
    property string daw: ""
    property int stamp: 0
    property string word: "strip"       // what a Follow pill says is followed
    property string outNoun: "project"
    property var toggles: []
    property var modes: []
    property bool locked: false
    property int menusOpen: 0
    readonly property alias suffixBox: suffixBox
    readonly property alias suffixField: suffixField
    signal chooseFolder()
    signal chooseReportFolder()
    signal changed()
    spacing: Theme.s3

    readonly property bool hasSubject: bucket ? daw !== "" : forRow >= 0
    function pinOf(key) { stamp; return bucket ? backend.queue.bucketOverride(daw, key) : backend.queue.rowOverride(forRow, key) }
    function followOf(key) { stamp; return bucket ? backend.settings.globalSetting(key) : backend.queue.rowFollowValue(forRow, key) }
    function write(key, v) {
        if (bucket) backend.queue.setBucketOverride(daw, key, v)
        else backend.queue.setRowOverride(forRow, key, v)
    }
    // Suffix state of the subject.
    function suffixNone() { stamp; return bucket ? backend.queue.bucketSuffixNone(daw) : backend.queue.rowSuffixNone(forRow) }
    function suffixPinned() { stamp; return bucket ? backend.queue.bucketSuffixPinned(daw) : backend.queue.rowSuffixPinned(forRow) }
    function suffixText() { stamp; return bucket ? backend.queue.bucketSuffixText(daw) : backend.queue.rowSuffixText(forRow) }
    function followedSuffix() {
        stamp
        if (!bucket && backend.queue.rowFollowsBucket(forRow, "output.suffix")) return backend.queue.bucketSuffixText(backend.queue.rowDaw(forRow))
        return backend.settings.nameSuffix
    }
    // What the box shows before any typing; the box shows the strip's suffix while following.
    function shownSuffix() {
        if (suffixNone()) return ""
        if (suffixPinned()) return suffixText()
        return backend.settings.nameSuffix
    }
    function commitSuffix() {
        if (!hasSubject) return
        if (suffixField.text === shownSuffix()) return
        if (bucket) backend.queue.pinBucketSuffix(daw, suffixField.text)
        else backend.queue.pinRowSuffix(forRow, suffixField.text)
        changed()
    }
    function dropSuffix() {
        write("output.suffix", "")
        changed()
    }

    component Pick: Rectangle {
        id: pill
        property string label: ""
        property string value: ""
        property string current: ""
        readonly property bool on: current === value
        signal picked(string v)
        implicitHeight: 24
        implicitWidth: pickText.implicitWidth + 2 * Theme.s3
        Layout.minimumWidth: implicitWidth
        Layout.preferredWidth: implicitWidth
        radius: Theme.radiusSmall
        opacity: enabled ? 1 : 0.4
        color: on ? Theme.accentDim : (pickArea.containsMouse ? Theme.hover : Theme.surface)
        Behavior on color { ColorAnimation { duration: Theme.fast } }
        border.color: on ? Theme.accent : Theme.controlBorder
        Text {
            id: pickText
            anchors.centerIn: parent
            text: pill.label
            textFormat: Text.PlainText
            font.family: Theme.uiFont
            font.pixelSize: 11
            color: pill.on ? Theme.text : Theme.textMuted
        }
        MouseArea {
            id: pickArea
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: pill.picked(pill.value)
        }
    }

    component SettingRow: RowLayout {
        id: srow
        property var entry: ({})
        readonly property string pin: rows.pinOf(entry.key)
        readonly property string followed: rows.followOf(entry.key)
        readonly property bool pinned: pin !== ""
        objectName: "override:" + entry.key
        spacing: Theme.s2
        enabled: !rows.locked
        Layout.fillWidth: true
        Text {
            Layout.fillWidth: true
            text: srow.entry.label
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.family: Theme.uiFont
            font.pixelSize: Theme.fontSize
            color: srow.pinned ? Theme.text : Theme.textMuted
        }
        Dot { visible: srow.pinned; size: 6 }
        Pick {
            objectName: "follow"
            label: "Follow " + rows.word + " \u00b7 " + Table.followWords(srow.entry, srow.followed)
            value: ""
            current: srow.pin
            onPicked: function (v) { rows.write(srow.entry.key, v) }
        }
        Repeater {
            model: srow.entry.names && !srow.entry.menu ? srow.entry.names : []
            Pick {
                required property int index
                required property string modelData
                label: modelData
                value: String(index)
                current: srow.pin
                onPicked: function (v) { rows.write(srow.entry.key, v) }
            }
        }
        Pick {
            objectName: "on"
            visible: !srow.entry.names
            label: "On"
            value: srow.entry.invert ? "0" : "1"
            current: srow.pin
            onPicked: function (v) { rows.write(srow.entry.key, v) }
        }
        Pick {
            objectName: "off"
            visible: !srow.entry.names
            label: "Off"
            value: srow.entry.invert ? "1" : "0"
            current: srow.pin
            onPicked: function (v) { rows.write(srow.entry.key, v) }
        }
        MenuPick {
            objectName: "menuPick"
            visible: !!srow.entry.menu
            title: srow.entry.label
            names: srow.entry.menu ? srow.entry.names : []
            current: srow.pinned ? (/^\d+$/.test(srow.pin) ? parseInt(srow.pin) : 0) : -1
            blank: "Choose"
            on: srow.pinned
            onPicked: function (i) { rows.write(srow.entry.key, String(i)) }
            onMenuOpenChanged: rows.menusOpen += menuOpen ? 1 : -1
        }
    }

    Repeater {
        model: rows.toggles
        SettingRow { required property var modelData; entry: modelData }
    }
    Rectangle {
        visible: rows.toggles.length > 0 && rows.modes.length > 0 && !rows.bucket
        Layout.fillWidth: true
        Layout.topMargin: Theme.s1
        Layout.bottomMargin: Theme.s1
        implicitHeight: 1
        color: Theme.rule
    }
    Repeater {
        model: rows.modes
        SettingRow { required property var modelData; entry: modelData }
    }
    Rectangle {
        Layout.fillWidth: true
        Layout.topMargin: Theme.s1
        Layout.bottomMargin: rows.bucket ? 0 : Theme.s1
        implicitHeight: 1
        color: Theme.rule
    }

    RowLayout {
        id: suffixRow
        objectName: "suffixRow"
        Layout.fillWidth: true
        spacing: Theme.s2
        enabled: !rows.locked
        readonly property string g: rows.followedSuffix()
        readonly property bool pinned: rows.suffixPinned()
        Text {
            text: "Name suffix"
            textFormat: Text.PlainText
            font.family: Theme.uiFont
            font.pixelSize: Theme.fontSize
            color: suffixRow.pinned ? Theme.text : Theme.textMuted
        }
        Rectangle {
            id: suffixBox
            objectName: "suffixBox"
            implicitWidth: 150
            implicitHeight: 24
            radius: Theme.radiusSmall
            color: Theme.surface
            border.color: suffixField.activeFocus ? Theme.accent : Theme.border
            Behavior on border.color { ColorAnimation { duration: Theme.fast } }
            TextInput {
                id: suffixField
                objectName: "suffixField"
                anchors.fill: parent
                anchors.leftMargin: Theme.s2
                anchors.rightMargin: text === "" ? Theme.s2 : 22
                verticalAlignment: TextInput.AlignVCenter
                clip: true
                maximumLength: 40
                selectByMouse: true
                selectionColor: Theme.selection
                color: Theme.text
                font.family: Theme.uiFont
                font.pixelSize: 11
                text: { rows.stamp; return rows.shownSuffix() }
                onEditingFinished: if (!clearArea.containsMouse) rows.commitSuffix()
                Keys.onReturnPressed: function (e) { if (!e.isAutoRepeat) rows.forceActiveFocus() }
                Keys.onEnterPressed: function (e) { if (!e.isAutoRepeat) rows.forceActiveFocus() }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: suffixField.text === "" && !suffixField.activeFocus
                    text: "none"
                    color: Theme.textFaint
                    font: suffixField.font
                }
            }
            Text {
                id: clearMark
                anchors.right: parent.right
                anchors.rightMargin: Theme.s2
                anchors.verticalCenter: parent.verticalCenter
                visible: suffixField.text !== ""
                text: "\u2715"
                font.pixelSize: 12
                color: clearArea.containsMouse ? Theme.text : Theme.textFaint
                MouseArea {
                    id: clearArea
                    anchors.fill: parent
                    anchors.margins: -6
                    hoverEnabled: true
                    onClicked: {
                        suffixField.text = ""
                        rows.commitSuffix()
                        suffixField.forceActiveFocus()
                    }
                }
            }
        }
        Item { Layout.fillWidth: true }
        Dot { visible: suffixRow.pinned; size: 6 }
        Pick {
            objectName: "suffixFollow"
            label: "Follow " + rows.word + " \u00b7 " + (suffixRow.g === "" ? "None" : suffixRow.g)
            value: ""
            current: suffixRow.pinned ? "p" : ""
            onPicked: rows.dropSuffix()
        }
        Pick {
            objectName: "suffixNone"
            visible: suffixRow.g !== "" || rows.suffixNone()
            label: "No suffix"
            value: "n"
            current: rows.suffixNone() ? "n" : ""
            onPicked: {
                if (rows.bucket) backend.queue.pinBucketNoSuffix(rows.daw)
                else backend.queue.pinRowNoSuffix(rows.forRow)
                rows.changed()
            }
        }
    }

    component FolderRow: RowLayout {
        id: frow
        property string label: ""
        property string path: ""
        property bool pinned: false
        property string followLabel: ""
        signal ask()
        signal follow()
        Layout.fillWidth: true
        spacing: Theme.s2
        Text {
            text: frow.label
            textFormat: Text.PlainText
            font.family: Theme.uiFont
            font.pixelSize: Theme.fontSize
            color: frow.pinned ? Theme.text : Theme.textMuted
        }
        Text {
            id: pathText
            objectName: "path"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            text: frow.path
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
            font.pixelSize: 11
            color: pathArea.containsMouse ? Theme.text : Theme.textFaint
            MouseArea {
                id: pathArea
                width: Math.min(pathText.implicitWidth, pathText.width)
                height: parent.height
                enabled: frow.enabled && frow.path !== ""
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: frow.ask()
                ToolTip.visible: containsMouse && pathText.truncated
                ToolTip.delay: 400
                ToolTip.text: frow.path
            }
        }
        Dot { visible: frow.pinned; size: 6 }
        Pick {
            objectName: "follow"
            label: frow.followLabel
            value: ""
            current: frow.pinned ? "p" : ""
            onPicked: if (frow.pinned) frow.follow()
        }
        Pick {
            objectName: "custom"
            label: "Custom path\u2026"
            value: "p"
            current: frow.pinned ? "p" : ""
            onPicked: frow.ask()
        }
    }

    FolderRow {
        id: destRow
        objectName: "destRow"
        enabled: !rows.locked
        label: "Save to"
        path: { rows.stamp; return rows.bucket ? backend.queue.bucketDestination(rows.daw) : backend.queue.rowDestination(rows.forRow) }
        pinned: { rows.stamp; return rows.bucket ? backend.queue.bucketFolder(rows.daw) !== "" : backend.queue.rowDestOverridden(rows.forRow) }
        followLabel: { rows.stamp; return rows.bucket ? "Follow strip \u00b7 " + backend.queue.bucketStripDestWord(rows.daw)
                                                      : "Follow " + rows.word + " \u00b7 " + backend.queue.rowStripDestWord(rows.forRow) }
        onAsk: rows.chooseFolder()
        onFollow: {
            if (rows.bucket) backend.queue.setBucketFolder(rows.daw, "")
            else backend.queue.clearRowDestination(rows.forRow)
            rows.changed()
        }
    }
    FolderRow {
        id: reportRow
        objectName: "reportRow"
        enabled: !rows.locked
        label: "Report location"
        pinned: { rows.stamp; return rows.bucket ? backend.queue.bucketReportFolder(rows.daw) !== "" : backend.queue.rowReportOverridden(rows.forRow) }
        path: {
            rows.stamp
            if (rows.bucket) return pinned ? backend.queue.bucketReportFolder(rows.daw) : ""
            return pinned ? backend.queue.rowReportDir(rows.forRow) : backend.queue.rowBucketReportDir(rows.forRow)
        }
        followLabel: { rows.stamp; return !rows.bucket && backend.queue.rowBucketReportDir(rows.forRow) !== "" ? "Follow bucket" : "With " + rows.outNoun }
        onAsk: rows.chooseReportFolder()
        onFollow: {
            if (rows.bucket) backend.queue.setBucketReportFolder(rows.daw, "")
            else backend.queue.clearRowReportDir(rows.forRow)
            rows.changed()
        }
    }
}
