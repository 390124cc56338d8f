import QtQuick
import QtQuick.Shapes

// Small painted symbols in one 15 x 15 box: "gear", "cross", "copy", "page", "paste", "out",
// "left", "right", "down", "more" and "arrow". Every instance holds the same paths; those of the
// current kind take the ink, the others are transparent. Qt 6.4 has no curve renderer: the
// default one draws into a multisampled layer.
Shape {
    id: glyph
    property string kind: ""
    property color ink: Theme.text
    readonly property real c: 7.5
    width: 15
    height: 15
    layer.enabled: !Theme.devNoGlyphLayer
    layer.smooth: true
    layer.samples: 4

    function pt(x, y) { return Qt.point(x, y) }

    // Eight teeth and the rim as one outline, tooth 0 straight up, the teeth clockwise.
    function gearOutline() {
        const p = 2 * Math.PI / 8, out = []
        function at(r, t) { return Qt.point(c + r * Math.cos(t), c + r * Math.sin(t)) }
        for (let i = 0; i < 8; ++i) {
            const a = i * p - Math.PI / 2
            out.push(at(4.7, a - 0.30 * p), at(6.6, a - 0.18 * p), at(6.6, a + 0.18 * p), at(4.7, a + 0.30 * p))
        }
        out.push(out[0])
        return out
    }
    function ring2(x, y, r, n) {
        const sides = n === undefined ? 16 : n, out = []
        for (let i = 0; i <= sides; ++i) {
            const t = 2 * Math.PI * i / sides
            out.push(Qt.point(x + r * Math.cos(t), y + r * Math.sin(t)))
        }
        return out
    }
    function ring(r) { return ring2(c, c, r, 20) }
    // A plus sign with arms 1.2 px wide and 9.6 px long, turned 45 degrees.
    function crossOutline() {
        const w = 0.6, l = 4.8, k = Math.SQRT1_2
        const corners = [[-w, -l], [w, -l], [w, -w], [l, -w], [l, w], [w, w], [w, l], [-w, l], [-w, w], [-l, w],
                         [-l, -w], [-w, -w], [-w, -l]]
        return corners.map(function (q) { return Qt.point(c + (q[0] - q[1]) * k, c + (q[0] + q[1]) * k) })
    }

    component Part: ShapePath {
        property string of: ""
        property bool filled: false
        property real width: 1
        readonly property bool on: glyph.kind === of
        strokeWidth: filled ? -1 : width
        strokeColor: filled || !on ? "transparent" : glyph.ink
        fillColor: filled && on ? glyph.ink : "transparent"
        fillRule: ShapePath.OddEvenFill
    }

    Part {
        of: "gear"; filled: true
        PathMultiline { paths: glyph.kind === "gear" ? [glyph.gearOutline(), glyph.ring(2.1)] : [] }
    }
    Part {
        of: "cross"; filled: true
        PathPolyline { path: glyph.kind === "cross" ? glyph.crossOutline() : [] }
    }
    Part {
        of: "copy"; joinStyle: ShapePath.MiterJoin
        PathPolyline { path: [glyph.pt(5.5, 5.5), glyph.pt(13.5, 5.5), glyph.pt(13.5, 13.5), glyph.pt(5.5, 13.5), glyph.pt(5.5, 5.5)] }
    }
    Part {
        of: "copy"; capStyle: ShapePath.FlatCap; joinStyle: ShapePath.MiterJoin
        PathPolyline { path: [glyph.pt(10.5, 4), glyph.pt(10.5, 1.5), glyph.pt(1.5, 1.5), glyph.pt(1.5, 10.5), glyph.pt(4, 10.5)] }
    }
    Part {
        of: "page"; joinStyle: ShapePath.MiterJoin
        PathPolyline { path: [glyph.pt(2.5, 0.5), glyph.pt(12.5, 0.5), glyph.pt(12.5, 14.5), glyph.pt(2.5, 14.5), glyph.pt(2.5, 0.5)] }
    }
    Part {
        of: "page"; capStyle: ShapePath.FlatCap
        PathMultiline { paths: [[glyph.pt(5, 4.5), glyph.pt(10, 4.5)], [glyph.pt(5, 7.5), glyph.pt(10, 7.5)],
                                [glyph.pt(5, 10.5), glyph.pt(8, 10.5)]] }
    }
    Part {
        of: "paste"; joinStyle: ShapePath.MiterJoin
        PathPolyline { path: [glyph.pt(2.5, 2.5), glyph.pt(12.5, 2.5), glyph.pt(12.5, 14.5), glyph.pt(2.5, 14.5), glyph.pt(2.5, 2.5)] }
    }
    Part {
        of: "paste"; filled: true
        PathPolyline { path: [glyph.pt(5, 0.5), glyph.pt(10, 0.5), glyph.pt(10, 4.5), glyph.pt(5, 4.5), glyph.pt(5, 0.5)] }
    }
    Part {
        // Two lines of writing on pixel centres, 3 px apart, below the clip and inside the board.
        of: "paste"; capStyle: ShapePath.FlatCap
        PathMultiline { paths: [[glyph.pt(5, 8.5), glyph.pt(10, 8.5)], [glyph.pt(5, 11.5), glyph.pt(8, 11.5)]] }
    }
    Part {
        of: "out"; capStyle: ShapePath.FlatCap; joinStyle: ShapePath.MiterJoin
        PathPolyline { path: [glyph.pt(8.5, 5), glyph.pt(8.5, 1.5), glyph.pt(0.5, 1.5), glyph.pt(0.5, 13.5), glyph.pt(8.5, 13.5), glyph.pt(8.5, 10)] }
    }
    Part {
        of: "out"; capStyle: ShapePath.FlatCap
        PathPolyline { path: [glyph.pt(4, 7.5), glyph.pt(11, 7.5)] }
    }
    Part {
        of: "out"; filled: true
        PathPolyline { path: [glyph.pt(15, 7.5), glyph.pt(11, 4), glyph.pt(11, 11), glyph.pt(15, 7.5)] }
    }
    Part {
        of: "left"; width: 1.5; capStyle: ShapePath.FlatCap; joinStyle: ShapePath.MiterJoin
        PathPolyline { path: [glyph.pt(9.5, 3.5), glyph.pt(5.5, 7.5), glyph.pt(9.5, 11.5)] }
    }
    Part {
        of: "right"; width: 1.5; capStyle: ShapePath.FlatCap; joinStyle: ShapePath.MiterJoin
        PathPolyline { path: [glyph.pt(5.5, 3.5), glyph.pt(9.5, 7.5), glyph.pt(5.5, 11.5)] }
    }
    Part {
        of: "down"; width: 1.5; capStyle: ShapePath.FlatCap; joinStyle: ShapePath.MiterJoin
        PathPolyline { path: [glyph.pt(3.5, 5.5), glyph.pt(7.5, 9.5), glyph.pt(11.5, 5.5)] }
    }
    Part {
        of: "arrow"; width: 1.6; capStyle: ShapePath.RoundCap; joinStyle: ShapePath.RoundJoin
        PathPolyline { path: [glyph.pt(1.0, glyph.c), glyph.pt(14.0, glyph.c)] }
    }
    Part {
        of: "arrow"; width: 1.6; capStyle: ShapePath.RoundCap; joinStyle: ShapePath.RoundJoin
        PathPolyline { path: [glyph.pt(10.5, glyph.c - 3.5), glyph.pt(14.0, glyph.c), glyph.pt(10.5, glyph.c + 3.5)] }
    }
    Part {
        of: "more"; filled: true
        PathMultiline { paths: glyph.kind === "more" ? [glyph.ring2(2.5, 7.5, 1.3), glyph.ring2(7.5, 7.5, 1.3), glyph.ring2(12.5, 7.5, 1.3)] : [] }
    }
}
