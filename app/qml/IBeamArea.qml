import QtQuick

// The text cursor over the text box it is placed in.
HoverHandler {
    cursorShape: Qt.IBeamCursor
}
