import QtQuick
import QtTest
import Harlune
import "../Help.js" as Help

// The Help windows over the real backend: the update window's answers, the release notes,
// the legal notices and the report windows.
Item {
    id: root
    width: 1200
    height: 900

    UpdateDialog { id: update }
    WhatsNewDialog { id: notes }
    LegalDialog { id: legal }
    ReportDialog { id: report }
    ProblemReportDialog { id: problems }

    TestCase {
        name: "Help"
        when: windowShown

        function find(item, name) {
            if (!item) return null
            if (item.objectName === name) return item
            const kids = item.children || []
            for (let i = 0; i < kids.length; ++i) {
                const hit = find(kids[i], name)
                if (hit) return hit
            }
            if (item.contentItem && item.contentItem.parent !== item) return find(item.contentItem, name)
            return null
        }
        function initTestCase() {
            // Nothing listens on port 9 of the loopback: every check is refused at once.
            fixtures.setConfig("web.site", "http://127.0.0.1:9")
        }
        function cleanup() {
            for (const d of [update, notes, legal, report, problems]) if (d.opened) d.close()
            tryVerify(function () { return !update.visible && !notes.visible && !legal.visible && !report.visible && !problems.visible })
        }

        function test_outcome_data() {
            return [
                { tag: "failed", ok: false, newer: false, skipped: "", quiet: false, want: "failed" },
                { tag: "current", ok: true, newer: false, skipped: "", quiet: false, want: "current" },
                { tag: "newer", ok: true, newer: true, skipped: "", quiet: false, want: "newer" },
                { tag: "skipped, asked for", ok: true, newer: true, skipped: "9.0", quiet: false, want: "newer" },
                { tag: "quiet newer", ok: true, newer: true, skipped: "8.0", quiet: true, want: "newer" },
                { tag: "quiet skipped", ok: true, newer: true, skipped: "9.0", quiet: true, want: "" },
                { tag: "quiet current", ok: true, newer: false, skipped: "", quiet: true, want: "" },
                { tag: "quiet offline", ok: false, newer: false, skipped: "", quiet: true, want: "" }
            ]
        }
        function test_outcome(data) {
            compare(Help.updateOutcome(data.ok, "9.0", data.newer, data.skipped, data.quiet), data.want)
        }

        function test_sections_since_data() {
            return [
                { tag: "from 1.0", from: "1.0", want: ["1.2", "1.1"] },
                { tag: "from 1.1", from: "1.1", want: ["1.2"] },
                { tag: "from 1.2 beta 1", from: "1.2 beta 1", want: ["1.2"] },
                { tag: "same version", from: "1.2", want: [] },
                { tag: "downgrade", from: "1.3", want: [] },
                { tag: "before the first", from: "0.9", want: ["1.2", "1.1"] }
            ]
        }
        function test_sections_since(data) {
            const list = Help.sectionsSince(shell.releaseNotes(), data.from, backend.appVersion,
                                            function (a, b) { return shell.compareVersions(a, b) })
            compare(list.map(function (s) { return s.version }), data.want)
        }

        function test_notes_text() {
            const text = Help.notesText([
                { version: "1.2", groups: [{ name: "New", items: ["One", "Two"] }, { items: ["Bare"] }] },
                { version: "1.1", groups: [{ name: "Known issues", items: [] }] }
            ])
            compare(text, "1.2\nNew\n\u2022 One\n\u2022 Two\n\u2022 Bare\n\n1.1\nKnown issues")
        }

        function test_reply_address_data() {
            return [
                { tag: "empty", text: "", want: true },
                { tag: "spaces", text: "   ", want: true },
                { tag: "address", text: "  mix@studio.example ", want: true },
                { tag: "no at", text: "mix.studio.example", want: false },
                { tag: "no dot after at", text: "mix@studio", want: false },
                { tag: "two words", text: "mix @studio.example", want: false }
            ]
        }
        function test_reply_address(data) { compare(Help.replyOk(data.text), data.want) }

        // A check asked for opens at once and shows its answer no sooner than 900 ms later.
        function test_check_shows_the_refusal_after_900_ms() {
            const start = Date.now()
            update.check()
            tryCompare(update, "opened", true)
            compare(update.phase, "checking")
            compare(update.body, "Checking for updates\u2026")
            tryCompare(update, "phase", "failed", 10000)
            verify(Date.now() - start >= 880, Date.now() - start)
            verify(update.body !== "")
        }

        function test_check_answers() {
            update.check()
            shell.updateCheck(true, "9.0", "https://example.invalid/9", "Faster.", "")
            tryCompare(update, "phase", "newer", 3000)
            compare(update.body, "quorvel 9.0")
            compare(find(update.contentItem, "updateNotes").text, "Faster.")
            verify(find(update.contentItem, "updateSkip").visible)
            // The refused request that follows belongs to a check already answered.
            wait(300)
            compare(update.phase, "newer")
            update.close()
            update.check()
            shell.updateCheck(true, backend.appVersion, "", "", "")
            tryCompare(update, "phase", "current", 3000)
            compare(update.body, "quorvel " + backend.appVersion + " is the newest version.")
        }

        function test_quiet_check() {
            shell.skipVersion("9.0")
            update.checkQuietly()
            shell.updateCheck(true, "9.0", "", "", "")
            wait(50)
            verify(!update.opened)
            update.checkQuietly()
            shell.updateCheck(true, "9.1", "https://example.invalid/9.1", "", "")
            tryCompare(update, "opened", true)
            compare(update.phase, "newer")
            compare(update.body, "quorvel 9.1")
            // The website is offered since nothing here can be installed in place.
            verify(find(update.contentItem, "updatePage").visible)
            verify(!find(update.contentItem, "updateDownload").visible)
            // While the window is showing, a quiet check does nothing.
            update.checkQuietly()
            verify(!update.asking)
            find(update.contentItem, "updateSkip").clicked()
            compare(shell.skippedVersion(), "9.1")
            tryCompare(update, "opened", false)
            // Offline, a quiet check shows nothing.
            update.checkQuietly()
            wait(500)
            verify(!update.opened)
            shell.skipVersion("")
        }

        function test_release_notes() {
            notes.openSince("1.2")
            wait(50)
            verify(!notes.opened)
            notes.openSince("1.1")
            tryCompare(notes, "opened", true)
            compare(notes.sections.length, 1)
            verify(notes.notes.indexOf("1.2\nNew\n\u2022 ") === 0, notes.notes)
            notes.close()
            tryCompare(notes, "visible", false)
            notes.openAll()
            tryCompare(notes, "opened", true)
            compare(notes.sections.map(function (s) { return s.version }), ["1.2", "1.1", "1.0"])
        }

        function test_legal_notices() {
            legal.open()
            tryCompare(legal, "opened", true)
            compare(find(legal.contentItem, "legalText").text, "quorvel " + backend.appVersion + " (build " + backend.appBuildNumber + ")")
            compare(find(legal.contentItem, "legalContact").text, backend.contactEmail)
            verify(/^https?:\/\/./.test(find(legal.contentItem, "legalWebsite").text))
            compare(find(legal.contentItem, "legalLicences").visible, backend.licenseFilesDir() !== "")
        }

        // Escape keeps what was typed; the X forgets it; the crash details come with an empty line.
        function test_report_keeps_its_words() {
            report.feedback = true
            report.open()
            tryCompare(report, "opened", true)
            compare(report.title, "Send feedback")
            const words = find(report.contentItem, "reportWords")
            words.text = "Faders look great"
            verify(report.reportText().indexOf("FEEDBACK\nFaders look great\n") > 0, report.reportText())
            // The settings go along only when ticked.
            const details = find(report.contentItem, "reportDetails")
            verify(report.reportText().indexOf("\nSETTINGS\n") < 0)
            details.checked = true
            verify(report.reportText().indexOf("\nSETTINGS\n") > 0)
            details.checked = false
            keyClick(Qt.Key_Escape)
            tryCompare(report, "visible", false)
            report.feedback = false
            report.open()
            tryCompare(report, "opened", true)
            compare(report.title, "Report a problem")
            compare(words.text, "Faders look great")
            verify(report.reportText().indexOf("WHAT HAPPENED\nFaders look great\n") > 0)
            report.crossClicked()
            tryCompare(report, "visible", false)
            report.open()
            tryCompare(report, "opened", true)
            compare(words.text, "")
            report.close()
            tryCompare(report, "visible", false)
            report.openAfterCrash("quorvel 1.2 ended while converting")
            tryCompare(report, "opened", true)
            compare(words.text, "quorvel 1.2 ended while converting\n\n")
        }

        function test_report_reply_address_gates_send() {
            report.open()
            tryCompare(report, "opened", true)
            find(report.contentItem, "reportWords").text = "Hello"
            const send = find(report.contentItem, "reportSend")
            verify(send.enabled)
            const reply = find(report.contentItem, "reportReplyTo")
            reply.text = "not an address"
            verify(!send.enabled)
            reply.text = "me@studio.example"
            verify(send.enabled)
            report.crossClicked()
        }

        // A refused sending keeps the words and says why.
        function test_report_sending_refused() {
            fixtures.setConfig("web.service", "http://127.0.0.1:9")
            report.open()
            tryCompare(report, "opened", true)
            find(report.contentItem, "reportWords").text = "It stopped"
            find(report.contentItem, "reportSend").clicked()
            const status = find(report.contentItem, "reportStatus")
            tryVerify(function () { return status.text !== "" }, 10000)
            compare(status.text, "127.0.0.1 could not be reached. Check the connection and try again.")
            verify(report.opened)
            compare(find(report.contentItem, "reportWords").text, "It stopped")
            report.crossClicked()
        }

        function test_problem_report() {
            problems.openFor([])
            wait(50)
            verify(!problems.opened)
            fixtures.clearConversions()
            fixtures.addProblem("Drums", "100-1", "Converter stopped: the session could not be read", false)
            problems.openFor(["100-1", "100-9"])
            tryCompare(problems, "opened", true)
            compare(problems.facts.length, 1)
            compare(problems.body, "Drums: the session could not be read")
            const text = problems.reportText()
            verify(text.indexOf("\nSESSION 1 of 2 -- Drums\n") > 0, text)
            verify(text.indexOf("converted:    no\n") > 0, text)
            // The source file does not exist here: no tick to attach it.
            verify(!find(problems.contentItem, "problemSessions").visible)
            fixtures.clearConversions()
        }
    }
}
