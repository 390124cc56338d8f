pragma Singleton
import QtQuick

// The design tokens of the interface: colours (a dark set and six light sets), spacing, type,
// motion, platform words, the little state screens share without seeing one another, the
// report colouriser and the logo settings. Controls read these by name.
QtObject {
    id: theme

    // --- Mode -------------------------------------------------------------------------------

    property string mode: "dark"
    // Qt 6.4 has no system colour scheme (QStyleHints::colorScheme came with 6.5): an unknown
    // scheme counts as dark, so "system" reads as dark there.
    readonly property int systemScheme: (Qt.styleHints && Qt.styleHints.colorScheme !== undefined)
                                        ? Qt.styleHints.colorScheme : 0
    readonly property bool dark: mode === "light" ? false : (mode === "dark" ? true : systemScheme !== 1)

    // --- Light sets ---------------------------------------------------------------------------

    readonly property var lightSets: [
        { name: "Current (the brightest)", bg: "#f6f7f9", rail: "#fbfbfd", panel: "#ffffff", surface: "#ffffff",
          raised: "#f3f4f7", hover: "#ebedf1", border: "#e0e2e8", rule: "#d2d5dc", muted: "#54545e",
          faint: "#6f6f7a", report: "#e9ebef" },
        { name: "Soft gray", bg: "#e9ebef", rail: "#eef0f3", panel: "#f3f4f7", surface: "#f5f6f8",
          raised: "#eceef2", hover: "#e2e5ea", border: "#cfd3da", rule: "#c2c6ce", muted: "#4c4c56",
          faint: "#65656f", report: "#e0e3e8" },
        { name: "Cool slate", bg: "#dfe3ea", rail: "#e6e9ef", panel: "#eceff4", surface: "#eef1f5",
          raised: "#e4e8ee", hover: "#d9dee6", border: "#c3c9d3", rule: "#b6bcc7", muted: "#464c58",
          faint: "#5a606d", report: "#d6dbe3" },
        { name: "Warm paper", bg: "#ece9e3", rail: "#f1eee9", panel: "#f5f3ee", surface: "#f7f5f1",
          raised: "#eeebe5", hover: "#e4e0d8", border: "#d1ccc2", rule: "#c4bfb4", muted: "#52504b",
          faint: "#64615b", report: "#e3dfd7" },
        { name: "Stone (neutral gray)", bg: "#e4e4e4", rail: "#eaeaea", panel: "#f0f0f0", surface: "#f2f2f2",
          raised: "#e8e8e8", hover: "#dedede", border: "#c8c8c8", rule: "#bcbcbc", muted: "#4a4a4a",
          faint: "#5f5f5f", report: "#dadada" },
        { name: "Mid gray (the dimmest)", bg: "#d4d6db", rail: "#dcdee3", panel: "#e3e5e9", surface: "#e6e8ec",
          raised: "#dcdfe4", hover: "#d0d3d9", border: "#b9bdc6", rule: "#aeb2bb", muted: "#40434b",
          faint: "#555963", report: "#cbced4" }
    ]
    property int lightSet: 1
    readonly property var ls: lightSets[Math.max(0, Math.min(lightSets.length - 1, lightSet))]

    // --- Surfaces -------------------------------------------------------------------------------

    readonly property color bg: dark ? "#131316" : ls.bg
    readonly property color rail: dark ? "#17171a" : ls.rail
    readonly property color panel: dark ? "#1b1b1f" : ls.panel
    readonly property color surface: dark ? "#212127" : ls.surface
    readonly property color raised: dark ? "#282830" : ls.raised
    readonly property color hover: dark ? "#2f2f38" : ls.hover
    readonly property color border: dark ? "#2c2c33" : ls.border
    readonly property color borderStrong: dark ? "#43434d" : "#b4b7c0"
    readonly property color miniEdge: dark ? borderStrong : "#92959f"
    readonly property color controlBorder: dark ? "#50505c" : "#a9adb7"
    readonly property color rule: dark ? "#3c3c46" : ls.rule

    // --- Text -----------------------------------------------------------------------------------

    readonly property color text: dark ? "#e6e6ea" : "#1b1b20"
    readonly property color textMuted: dark ? "#a3a3ab" : ls.muted
    readonly property color textFaint: dark ? "#9494a0" : ls.faint

    // --- The report panel -------------------------------------------------------------------------

    readonly property color reportBg: dark ? "#17181c" : ls.report
    readonly property color reportInk: dark ? "#a8a8b2" : "#3c3d45"
    readonly property color reportRed: dark ? "#dd7676" : "#b3261e"
    readonly property color reportAmber: attention
    readonly property color reportOk: dark ? "#7cc48c" : "#2f7a45"
    readonly property color reportAccent: dark ? "#6db8a7" : "#1f7a66"

    // --- Meaning ----------------------------------------------------------------------------------

    readonly property color accent: dark ? "#6db8a7" : "#2c8570"
    readonly property color accentDim: dark ? "#3d6a61" : "#a8d6c9"
    readonly property color countsText: accent
    readonly property color productInk: dark ? "#d4f1ea" : "#163f37"
    readonly property color ok: dark ? "#2ee66b" : "#1f8f3f"
    readonly property color attention: dark ? "#f0c24b" : "#d98f00"
    readonly property color danger: dark ? "#dd7676" : "#b03c3c"
    readonly property color selection: accentDim
    readonly property color dim: dark ? "#a0000000" : "#66000000"

    readonly property color okDot: dark ? ok : "#12a944"
    readonly property color attentionDot: dark ? attention : "#e69800"
    readonly property color dangerDot: dark ? danger : "#d42626"
    readonly property color accentDot: dark ? accent : "#6db8a7"

    // --- Fixed colours that do not follow the mode ---------------------------------------------------

    readonly property color bgDark: "#131316"
    readonly property color bgLight: ls.bg
    readonly property color darkSurface: "#212127"
    readonly property color darkRaised: "#282830"
    readonly property color darkHover: "#2f2f38"
    readonly property color darkEdge: "#2c2c33"
    readonly property color darkBorderStrong: "#43434d"
    readonly property color darkText: "#e6e6ea"
    readonly property color darkMuted: "#a3a3ab"
    readonly property color darkFaint: "#9494a0"
    readonly property color darkAccent: "#6db8a7"
    readonly property color darkAttention: "#f0c24b"
    readonly property color darkDanger: "#dd7676"

    readonly property var inkOnDark: ({
        text: darkText, muted: darkMuted, faint: darkFaint, accent: darkAccent, attention: darkAttention,
        danger: darkDanger, strong: darkBorderStrong, tick: "#131316"
    })
    readonly property var inkOnLight: ({
        text: text, muted: textMuted, faint: textFaint, accent: accent, attention: attention,
        danger: danger, strong: borderStrong, tick: bg
    })

    // --- Tint strengths -------------------------------------------------------------------------------

    property real itemTint: 0.04
    property real itemTintLight: 0.08
    readonly property real itemTintNow: dark ? itemTint : itemTintLight
    property real flatConvTint: 0.12
    property bool itemFlat: true
    property real tintBottom: 1.0
    property real bucketTint: 0.12
    property real lightTintTop: 0.15
    property real lightTintBottom: 0.15
    property string bucketLook: "tint"
    property real bucketFadeStart: 0.22
    property real bucketFadeReach: 0.55

    // --- Colour functions -----------------------------------------------------------------------------

    // Any colour spelling (a name, "#rrggbb", "#aarrggbb" or a colour value) as a colour value.
    function colorOf(c) { return Qt.tint(c, "transparent") }
    function clear(c) { const k = colorOf(c); return Qt.rgba(k.r, k.g, k.b, 0) }
    function lum(c) { const k = colorOf(c); return 0.2126 * k.r + 0.7152 * k.g + 0.0722 * k.b }
    function over(base, c, a) {
        const b = colorOf(base), k = colorOf(c)
        return Qt.rgba(b.r + (k.r - b.r) * a, b.g + (k.g - b.g) * a, b.b + (k.b - b.b) * a, 1)
    }
    function lift(a) { return dark ? Qt.rgba(1, 1, 1, a) : Qt.rgba(0, 0, 0, a * 0.55) }

    // --- Spacing and radii ------------------------------------------------------------------------------

    readonly property int s1: 4
    readonly property int s2: 8
    readonly property int s3: 12
    readonly property int s4: 16
    readonly property int s5: 24
    readonly property int s6: 32
    readonly property int radius: 6
    readonly property int radiusSmall: 4

    // --- Type ---------------------------------------------------------------------------------------------

    readonly property bool isMac: Qt.platform.os === "osx" || Qt.platform.os === "macos"
    readonly property bool isWindows: Qt.platform.os === "windows"
    readonly property string uiFont: isWindows ? "Segoe UI" : Qt.application.font.family
    readonly property string monoFont: isWindows ? "Consolas" : (isMac ? "Menlo" : "Monospace")
    // The two shipped faces; each name is the interface face until its face has loaded.
    readonly property FontLoader brandFace: FontLoader { source: "qrc:/fonts/SchibstedGrotesk-VF.ttf" }
    readonly property FontLoader productFace: FontLoader { source: "qrc:/fonts/MonaSans-VF.ttf" }
    readonly property string brandFont: brandFace.status === FontLoader.Ready ? brandFace.font.family : uiFont
    readonly property string productFont: productFace.status === FontLoader.Ready ? productFace.font.family : uiFont
    readonly property int fontSize: 13
    readonly property int fontSizeSmall: 12
    readonly property int fontSizeTitle: 15
    readonly property int fontSizeMono: 12

    // --- Motion -------------------------------------------------------------------------------------------

    property real motion: 1.0
    property bool switching: false
    readonly property int fast: switching ? 0 : Math.round(150 * motion)
    readonly property int normal: switching ? 0 : Math.round(200 * motion)
    readonly property int slow: switching ? 0 : Math.round(260 * motion)
    readonly property int line: switching ? 0 : Math.round(300 * motion)
    readonly property int stagger: Math.round(18 * motion)

    readonly property Timer switchTimer: Timer {
        interval: 90
        onTriggered: theme.switching = false
    }
    function beginSwitch() {
        switching = true
        switchTimer.restart()
    }
    // A change of the system scheme opens the switching window; Qt 6.4 has no such signal.
    readonly property Connections schemeWatch: Connections {
        target: Qt.styleHints
        ignoreUnknownSignals: true
        function onColorSchemeChanged() { theme.beginSwitch() }
    }

    // --- Fixed heights and platform words -------------------------------------------------------------------

    readonly property int consequenceLines: 2
    readonly property int bottomBarHeight: 156
    readonly property string fileManager: isMac ? "Finder" : (isWindows ? "Explorer" : "the file manager")
    readonly property string bin: isMac ? "Trash" : (isWindows ? "Recycle Bin" : "trash")
    readonly property string revealIn: isMac ? "in Finder" : "in folder"

    // --- Text functions --------------------------------------------------------------------------------------

    // A shortcut as a menu shows it: the Mac's marks on the Mac (or when `mac` says so).
    function keys(seq, mac) {
        if (!(mac === undefined ? isMac : mac)) return seq
        return String(seq).replace("Ctrl+", "\u2318").replace("Shift+", "\u21e7").replace("Alt+", "\u2325")
            .replace("Return", "\u21a9").replace("Enter", "\u21a9").replace("Delete", "\u232b").replace("+", "")
    }
    function shortName(s, n) {
        const t = String(s)
        return t.length <= n ? t : t.substring(0, Math.max(0, n - 1)) + "\u2026"
    }
    // A comma between every group of three digits, counted from the right of each run of digits.
    function num(n) {
        const s = String(n)
        let out = "", run = 0
        for (let i = s.length - 1; i >= 0; --i) {
            const ch = s.charAt(i), digit = ch >= "0" && ch <= "9"
            if (digit && run > 0 && run % 3 === 0) out = "," + out
            run = digit ? run + 1 : 0
            out = ch + out
        }
        return out
    }

    // --- Shared interface state ----------------------------------------------------------------------------------

    property int popupsOpen: 0
    property int menusOpen: 0
    property bool reportFull: false
    property string queueFilter: ""
    property real drawerLift: 0
    property bool drawerOpen: false
    property bool tourUp: false
    readonly property bool kbNav: false

    property real laneHoldUntil: 0
    function holdLanes() { laneHoldUntil = Date.now() + 900 }
    function laneHeld() { return Date.now() < laneHoldUntil }

    property var veiledPopups: []
    function setVeiled(p, on) {
        const next = veiledPopups.filter(function (q) { return q !== p })
        if (on) next.push(p)
        veiledPopups = next
    }
    function isVeiled(p) { return veiledPopups.indexOf(p) >= 0 }

    property QtObject autoScrollOwner: null
    property var chevMemory: ({})

    signal devPop(string name)
    property int popReps: 0
    property bool popLog: false
    property bool devNoGlyphLayer: false
    property bool customerLook: false

    // --- Report colouring ----------------------------------------------------------------------------------------

    function escReport(s) {
        return String(s).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
    }
    function hex6(c) {
        const k = colorOf(c)
        function two(v) { const h = Math.round(v * 255).toString(16); return h.length < 2 ? "0" + h : h }
        return "#" + two(k.r) + two(k.g) + two(k.b)
    }
    function colorizeReport(src, red, amber, mono, px, base) {
        if (src === undefined || src === null || String(src) === "") return ""
        const lines = String(src).split("\n")
        const okHex = hex6(reportOk), redHex = hex6(red), amberHex = hex6(amber)
        let needs = false, recov = 0
        const out = []
        for (let i = 0; i < lines.length; ++i) {
            const L = lines[i]
            let col = "", bold = false
            if (recov > 0) {
                if (/^\s{4,}\S/.test(L)) col = okHex
                else recov = 0
            }
            if (col === "" && recov === 0 && L.indexOf("deleted clip placement(s) RECOVERED") >= 0) {
                col = okHex
                recov = 2
            }
            if (L === "NEEDS A LOOK") {
                needs = true
                col = amberHex
                bold = true
            } else if (/^[A-Z]/.test(L)) {
                needs = false
            }
            if (col === "") {
                if (needs) col = amberHex
                else if (L.indexOf("[dropped ]") >= 0) col = redHex
                else if (L.indexOf("[defaults]") >= 0) col = amberHex
                else if (L.indexOf("could not be inserted") >= 0) col = redHex
            }
            out.push(col === "" ? escReport(L)
                                : "<span style=\"color:" + col + (bold ? ";font-weight:600" : "") + "\">" + escReport(L) + "</span>")
        }
        return "<pre style=\"white-space:pre-wrap;font-family:'" + mono + "';font-size:" + px + "px;color:" + hex6(base)
            + "\">" + out.join("\n") + "</pre>"
    }

    // --- Logo settings ----------------------------------------------------------------------------------------------

    property int logoDraft: 3
    property int logoPlate: 0
    property int logoPlateLight: 0
    property real logoScale: 1.5
    property int logoShape: 3
    property real logoPlateSize: 0.62
    property int logoPlatePos: 0
    property int logoFinish: 2
    property real logoPlateX: -0.105
    property real logoPlateY: 0.055
    property real logoPlateRot: 0
    property int logoLeafStyle: 1
    property real logoLeafWidth: 0.61
    property real logoLeafConcave: 0.71
    property real logoLeafTip: 0.06
    property real logoLeafVein: 0
    property int logoInk: 1
    property int logoOutline: 0
    property int logoOutlineMode: 0
    property int logoOutlineColor: 1
    property int logoSameOnLight: 0
    property int logoLockup: 2
    property bool logoTile: true

    readonly property var logoPlates: [
        { name: "Teal, light", top: "#8fd0bf", bottom: "#4f9e8b", gloss: 0.34, depth: 0.10 },
        { name: "Teal", top: "#5fae9b", bottom: "#2f6d5f", gloss: 0.26, depth: 0.18 },
        { name: "Teal, deep", top: "#3e8a79", bottom: "#123d35", gloss: 0.22, depth: 0.30 },
        { name: "Ocean, dark", top: "#24575a", bottom: "#0a1c21", gloss: 0.18, depth: 0.36 },
        { name: "Abyss", top: "#173a40", bottom: "#03080a", gloss: 0.26, depth: 0.45 }
    ]
    readonly property var logoOutlineColors: [
        { name: "Deep teal", c: "#0d302a" }, { name: "Teal", c: "#1c5a4e" }, { name: "Light teal", c: "#3f8c7a" },
        { name: "Black", c: "#000000" }, { name: "Charcoal", c: "#26292e" }, { name: "Gray", c: "#4b5058" },
        { name: "Light gray", c: "#8a8f98" }
    ]
    readonly property var logoPresetKeys: ["draft", "plate", "plateLight", "shape", "plateSize", "platePos", "finish",
        "plateX", "plateY", "plateRot", "leafStyle", "leafWidth", "leafConcave", "leafVein", "leafTip", "ink", "outline",
        "outlineMode", "outlineColor", "sameOnLight"]

    // One preset: the keys every preset shares, the icon looks' leaf, then the row's own values.
    function logoPreset(name, own) {
        const p = { name: name, draft: 3, platePos: 0, finish: 2, plateRot: 0, leafStyle: 1, leafVein: 0, ink: 1,
                    outlineMode: 0, leafWidth: 0.76, leafConcave: 0.56, leafTip: 0.115, outlineColor: 1, sameOnLight: 1 }
        for (const k in own) p[k] = own[k]
        return p
    }
    readonly property var logoPresets: {
        const icon = { plate: 2, plateLight: 2, shape: 0, plateSize: 0.92, plateX: 0, plateY: 0, outline: 0,
                       lockW: 1150, lockCX: 1190, lockCY: 640, lockInk: "ffffff" }
        const leaf = { plate: 2, plateLight: 2, shape: 3, plateSize: 0.95, plateX: 0, plateY: -0.005 }
        function w(base, more) { const r = {}; for (const k in base) r[k] = base[k]; for (const m in more) r[m] = more[m]; return r }
        return [
            logoPreset("App icon", w(icon, { flat: 1, rim: 0 })),
            logoPreset("No leaf", { plate: 0, plateLight: 0, shape: 3, plateSize: 0.62, plateX: -0.105, plateY: 0.055,
                                    outline: 0, leafWidth: 0.61, leafConcave: 0.71, leafTip: 0.06, outlineColor: 2,
                                    sameOnLight: 0 }),
            logoPreset("App icon, site white", w(icon, { lockInk: "e6e6ea", flat: 1, rim: 0 })),
            logoPreset("On the leaf", w(leaf, { outline: 3 })),
            logoPreset("App icon, square", w(icon, { corner: 0 })),
            logoPreset("App icon, gradient", w(icon, {})),
            logoPreset("App icon, square, flat", w(icon, { flat: 1, corner: 0 })),
            logoPreset("App icon, with border", w(icon, { flat: 1 })),
            logoPreset("App icon, square, flat, no border", w(icon, { flat: 1, rim: 0, corner: 0 })),
            logoPreset("Crop, deep teal", w(icon, { plate: 3, plateLight: 3 })),
            logoPreset("Crop, dark", w(icon, { plate: 5, plateLight: 5, lockInk: "e6e6ea" })),
            logoPreset("Crop, teal, wider", w(icon, { lockW: 1330, lockCX: 1165, lockCY: 625 })),
            logoPreset("Head", w(leaf, { outline: 2, headZoom: 1.35, headFX: 0.73, headFY: 0.27, headPX: 0.55,
                                         headPY: 0.53, headRot: 0 })),
            logoPreset("Head, closer", w(leaf, { outline: 2, headZoom: 1.45, headFX: 0.725, headFY: 0.27, headPX: 0.55,
                                                 headPY: 0.56, headRot: 6 })),
            logoPreset("Head, tilted up", w(leaf, { outline: 2, headZoom: 1.4, headFX: 0.73, headFY: 0.27, headPX: 0.58,
                                                    headPY: 0.53, headRot: -10 }))
        ]
    }
}
