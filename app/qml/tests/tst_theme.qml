import QtQuick
import QtTest
import Harlune

// The tokens, the text functions, the switching window, the shared state and the report
// colouriser of Theme.
TestCase {
    name: "Theme"

    function cleanup() {
        Theme.mode = "dark"
        Theme.lightSet = 1
        Theme.motion = 1.0
    }
    function same(c, hex) { return Qt.colorEqual(c, hex) }

    TextMetrics { id: measure; text: "Quorvel Harlune 0123456789"; font.pixelSize: 20 }

    // Each shipped face loads from the resources, takes over its name and draws at widths
    // of its own.
    function test_brandFaces_data() {
        return [{ tag: "brand", loader: Theme.brandFace, name: "brandFont", family: "Schibsted Grotesk" },
                { tag: "product", loader: Theme.productFace, name: "productFont", family: "Mona Sans" }]
    }
    function test_brandFaces(d) {
        tryCompare(d.loader, "status", FontLoader.Ready, 10000)
        verify(Theme[d.name].indexOf(d.family) === 0, Theme[d.name])
        measure.font.family = Theme.uiFont
        const ui = measure.advanceWidth
        measure.font.family = Theme[d.name]
        verify(Math.abs(measure.advanceWidth - ui) > 1, measure.advanceWidth + " against " + ui)
    }

    function test_num_data() {
        return [{ n: 163355, out: "163,355" }, { n: -1234, out: "-1,234" }, { n: 1000, out: "1,000" },
                { n: 999, out: "999" }, { n: 1234567, out: "1,234,567" }, { n: 0, out: "0" }]
    }
    function test_num(d) { compare(Theme.num(d.n), d.out) }

    function test_shortName_data() {
        return [{ s: "abcdef", n: 4, out: "abc\u2026" }, { s: "abcd", n: 4, out: "abcd" }, { s: "", n: 4, out: "" }]
    }
    function test_shortName(d) { compare(Theme.shortName(d.s, d.n), d.out) }

    function test_keys_data() {
        return [{ seq: "Ctrl+Shift+I", mac: "\u2318\u21e7I" }, { seq: "Delete", mac: "\u232b" },
                { seq: "Alt+V", mac: "\u2325V" }, { seq: "Ctrl+,", mac: "\u2318," }, { seq: "F2", mac: "F2" },
                { seq: "Shift+Return", mac: "\u21e7\u21a9" }]
    }
    function test_keys(d) {
        compare(Theme.keys(d.seq, true), d.mac)
        compare(Theme.keys(d.seq, false), d.seq)
    }

    function test_colourFunctions() {
        fuzzyCompare(Theme.lum("#6db8a7"), 0.6545, 0.001)
        compare(Theme.lum("#ffffff"), 1)
        compare(Theme.lum("#000000"), 0)
        const cleared = Theme.clear("#6db8a7")
        compare(cleared.a, 0)
        verify(same(Qt.rgba(cleared.r, cleared.g, cleared.b, 1), "#6db8a7"))
        verify(same(Theme.over("#80ff0000", "#0000ff", 0), "#ff0000"))
        verify(same(Theme.over("#ff0000", "#200000ff", 1), "#0000ff"))
        let f = Theme.lift(0.1)
        verify(same(Qt.rgba(f.r, f.g, f.b, 1), "#ffffff"))
        fuzzyCompare(f.a, 0.1, 0.004)
        Theme.mode = "light"
        f = Theme.lift(0.1)
        verify(same(Qt.rgba(f.r, f.g, f.b, 1), "#000000"))
        fuzzyCompare(f.a, 0.055, 0.004)
    }

    function test_modes_data() {
        return [{ mode: "dark", dark: true }, { mode: "light", dark: false }, { mode: "system", dark: true }]
    }
    function test_modes(d) {
        Theme.mode = d.mode
        compare(Theme.dark, d.dark)
    }

    function test_lightSets() {
        Theme.mode = "light"
        verify(same(Theme.bg, "#e9ebef"))
        verify(same(Theme.surface, "#f5f6f8"))
        verify(same(Theme.textFaint, "#65656f"))
        verify(same(Theme.inkOnLight.tick, "#e9ebef"))
        verify(same(Theme.inkOnDark.tick, "#131316"))
        verify(same(Theme.dangerDot, "#d42626"))
        const accentBefore = String(Theme.accent)
        Theme.lightSet = 0
        verify(same(Theme.bg, "#f6f7f9"))
        verify(same(Theme.reportBg, "#e9ebef"))
        verify(same(Theme.bgLight, "#f6f7f9"))
        compare(String(Theme.accent), accentBefore)
        Theme.mode = "dark"
        verify(same(Theme.bg, "#131316"))
        verify(same(Theme.bgLight, "#f6f7f9"))
        verify(same(Theme.inkOnDark.tick, "#131316"))
    }

    function test_motion() {
        Theme.motion = 1.5
        compare(Theme.fast, 225)
        compare(Theme.normal, 300)
        Theme.motion = 0
        compare([Theme.fast, Theme.normal, Theme.slow, Theme.line, Theme.stagger], [0, 0, 0, 0, 0])
        Theme.motion = 1
        compare([Theme.fast, Theme.normal, Theme.slow, Theme.line, Theme.stagger], [150, 200, 260, 300, 18])
    }

    function test_switchingWindow() {
        Theme.beginSwitch()
        verify(Theme.switching)
        compare(Theme.fast, 0)
        compare(Theme.stagger, 18)
        wait(60)
        Theme.beginSwitch()
        const second = Date.now()
        wait(60)
        verify(Theme.switching, "the second call extends the window")
        tryVerify(function () { return !Theme.switching }, 1000)
        verify(Date.now() - second >= 89)
        compare(Theme.fast, 150)
    }

    function test_veiled() {
        const a = Qt.createQmlObject("import QtQuick; QtObject {}", this), b = Qt.createQmlObject("import QtQuick; QtObject {}", this)
        verify(!Theme.isVeiled(a))
        Theme.setVeiled(a, false)
        compare(Theme.veiledPopups.length, 0)
        Theme.setVeiled(a, true)
        Theme.setVeiled(a, true)
        Theme.setVeiled(b, true)
        compare(Theme.veiledPopups.length, 2)
        verify(Theme.isVeiled(a))
        Theme.setVeiled(a, false)
        verify(!Theme.isVeiled(a) && Theme.isVeiled(b))
        Theme.setVeiled(b, false)
    }

    function test_logoPresets() {
        compare(Theme.logoPresets.length, 15)
        compare(Theme.logoPresetKeys.length, 20)
        const noLeaf = Theme.logoPresets[1]
        const settings = { draft: "logoDraft", plate: "logoPlate", plateLight: "logoPlateLight", shape: "logoShape",
            plateSize: "logoPlateSize", platePos: "logoPlatePos", finish: "logoFinish", plateX: "logoPlateX",
            plateY: "logoPlateY", plateRot: "logoPlateRot", leafStyle: "logoLeafStyle", leafWidth: "logoLeafWidth",
            leafConcave: "logoLeafConcave", leafVein: "logoLeafVein", leafTip: "logoLeafTip", ink: "logoInk",
            outline: "logoOutline", outlineMode: "logoOutlineMode", outlineColor: "logoOutlineColor",
            sameOnLight: "logoSameOnLight" }
        for (const k of Theme.logoPresetKeys) {
            const prop = "logo" + k.charAt(0).toUpperCase() + k.substring(1)
            compare(prop, settings[k])
            if (k !== "outlineColor") fuzzyCompare(noLeaf[k], Theme[prop], 0.0005)
        }
        compare(noLeaf.outlineColor, 2)
        compare(Theme.logoPlates[2 - 1].name, "Teal")
    }

    readonly property string fixture: [
        "REPORT for song.rpp",
        "  3 tracks",
        "NEEDS A LOOK",
        "  Reverb [dropped ]",
        "  a <b> & c",
        "Plug-ins",
        "  EQ [dropped ]",
        "  Verb [dropped]",
        "  Comp [defaults]",
        "  2 plug-ins could not be inserted",
        "History: 3 deleted clip placement(s) RECOVERED",
        "      clip a",
        "  back"
    ].join("\n")

    function test_colorizeReport() {
        const amber = "#f0c24b", red = "#dd7676", green = "#7cc48c"
        function span(c, s, bold) { return "<span style=\"color:" + c + (bold ? ";font-weight:600" : "") + "\">" + s + "</span>" }
        const body = [
            "REPORT for song.rpp",
            "  3 tracks",
            span(amber, "NEEDS A LOOK", true),
            span(amber, "  Reverb [dropped ]"),
            span(amber, "  a &lt;b&gt; &amp; c"),
            "Plug-ins",
            span(red, "  EQ [dropped ]"),
            "  Verb [dropped]",
            span(amber, "  Comp [defaults]"),
            span(red, "  2 plug-ins could not be inserted"),
            span(green, "History: 3 deleted clip placement(s) RECOVERED"),
            span(green, "      clip a"),
            "  back"
        ].join("\n")
        const want = "<pre style=\"white-space:pre-wrap;font-family:'Monospace';font-size:12px;color:#a8a8b2\">" + body + "</pre>"
        compare(Theme.colorizeReport(fixture, Theme.reportRed, Theme.reportAmber, "Monospace", Theme.fontSizeMono, Theme.reportInk), want)
        compare(Theme.colorizeReport("", Theme.reportRed, Theme.reportAmber, "Monospace", 12, Theme.reportInk), "")
        compare(Theme.escReport("<a href=\"x\">&</a>"), "&lt;a href=\"x\"&gt;&amp;&lt;/a&gt;")
    }
}
