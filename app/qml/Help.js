.pragma library
// The logic of the Help windows, kept apart from their drawing so the tables can reach it.

// What an update check's answer shows: "failed", "current" or "newer"; a quiet check shows
// only a newer version the user has not chosen to skip, and "" otherwise.
function updateOutcome(ok, latest, newer, skipped, quiet) {
    if (quiet) return ok && newer && latest !== skipped ? "newer" : ""
    if (!ok) return "failed"
    return newer ? "newer" : "current"
}

// The release notes newer than `from`, newer than 1.0 and not newer than `current`, by
// `compare(a, b)` (-1, 0 or 1).
function sectionsSince(sections, from, current, compare) {
    return (sections || []).filter(function (s) {
        return compare(s.version, from) > 0 && compare(s.version, "1.0") > 0 && compare(s.version, current) <= 0
    })
}

// The release notes as plain text: each version, its groups' names and one line per item.
function notesText(sections) {
    const lines = []
    for (const s of sections || []) {
        if (lines.length > 0) lines.push("")
        lines.push(s.version)
        for (const g of s.groups || []) {
            if (g.name !== undefined && g.name !== "") lines.push(g.name)
            for (const item of g.items || []) lines.push("\u2022 " + item)
        }
    }
    return lines.join("\n")
}

// A reply address is taken when it is empty or shaped like an address.
function replyOk(text) {
    const t = String(text).trim()
    return t === "" || /^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(t)
}

// "got of total" in MiB with one decimal, for the download's progress.
function megabytes(bytes) {
    return (Math.max(0, bytes) / 1048576).toFixed(1) + " MiB"
}
