.pragma library

// Asks the settings lane that holds `item` to show the whole of it: the first ancestor with
// an ensureVisible function takes it.
function descChanged(item) {
    for (let p = item; p; p = p.parent) {
        if (typeof p.ensureVisible === "function") {
            p.ensureVisible(item)
            return
        }
    }
}
