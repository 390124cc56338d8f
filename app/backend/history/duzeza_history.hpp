#pragma once
// The history of conversions on disk ("conversions.tsv"), what a converter report says
// (`SeededReport`), and the number and size wordings the queue and the history share.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <string>

#include "app/backend/history/conversions_model.hpp"

// What a converter report says: its counts, its look notes and its whole text.
struct SeededReport {
    bool parsed = false;
    int tracks = 0;
    int plugins = 0;
    int pluginsWithSettings = 0;
    QStringList notes;
    QString text;
    // The report's source is a file of a known DAW other than Pro Tools: every note is
    // shown, joined; otherwise only the first.
    bool joinNotes = false;
};

// The notes as one line: joined with ", " when the report joins them, else the first.
QString seedNoteText(const SeededReport& report);

// "%1 plug-in%2, %3 with settings" with grouped numbers.
QString pluginCountText(long long plugins, long long withSettings);

namespace duzeza {

// The history file: one record a line, fifteen tab-separated fields; tabs and line breaks
// inside a field are escaped as in the queue file. Records keep their order.
std::string history_text(const ConversionList& records);
// Lines of fewer than 11 fields are dropped; `exists` and `reportExists` are left false.
ConversionList parse_history(const std::string& text);

// The wording of a size in the queue: empty for 0 or less, else KB, MB or GB.
QString bytes_text(long long bytes);
// The wording of a size in the deletion plan: "0 KiB", "under 1 KiB", KiB, MiB or GiB.
QString plan_size_text(long long bytes);

}  // namespace duzeza
