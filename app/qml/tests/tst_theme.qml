import QtQuick
import QtTest
import Harlune

TestCase {
    name: "Theme"
    function test_num() { compare(Theme.num(163355), "163,355") }
}
