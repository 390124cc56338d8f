import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Window

// Preferences: the app's own settings, each stored by the backend at once, except the text size,
// which a restart applies. The DAW colours dropdown and the colour menu are drawn inside this
// window; the main window's presses close them when they land outside.
Popup {
    id: dlg
    objectName: "appSettings"
    property var host: null
    property bool applying: false
    // The restart could not be started: said in one line beside Apply.
    property bool restartFailed: false
    property bool fits125: true
    property bool fits150: true
    property bool colorsOpen: false
    // Whether the last press closed the dropdown or the colour menu: the click of that press
    // must not open it again.
    property bool dropShutByPress: false
    property bool paletteShutByPress: false
    readonly property var colorDaws: backend.compatibleDaws()
    readonly property alias backupSection: backup
    readonly property alias colorDrop: colorDrop
    readonly property alias colorMenu: colorMenu
    signal restartRequested()
    signal checkForUpdatesRequested()
    signal usageSummaryRequested()
    signal backupDialogAsked(string kind)

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    implicitWidth: 600
    width: implicitWidth
    padding: 0
    closePolicy: Popup.CloseOnEscape
    Overlay.modal: Rectangle { color: Theme.isVeiled(dlg) ? "transparent" : Theme.dim }
    background: Rectangle {
        color: Theme.raised
        border.color: Theme.border
        radius: Theme.radius
        PopupGrip { popup: dlg }
    }
    readonly property PopupCount counter: PopupCount { popup: dlg }

    // Dark ink on a light shade, white on a dark one (WCAG relative luminance above 0.18).
    function chevronInk(hex) {
        const s = String(hex)
        function lin(i) {
            const c = parseInt(s.substr(i, 2), 16) / 255
            return c <= 0.03928 ? c / 12.92 : Math.pow((c + 0.055) / 1.055, 2.4)
        }
        const l = 0.2126 * lin(1) + 0.7152 * lin(3) + 0.0722 * lin(5)
        return l > 0.18 ? "#16171b" : "#ffffff"
    }
    // Above the bar only when the dropdown does not fit under it and does fit over it.
    function opensAbove(barBottom, barHeight, dropHeight, windowHeight) {
        return barBottom + 2 + dropHeight > windowHeight && barBottom - barHeight - 2 - dropHeight >= 0
    }
    function toggleColors(byClick) {
        if (colorsOpen) colorDrop.close()
        else if (!(byClick && dropShutByPress)) colorDrop.open()
    }
    function openColorMenu(daw, item) {
        if (colorMenu.daw === daw && paletteShutByPress) return
        colorMenu.openFor(daw, item)
    }
    function anyOwnColor() {
        backend.dawRev
        for (let i = 0; i < colorDaws.length; ++i)
            if (backend.dawColor(colorDaws[i]) !== backend.dawDefaultColor(colorDaws[i])) return true
        return false
    }
    function inside(item, x, y, slack) {
        const p = item.mapFromItem(null, x, y)
        return p.x >= -slack && p.y >= -slack && p.x < item.width + slack && p.y < item.height + slack
    }
    // A press outside the colour menu closes it, one outside the dropdown closes that too; the
    // press goes on to the control under it.
    function pressAt(x, y) {
        if (!opened) return
        // The colour menu opens from the dropdown and may reach past it: a press on the menu is
        // on the dropdown too.
        const onMenu = colorMenu.visible && inside(colorMenu.contentItem, x, y, 1)
        paletteShutByPress = colorMenu.visible && !onMenu
        dropShutByPress = colorDrop.visible && !onMenu && !inside(colorDrop.contentItem, x, y, 0)
        if (paletteShutByPress) colorMenu.close()
        if (dropShutByPress) colorDrop.close()
    }
    // The colour menu, then the dropdown, close when this window stops being the active one
    // or the application leaves the front.
    function shutColors() {
        colorMenu.close()
        colorDrop.close()
    }
    Connections {
        target: backend
        ignoreUnknownSignals: true
        function onPointerPressed(x, y, button, modifiers) { dlg.pressAt(x, y) }
        function onPressedOffTheApp() { dlg.shutColors() }
    }
    Connections {
        target: dialogBody.Window.window
        function onActiveChanged() { if (dlg.opened && !dialogBody.Window.window.active) dlg.shutColors() }
    }

    onAboutToShow: {
        restartFailed = false
        fits125 = shell.textScaleFits(host, 125)
        fits150 = shell.textScaleFits(host, 150)
    }
    onOpened: applying = false
    onClosed: {
        colorMenu.close()
        colorDrop.close()
        colorsOpen = false
        if (!applying && backend.settings.textScale !== backend.settings.textScaleNow && shell.textScaleFits(host, backend.settings.textScaleNow))
            backend.settings.textScale = backend.settings.textScaleNow
    }
    // Called by the main window when the new copy could not be started.
    function restartRefused() {
        applying = false
        restartFailed = true
    }

    component Heading: Text {
        Layout.topMargin: Theme.s3
        color: Theme.textFaint
        font.family: Theme.uiFont
        font.pixelSize: 11
        font.weight: Font.Medium
        font.capitalization: Font.AllUppercase
        font.letterSpacing: 0.8
    }
    component RowLabel: Text {
        Layout.preferredWidth: 110
        color: Theme.text
        font.family: Theme.uiFont
        font.pixelSize: Theme.fontSize
    }
    component Seg: Rectangle {
        id: seg
        property string label: ""
        property bool on: false
        property bool first: false
        property bool last: false
        property bool off: false
        signal clicked()
        implicitHeight: 28
        implicitWidth: segText.implicitWidth + 2 * Theme.s3
        z: on ? 1 : 0
        radius: Theme.radiusSmall
        color: on ? Theme.accentDim : (segArea.containsMouse && !off ? Theme.hover : Theme.raised)
        border.color: on ? Theme.accent : Theme.controlBorder
        opacity: off || !enabled ? 0.4 : 1
        Behavior on color { ColorAnimation { duration: Theme.fast } }
        Accessible.role: Accessible.RadioButton
        Accessible.name: label
        Accessible.checked: on
        // Square corners where a neighbour joins.
        Rectangle {
            visible: !seg.first
            x: 0; width: seg.radius; height: seg.height
            color: "transparent"
            border.color: seg.border.color
            Rectangle { x: 1; y: 1; width: parent.width; height: parent.height - 2; color: seg.color }
        }
        Rectangle {
            visible: !seg.last
            x: seg.width - width; width: seg.radius; height: seg.height
            color: "transparent"
            border.color: seg.border.color
            Rectangle { x: -1; y: 1; width: parent.width; height: parent.height - 2; color: seg.color }
        }
        Text {
            id: segText
            anchors.centerIn: parent
            text: seg.label
            color: seg.on ? Theme.text : Theme.textMuted
            font.family: Theme.uiFont
            font.pixelSize: Theme.fontSizeSmall
        }
        MouseArea {
            id: segArea
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: seg.off ? Qt.ArrowCursor : Qt.PointingHandCursor
            onClicked: if (!seg.off) seg.clicked()
        }
    }

    contentItem: ColumnLayout {
        id: dialogBody
        spacing: Theme.s3

        DawPalette {
            id: colorMenu
            objectName: "colorMenu"
            parent: dialogBody
            passThrough: true
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: Theme.s6
            Layout.rightMargin: Theme.s5
            Layout.topMargin: Theme.s5
            Text {
                Layout.fillWidth: true
                text: "Preferences"
                color: Theme.text
                font.family: Theme.uiFont
                font.pixelSize: Theme.fontSizeTitle
                font.weight: Font.DemiBold
            }
            CloseX { onClicked: dlg.close() }
        }

        Item {
            id: bodyWrap
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(bodyCol.implicitHeight, Math.max(240, Screen.desktopAvailableHeight - 300))
            Flickable {
                id: bodyView
                objectName: "bodyView"
                anchors.fill: parent
                contentWidth: width
                contentHeight: bodyCol.implicitHeight
                clip: true
                flickableDirection: Flickable.VerticalFlick
                boundsBehavior: Flickable.StopAtBounds
                readonly property bool scrolls: contentHeight > height + 1
                ScrollBar.vertical: ScrollBar { policy: bodyView.scrolls ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff }
                BriskWheel { target: bodyView }
                AutoScroll { target: bodyView; enabled: bodyView.scrolls }

                ColumnLayout {
                    id: bodyCol
                    x: Theme.s6
                    width: bodyView.width - 2 * Theme.s6 - (bodyView.scrolls ? 8 : 0)
                    spacing: Theme.s3

                    // Appearance
                    Heading { text: "Appearance"; Layout.topMargin: 0 }
                    RowLayout {
                        spacing: Theme.s4
                        RowLabel { text: "Theme" }
                        Row {
                            spacing: -1
                            Repeater {
                                model: [["Dark", "dark"], ["Light", "light"], ["Match system", "system"]]
                                delegate: Seg {
                                    objectName: "theme_" + modelData[1]
                                    label: modelData[0]
                                    first: index === 0
                                    last: index === 2
                                    on: backend.settings.themeMode === modelData[1]
                                    onClicked: {
                                        if (on) return
                                        Theme.beginSwitch()
                                        backend.settings.themeMode = modelData[1]
                                    }
                                }
                            }
                        }
                    }
                    RowLayout {
                        // Its question and Apply may reach into the margin; the column keeps
                        // its width.
                        Layout.minimumWidth: 0
                        Layout.maximumWidth: bodyCol.width
                        spacing: Theme.s4
                        RowLabel { text: "Text size" }
                        Row {
                            spacing: -1
                            Repeater {
                                model: [100, 125, 150]
                                delegate: Seg {
                                    objectName: "scale_" + modelData
                                    label: modelData + "%"
                                    first: index === 0
                                    last: index === 2
                                    on: backend.settings.textScale === modelData
                                    off: (modelData === 125 && !dlg.fits125) || (modelData === 150 && !dlg.fits150)
                                    onClicked: backend.settings.textScale = modelData
                                }
                            }
                        }
                        Column {
                            id: restartAsk
                            objectName: "restartAsk"
                            Layout.leftMargin: Theme.s2
                            spacing: 1
                            readonly property bool differs: backend.settings.textScale !== backend.settings.textScaleNow
                            opacity: differs ? 1 : 0
                            TextMetrics { id: askWidth; font.family: Theme.uiFont; font.pixelSize: Theme.fontSizeSmall; text: "Finish or cancel conversion" }
                            Text {
                                objectName: "restartLine"
                                width: Math.ceil(askWidth.advanceWidth) + 2
                                text: backend.runner.converting ? "Finish or cancel conversion" : "Restart quorvel to apply?"
                                color: backend.runner.converting ? Theme.attention : Theme.textMuted
                                font.family: Theme.uiFont
                                font.pixelSize: Theme.fontSizeSmall
                            }
                            Text {
                                text: backend.runner.converting ? "to apply change." : "(nothing will be lost)"
                                color: backend.runner.converting ? Theme.attention : Theme.textFaint
                                font.family: Theme.uiFont
                                font.pixelSize: 11
                            }
                        }
                        TextButton {
                            objectName: "applyScale"
                            label: "Apply"
                            opacity: restartAsk.differs ? 1 : 0
                            enabled: restartAsk.differs && !backend.runner.converting
                            onClicked: {
                                dlg.applying = true
                                dlg.restartFailed = false
                                dlg.restartRequested()
                            }
                        }
                    }
                    Text {
                        objectName: "restartFailed"
                        visible: dlg.restartFailed
                        Layout.fillWidth: true
                        text: "quorvel could not restart; close and open it again to apply the text size."
                        wrapMode: Text.WordWrap
                        color: Theme.attention
                        font.family: Theme.uiFont
                        font.pixelSize: Theme.fontSizeSmall
                    }

                    // DAW colours
                    Rectangle {
                        id: colorBar
                        objectName: "colorBar"
                        Layout.fillWidth: true
                        implicitHeight: 36
                        radius: Theme.radiusSmall
                        color: barArea.containsMouse ? Theme.hover : Theme.raised
                        border.color: activeFocus ? Theme.accent : Theme.controlBorder
                        activeFocusOnTab: Theme.kbNav
                        Behavior on color { ColorAnimation { duration: Theme.fast } }
                        Keys.onPressed: function (event) {
                            if (event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter && event.key !== Qt.Key_Space) return
                            event.accepted = true
                            if (!event.isAutoRepeat) dlg.toggleColors()
                        }
                        MouseArea {
                            id: barArea
                            anchors.fill: parent
                            hoverEnabled: true
                            cursorShape: Qt.PointingHandCursor
                            onClicked: dlg.toggleColors(true)
                        }
                        RowLayout {
                            anchors.fill: parent
                            anchors.leftMargin: Theme.s3
                            anchors.rightMargin: Theme.s3
                            spacing: Theme.s3
                            Text { text: "DAW colors"; color: Theme.text; font.family: Theme.uiFont; font.pixelSize: Theme.fontSize }
                            Row {
                                spacing: 4
                                Repeater { model: dlg.colorDaws; delegate: DawSwatch { daw: modelData; size: 12 } }
                            }
                            Item { Layout.fillWidth: true }
                            TurnArrow { open: dlg.colorsOpen; ink: Theme.textMuted; reach: 2.6 }
                        }

                        Popup {
                            id: colorDrop
                            objectName: "colorDrop"
                            readonly property int rowH: 34
                            readonly property int listH: Math.min(dlg.colorDaws.length, 8) * rowH
                            readonly property int footH: 44
                            property bool above: false
                            width: colorBar.width
                            x: 0
                            y: above ? -height - 2 : colorBar.height + 2
                            padding: 0
                            closePolicy: Popup.CloseOnEscape
                            background: Rectangle { color: Theme.raised; border.color: Theme.border; radius: Theme.radiusSmall }
                            readonly property PopupCount counter: PopupCount { popup: colorDrop }
                            onAboutToShow: {
                                const w = colorBar.Window.window
                                const winH = w ? w.height : 1e9
                                const bottom = colorBar.mapToItem(null, 0, colorBar.height).y
                                above = dlg.opensAbove(bottom, colorBar.height, listH + 2 + footH, winH)
                            }
                            onOpened: dlg.colorsOpen = true
                            onClosed: {
                                dlg.colorsOpen = false
                                colorMenu.close()
                            }
                            contentItem: Item {
                                implicitWidth: colorBar.width
                                implicitHeight: colorDrop.listH + 2 + colorDrop.footH
                                ListView {
                                    id: colorListView
                                    x: 1
                                    y: 1
                                    width: parent.width - 2
                                    height: colorDrop.listH
                                    clip: true
                                    model: dlg.colorDaws
                                    interactive: count > 8
                                    boundsBehavior: Flickable.StopAtBounds
                                    ScrollBar.vertical: ScrollBar {}
                                    delegate: Item {
                                        width: colorListView.width
                                        height: colorDrop.rowH
                                        MouseArea {
                                            anchors.fill: parent
                                            hoverEnabled: true
                                            cursorShape: Qt.PointingHandCursor
                                            onPressed: square.takeByPress()
                                            onClicked: dlg.openColorMenu(modelData, square)
                                        }
                                        RowLayout {
                                            anchors.fill: parent
                                            anchors.leftMargin: Theme.s3
                                            anchors.rightMargin: Theme.s3
                                            spacing: Theme.s3
                                            Item {
                                                id: square
                                                implicitWidth: 24
                                                implicitHeight: 24
                                                objectName: "colorSquare"
                                                activeFocusOnTab: Theme.kbNav
                                                // The ring marks focus the keyboard gave: a press never shows it.
                                                property bool keyFocus: false
                                                property bool pressing: false
                                                readonly property bool ring: activeFocus && keyFocus
                                                function takeByPress() {
                                                    keyFocus = false
                                                    pressing = true
                                                    forceActiveFocus(Qt.MouseFocusReason)
                                                    pressing = false
                                                }
                                                onActiveFocusChanged: keyFocus = activeFocus && !pressing
                                                Accessible.role: Accessible.Button
                                                Accessible.name: backend.dawName(modelData) + " color"
                                                DawSwatch { id: bigSwatch; daw: modelData; size: 24 }
                                                TurnArrow {
                                                    anchors.centerIn: parent
                                                    open: true
                                                    reach: 2.5
                                                    stroke: 1.5
                                                    ink: dlg.chevronInk(bigSwatch.color.toString())
                                                    opacity: squareArea.containsMouse ? 1 : 0.7
                                                    Behavior on opacity { NumberAnimation { duration: Theme.fast } }
                                                }
                                                Rectangle {
                                                    objectName: "squareRing"
                                                    anchors.fill: parent
                                                    radius: bigSwatch.radius
                                                    color: "transparent"
                                                    border.color: Theme.accent
                                                    border.width: square.ring ? 2 : 0
                                                }
                                                Keys.onPressed: function (event) {
                                                    if (event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter && event.key !== Qt.Key_Space) return
                                                    event.accepted = true
                                                    if (!event.isAutoRepeat) colorMenu.openFor(modelData, square)
                                                }
                                                MouseArea {
                                                    id: squareArea
                                                    anchors.fill: parent
                                                    hoverEnabled: true
                                                    cursorShape: Qt.PointingHandCursor
                                                    onPressed: square.takeByPress()
                                                    onClicked: dlg.openColorMenu(modelData, square)
                                                }
                                            }
                                            Text {
                                                text: backend.dawName(modelData)
                                                textFormat: Text.PlainText
                                                color: Theme.text
                                                font.family: Theme.uiFont
                                                font.pixelSize: Theme.fontSize
                                            }
                                            Text {
                                                Layout.fillWidth: true
                                                text: String(backend.dawExts(modelData)).split(" ")[0]
                                                textFormat: Text.PlainText
                                                color: Theme.textFaint
                                                font.family: Theme.uiFont
                                                font.pixelSize: Theme.fontSizeSmall
                                            }
                                        }
                                    }
                                }
                                Rectangle { x: 1; y: colorDrop.listH + 1; width: parent.width - 2; height: 1; color: Theme.border }
                                RowLayout {
                                    x: Theme.s3
                                    y: colorDrop.listH + 2
                                    width: parent.width - 2 * Theme.s3
                                    height: colorDrop.footH - 2
                                    Text {
                                        Layout.fillWidth: true
                                        text: "Used in the library, queue and Conversions."
                                        elide: Text.ElideRight
                                        color: Theme.textFaint
                                        font.family: Theme.uiFont
                                        font.pixelSize: Theme.fontSizeSmall
                                    }
                                    TextButton {
                                        objectName: "resetAll"
                                        label: "Restore all default colors"
                                        enabled: dlg.anyOwnColor()
                                        onClicked: {
                                            for (let i = 0; i < dlg.colorDaws.length; ++i) backend.setDawColor(dlg.colorDaws[i], "")
                                        }
                                    }
                                }
                            }
                        }
                    }

                    // Privacy
                    Heading { text: "Privacy" }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        visible: backend.usageFeature
                        Toggle {
                            label: "Help improve quorvel"
                            line: "Sends an anonymous summary after each conversion with counts and plug-in results. The summary never includes names, paths or audio."
                            checked: backend.usageShare
                            onToggled: function (v) { backend.usageShare = v }
                        }
                        Text {
                            Layout.leftMargin: 44
                            text: "Display most recent summary sent"
                            color: summaryArea.containsMouse ? Theme.accent : Theme.textFaint
                            font.family: Theme.uiFont
                            font.pixelSize: Theme.fontSizeSmall
                            MouseArea {
                                id: summaryArea
                                anchors.fill: parent
                                anchors.margins: -3
                                hoverEnabled: true
                                cursorShape: Qt.PointingHandCursor
                                onClicked: dlg.usageSummaryRequested()
                            }
                        }
                    }
                    Toggle {
                        id: crashToggle
                        objectName: "crashToggle"
                        label: "Ask to report a crash"
                        line: "After a crash, the next launch asks whether to write a problem report."
                        checked: backend.crashOffer
                        onToggled: function (v) { backend.crashOffer = v }
                    }

                    // Finding projects: only where the fast search is offered.
                    Heading {
                        objectName: "findingHeading"
                        text: "Finding projects"
                        visible: backend.library.fastSearchState !== "unsupported" && !Theme.isMac
                    }
                    ColumnLayout {
                        id: fastBlock
                        Layout.fillWidth: true
                        spacing: 2
                        visible: backend.library.fastSearchState !== "unsupported" && !Theme.isMac
                        readonly property bool shown: visible && dlg.opened
                        onShownChanged: if (shown) backend.library.refreshFastSearch()
                        Timer {
                            interval: 3000
                            repeat: true
                            running: fastBlock.shown && backend.library.fastSearchState === "starting"
                            onTriggered: backend.library.refreshFastSearch()
                        }
                        Toggle {
                            objectName: "fastToggle"
                            label: "Fast search of this computer"
                            lines: 4
                            enabled: backend.library.fastSearchState !== "busy"
                            checked: backend.library.fastSearchState === "on" || backend.library.fastSearchState === "starting"
                            line: {
                                const s = backend.library.fastSearchState
                                if (s === "busy") return "Waiting for the prompt."
                                if (s === "starting") return "Reading the drives' file tables. This takes a few seconds."
                                if (s === "on") return "On. " + backend.library.fastSearchCount + " project files on this computer's drives."
                                return "A small background service reads the names of the files on this computer's drives, so Whole drives lists projects without a long scan. One administrator prompt turns the service on or off. It reads names only and sends nothing anywhere."
                            }
                            onToggled: function (v) { backend.library.setFastSearch(v) }
                        }
                        Text {
                            objectName: "fastNote"
                            Layout.leftMargin: 44
                            // Bounded by the column, so a long message wraps under the switch
                            // and never widens the body.
                            Layout.fillWidth: true
                            Layout.maximumWidth: fastBlock.width - 44
                            wrapMode: Text.Wrap
                            visible: text !== ""
                            text: backend.library.fastSearchNote
                            textFormat: Text.PlainText
                            color: Theme.danger
                            font.family: Theme.uiFont
                            font.pixelSize: Theme.fontSizeSmall
                        }
                    }

                    // Converting
                    Heading { text: "Converting" }
                    Toggle {
                        objectName: "largeCopyToggle"
                        label: "Ask before large copies"
                        linePre: "Convert asks first when a run would copy"
                        linePost: "GiB of media or more, or more than half of a drive's free space."
                        lineField: Component {
                            InlineNumber {
                                value: backend.settings.askLargeCopyGb
                                watchPresses: true
                                onCommitted: function (n) { backend.settings.askLargeCopyGb = n }
                            }
                        }
                        checked: backend.settings.askLargeCopy
                        onToggled: function (v) { backend.settings.askLargeCopy = v }
                    }

                    // Updates
                    Heading { text: "Updates" }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 5
                        Toggle {
                            Layout.fillWidth: true
                            label: "Check for updates when quorvel opens"
                            line: "Asks " + String(backend.websiteUrl).replace(/^[a-z]+:\/\//i, "").split("/")[0]
                                  + " once per launch. Nothing on this computer is shared."
                            checked: backend.settings.checkUpdatesOnLaunch
                            onToggled: function (v) { backend.settings.checkUpdatesOnLaunch = v }
                        }
                        TextButton {
                            Layout.alignment: Qt.AlignTop
                            label: "Check now"
                            onClicked: dlg.checkForUpdatesRequested()
                        }
                    }

                    SettingsBackup {
                        id: backup
                        Layout.fillWidth: true
                        onFileDialogAsked: function (kind) { dlg.backupDialogAsked(kind) }
                    }
                }
            }
            ScrollFades { view: bodyView }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: Theme.s6
            Layout.rightMargin: Theme.s6
            Layout.topMargin: Theme.s3
            Layout.bottomMargin: Theme.s5
            SettingsFolderLink {
                Layout.fillWidth: true
                Layout.rightMargin: Theme.s4
                host: dlg
            }
            TextButton { id: doneBtn; objectName: "doneBtn"; label: "Done"; primary: true; onClicked: dlg.close() }
        }
    }
}
