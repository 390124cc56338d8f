import QtQuick
import QtTest
import Harlune

// The library rail's words: file counts, the version line, the footer's hidden and backup
// lines and the conversions on offer.
Item {
    id: root
    width: 320
    height: 800

    LibraryRail { id: rail; anchors.fill: parent }

    TestCase {
        name: "Rail"
        when: windowShown

        function test_counts_data() {
            return [
                { tag: "none", n: 0, text: "" },
                { tag: "one", n: 1, text: "1 file" },
                { tag: "two", n: 2, text: "2 files" },
                { tag: "thousands", n: 5085, text: "5,085 files" },
                { tag: "under 100k", n: 99999, text: "99,999 files" },
                { tag: "100k", n: 100000, text: "100k files" },
                { tag: "rounded down", n: 100499, text: "100k files" },
                { tag: "rounded up", n: 100500, text: "101k files" },
            ]
        }
        function test_counts(d) { compare(rail.countText(d.n), d.text) }

        function test_versions_data() {
            return [
                { tag: "plain", v: "1.2", line: "Version 1.2" },
                { tag: "beta", v: "1.0 beta 3", line: "Version 1.0" },
                { tag: "rc", v: "1.0 RC2", line: "Version 1.0" },
                { tag: "bare tag", v: "1.0 Beta", line: "Version 1.0" },
                { tag: "joined", v: "1.0-beta", line: "Version 1.0-beta" },
                { tag: "letters after", v: "1.0 beta3a", line: "Version 1.0 beta3a" },
            ]
        }
        function test_versions(d) { compare(rail.versionLine(d.v), d.line) }

        function test_footer_words() {
            compare(rail.hiddenText(2500), "2,500 hidden")
            compare(rail.hiddenText(0), "")
            compare(rail.backupsText(1234), "Display backups (1,234)")
            compare(rail.backupsText(1), "Display backups (1)")
        }
    }
}
