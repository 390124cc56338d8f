.pragma library

// The main window's first size and place, from the monitor's work area, the desktop's and
// what window.ini holds.

// The least size: 1280 x 680, or a smaller monitor's own size.
function mins(area) {
    const w = area && area.w > 0 ? Math.min(1280, area.w) : 1280
    const h = area && area.h > 0 ? Math.min(680, area.h) : 680
    return { w: w, h: h }
}

// The first size: the saved one when it still fits, else the largest standard size that fits.
function firstSize(monitor, least, saved) {
    function fits(w, h) { return w <= monitor.w && h <= monitor.h }
    if (saved && saved.w >= least.w && saved.h >= least.h && fits(saved.w, saved.h))
        return { w: saved.w, h: saved.h }
    if (monitor.w >= 2560 && fits(1720, 1040)) return { w: 1720, h: 1040 }
    if (fits(1480, 900)) return { w: 1480, h: 900 }
    if (fits(1370, 760)) return { w: 1370, h: 760 }
    return { w: least.w, h: least.h }
}

// A saved place is restored only while a screen still holds its top-left 200 x 100: a monitor
// left of or above the first one has negative coordinates, and one that was unplugged must
// not swallow the window. -1, -1 is the file's "never saved".
function placeKept(saved, screens) {
    if (saved.x === -1 && saved.y === -1) return false
    for (let i = 0; i < screens.length; ++i) {
        const s = screens[i]
        if (saved.x >= s.x && saved.y >= s.y && saved.x + 200 <= s.x + s.w && saved.y + 100 <= s.y + s.h)
            return true
    }
    return false
}
