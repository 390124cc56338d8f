import QtQuick
import QtQuick.Window

Window {
    width: 960
    height: 640
    visible: true
    title: "quorvel"
}
