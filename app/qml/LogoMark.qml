import QtQuick

// The logo mark in a square of `size` px: the application icon's tile with the emblem, in the
// theme's light or dark form. It takes no clicks.
Image {
    property int size: 20
    width: size
    height: size
    sourceSize: Qt.size(size, size)
    source: typeof backend !== "undefined" && backend ? (Theme.dark ? "image://appicon/icon" : "image://appicon/light") : ""
    smooth: true
    mipmap: true
}
