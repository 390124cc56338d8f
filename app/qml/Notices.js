.pragma library

// The words of the window's two notices of files not added.

function refusedTitle(lines) {
    return lines.length === 1 ? "This file was not added" : "These files were not added"
}

// The first eight lines, then a count of the others.
function refusedBody(lines) {
    return lines.slice(0, 8).join("\n") + (lines.length > 8 ? "\nand " + (lines.length - 8) + " more" : "")
}

function olderBody(names) {
    return "quorvel converts .zud sessions, from Pro Tools 10 and later. "
        + (names.length === 1 ? names[0] + " was not added to the queue."
                              : "These were not added to the queue: " + names.join(", ") + ".")
        + "\n\nTo convert an older session, open the session in Pro Tools 10 or later and save a copy as .zud."
}
