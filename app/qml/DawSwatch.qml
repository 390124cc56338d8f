import QtQuick

// A DAW's colour as a small square (a DAW is square; only status is round).
Rectangle {
    property string daw: ""
    property real size: 9
    width: size
    height: size
    radius: Math.max(2, size * 0.22)
    border.width: 0
    color: {
        if (typeof backend === "undefined" || backend === null) return "gray"
        backend.dawRev
        return backend.dawColor(daw)
    }
}
