// The interface's wording that depends on the DAWs involved: nouns for a count, DAW names,
// list phrases, dialog titles, file filters, the run bar's labels and tips, the queue's
// check-again tip and the first-run tour. Each text is composed afresh from the DAW
// catalogue, the queue, the marked conversions and the library on every call.
#include <algorithm>
#include <string>
#include <vector>

#include "app/backend/backend.hpp"
#include "app/state/duzeza_daws.hpp"

namespace {

// The indefinite article for a noun: "an" before a vowel letter.
QString article_for(const QString& noun) {
    // Goes by the first letter alone: "original" gets "an", "project" gets "a", and so does an
    // empty noun.
    return !noun.isEmpty() && QStringLiteral("aeiouAEIOU").contains(noun.front()) ? QStringLiteral("an")
                                                                                   : QStringLiteral("a");
}

using Ids = std::vector<std::string>;

QString qs(const std::string& s) { return QString::fromStdString(s); }
QString qs(const char* s) { return QString::fromUtf8(s); }

// Keeps the order of first appearance and drops empty ids. The order matters, since callers take
// the front entry as the one to name.
void add_once(Ids& ids, const std::string& id) {
    if (!id.empty() && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
}

// The DAW that texts fall back on when the queue or a file does not name one; empty when the
// catalogue lists no source.
std::string first_source() {
    const Ids s = duzeza::sources(false);
    return s.empty() ? std::string() : s.front();
}

// The destinations of all queue buckets, each once. With none found it takes those of the first
// source, so the wording also works for an empty queue; the result can still be empty.
Ids queue_dest_daws(const duzeza::Queue& q) {
    Ids out;
    for (const std::string& b : q.buckets())
        for (const std::string& d : q.bucket_dests(b)) add_once(out, d);
    if (out.empty()) {
        const std::string src = first_source();
        if (!src.empty()) out = duzeza::destinations_for(src, false);
    }
    return out;
}

// Null when there are several destinations, none, or one whose id the catalogue does not know.
// Callers then use wording that names no DAW.
const duzeza::Daw* sole_dest_daw(const duzeza::Queue& q) {
    const Ids d = queue_dest_daws(q);
    return d.size() == 1 ? duzeza::daw_by_id(d.front()) : nullptr;
}

// Only a count of 1 takes the singular, so 0 reads as "projects". An empty or unknown id gets the
// general noun.
QString noun_of(const std::string& id, int n) {
    if (const duzeza::Daw* d = duzeza::daw_by_id(id)) return qs(n == 1 ? d->noun : d->nouns);
    return n == 1 ? QStringLiteral("project") : QStringLiteral("projects");
}

QString project_files(int n) { return n == 1 ? QStringLiteral("project file") : QStringLiteral("project files"); }

// A name ending in a small s gets only the apostrophe.
QString possessive(const QString& name) { return name.endsWith('s') ? name + "'" : name + "'s"; }

// Three entries read "A, B or C", two "A or B", and one stands alone. Unknown ids are left out
// before the entries are counted, so they leave no stray comma.
QString daw_list_phrase(const Ids& ids) {
    QStringList items;
    for (const std::string& id : ids)
        if (const duzeza::Daw* d = duzeza::daw_by_id(id)) items << qs(d->name) + " " + qs(d->nouns);
    if (items.isEmpty()) return {};
    if (items.size() == 1) return items.front();
    const QString last = items.takeLast();
    return items.join(", ") + " or " + last;
}

// Recognised from the source file's path; a path that no DAW claims counts as the first source's.
std::string source_daw_of(const Conversion& c) {
    if (const duzeza::Daw* d = duzeza::daw_of_file(c.source.toStdString())) return d->id;
    return first_source();
}

// The written file decides when its path is recognised. Otherwise the first destination of the
// source's DAW is taken.
std::string dest_daw_of(const Conversion& c) {
    if (!c.output.isEmpty())
        if (const duzeza::Daw* d = duzeza::daw_of_file(c.output.toStdString())) return d->id;
    const std::string src = source_daw_of(c);
    if (src.empty()) return {};
    Ids now = duzeza::destinations_for(src, false);
    if (!now.empty()) return now.front();
    // The wider call is made only when the first list is empty; if both are empty, so is the id,
    // and add_once later drops it.
    Ids any = duzeza::destinations_for(src, true);
    return any.empty() ? std::string() : any.front();
}

}  // namespace

// --- Nouns, names and phrases ---------------------------------------------------------------

QString Backend::dawNoun(const QString& id, int count) { return noun_of(id.toStdString(), count); }

QString Backend::dawName(const QString& id) {
    const duzeza::Daw* d = duzeza::daw_by_id(id.toStdString());
    // An unknown id is returned as it came, so the text still shows something for it.
    return d ? qs(d->name) : id;
}

QString Backend::pathNoun(const QString& path, int count) {
    const duzeza::Daw* d = duzeza::daw_of_file(path.toStdString());
    return noun_of(d ? std::string(d->id) : first_source(), count);
}

QString Backend::rowNoun(int row, int count) {
    // The range is checked before the cast, as a negative row would turn into a huge index. An
    // invalid row gets the noun for the whole queue.
    if (row < 0 || row >= static_cast<int>(queue_->queueRows().rows.size())) return queueNoun(count, 0);
    return pathNoun(qs(queue_->queueRows().rows[static_cast<std::size_t>(row)].path), count);
}

// One bucket gives its own noun and an empty queue the first source's; a mix of buckets is called
// "project files".
QString Backend::queueNoun(int count, int) {
    const Ids buckets = queue_->queueRows().buckets();
    if (buckets.size() == 1) return noun_of(buckets.front(), count);
    if (buckets.empty()) return noun_of(first_source(), count);
    return project_files(count);
}

QString Backend::outNoun(int count, int) {
    if (const duzeza::Daw* d = sole_dest_daw(queue_->queueData())) return noun_of(d->id, count);
    return project_files(count);
}

QString Backend::rowOutNoun(int row, int count) {
    if (row < 0 || row >= static_cast<int>(queue_->queueRows().rows.size())) return outNoun(count, 0);
    // The row's own first destination comes first, then the first one of the whole queue. If the
    // id found is not in the catalogue, outNoun words it for the queue.
    std::string id = queue_->queueRows().first_dest(static_cast<std::size_t>(row));
    if (id.empty()) {
        const Ids dests = queue_dest_daws(queue_->queueData());
        if (!dests.empty()) id = dests.front();
    }
    if (duzeza::daw_by_id(id)) return noun_of(id, count);
    return outNoun(count, 0);
}

// Goes by what the catalogue can read, not by what the library holds; libraryNoun goes by the
// sections found.
QString Backend::libraryWord(int count) {
    const Ids s = duzeza::sources(false);
    return s.size() == 1 ? noun_of(s.front(), count) : project_files(count);
}

QString Backend::libraryNoun(int count, int) {
    const QStringList sections = library_.libraryBuckets(0);
    if (sections.size() >= 2) return project_files(count);
    if (sections.size() == 1) return noun_of(sections.front().toStdString(), count);
    return count == 1 ? QStringLiteral("project") : QStringLiteral("projects");
}

// The DAWs of the marked conversions, each once, in the order of the marked rows: the source's or
// the destination's, as asked.
QStringList Backend::markedConversionDaws(bool source) {
    Ids ids;
    const auto& shown = history_.conversionsData().shown();
    const auto& all = history_.conversionsData().conversions;
    for (int row : history_.conversionsData().markedRows()) {
        if (row < 0 || row >= static_cast<int>(shown.size())) continue;
        // A marked row indexes shown(), whose entry indexes the full list: with shown() holding 5,
        // 3, 0, row 2 leads to conversion 0. Both steps are checked, and an index out of range is
        // skipped.
        const int ci = shown[row];
        if (ci < 0 || ci >= static_cast<int>(all.size())) continue;
        const Conversion& c = all[ci];
        add_once(ids, source ? source_daw_of(c) : dest_daw_of(c));
    }
    QStringList out;
    for (const std::string& id : ids) out << qs(id);
    return out;
}

// Empty when nothing is marked or the marked conversions involve several DAWs, so callers must
// expect no name.
QString Backend::markedDawName(bool source) {
    const QStringList ids = markedConversionDaws(source);
    return ids.size() == 1 ? dawName(ids.front()) : QString();
}

// One DAW among the marked gives its noun. A mix gives "originals" on the source side and "project
// files" on the other. With nothing marked the library's or the queue's noun is used.
QString Backend::markedNoun(bool source, int count) {
    const QStringList ids = markedConversionDaws(source);
    if (ids.size() == 1) return dawNoun(ids.front(), count);
    if (ids.size() >= 2) {
        if (source) return count == 1 ? QStringLiteral("original") : QStringLiteral("originals");
        return project_files(count);
    }
    return source ? libraryWord(count) : outNoun(count, 0);
}

QString Backend::capital(const QString& s) {
    if (s.isEmpty()) return s;
    // A character outside the basic plane takes two QChars. Both are upper-cased together, since
    // half a surrogate pair has no upper case.
    const int first = (s.size() > 1 && s.at(0).isHighSurrogate() && s.at(1).isLowSurrogate()) ? 2 : 1;
    return s.left(first).toUpper() + s.mid(first);
}

// --- Titles and file filters ----------------------------------------------------------------

QString Backend::dropLine() { return "Drop " + daw_list_phrase(duzeza::sources(false)) + " here"; }
QString Backend::chooseFilesTitle() { return "Choose " + daw_list_phrase(duzeza::sources(false)); }
QString Backend::chooseFolderTitle() { return "Choose a folder of " + daw_list_phrase(duzeza::sources(false)); }

QString Backend::libraryEmptyLine(const QString& folderLeaf) {
    const Ids s = duzeza::sources(false);
    // With one source DAW the closing advice uses its plural; with several it avoids repeating the
    // whole list.
    const QString noun = s.size() == 1 ? noun_of(s.front(), 2) : QStringLiteral("project files");
    return "No " + daw_list_phrase(s) + " in " + folderLeaf + ". Choose another folder or drag " + noun + " here.";
}

QString Backend::fileFilterFor(const QString& daw) {
    const duzeza::Daw* d = duzeza::daw_by_id(daw.toStdString());
    if (!d) return QStringLiteral("All files (*)");
    QStringList patterns;
    // The extensions are one space-separated string, and each gets a star in front: ".a .b"
    // becomes "(*.a *.b)".
    for (const QString& ext : qs(d->exts).split(' ', Qt::SkipEmptyParts)) patterns << "*" + ext;
    // For this one id only the first listed extension is offered.
    if (daw == QLatin1String("protools") && !patterns.isEmpty()) patterns = QStringList{patterns.front()};
    return qs(d->name) + " " + qs(d->nouns) + " (" + patterns.join(' ') + ")";
}

// One filter for each source DAW in catalogue order, with the catch-all last.
QStringList Backend::sourceNameFilters() {
    QStringList out;
    for (const std::string& id : duzeza::sources(false)) out << fileFilterFor(qs(id));
    out << QStringLiteral("All files (*)");
    return out;
}

QString Backend::fileKindLine(const QString& path) {
    const duzeza::Daw* d = duzeza::daw_of_file(path.toStdString());
    if (!d) return {};
    // The extension shown is the path's own in lower case, not the first one the catalogue lists.
    return qs(d->name) + " " + qs(d->noun) + " (" + qs(duzeza::ext_lower(path.toStdString())) + ")";
}

// Every source with each of its destinations, in catalogue order.
QString Backend::pairLine() {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const std::string& from : duzeza::sources(false))
        for (const std::string& to : duzeza::destinations_for(from, false)) pairs.emplace_back(from, to);
    if (pairs.empty()) return {};
    // Two pairs that mirror each other are folded into one: A to B and B to A read "A ↔ B". All
    // other sets are listed singly, as in "A → B, A → C".
    if (pairs.size() == 2 && pairs[0].first == pairs[1].second && pairs[0].second == pairs[1].first)
        return dawName(qs(pairs[0].first)) + " \u2194 " + dawName(qs(pairs[0].second));
    QStringList parts;
    for (const auto& [from, to] : pairs) parts << dawName(qs(from)) + " \u2192 " + dawName(qs(to));
    return parts.join(", ");
}

// Walks the whole catalogue in its order and keeps a DAW that can be read or written, so one that
// does both appears once.
QStringList Backend::compatibleDaws() {
    QStringList out;
    for (int i = 0; i < duzeza::daw_count(); ++i) {
        const std::string id = duzeza::daw_at(i).id;
        if (duzeza::daw_reads(id, false) || duzeza::daw_writes(id, false)) out << qs(id);
    }
    return out;
}

// --- The run bar, the queue's tips and the settings' lines ----------------------------------

QString Backend::destHeading(int) { return QStringLiteral("Save to"); }

QString Backend::destChipLabel(int mode, int) {
    switch (mode) {
        case 0: return QStringLiteral("Default folder");
        case 1: return QStringLiteral("Beside source");
        case 2: return QStringLiteral("Custom path\u2026");
        default: return {};
    }
}

// Only the default-folder choice has a tip. DAWs without a projects folder are left out first, so
// a single remaining one is named even when the queue has several destinations.
QString Backend::destChipTip(int mode, int) {
    if (mode != 0) return {};
    QStringList folders;
    for (const std::string& id : queue_dest_daws(queue_->queueData()))
        if (duzeza::daw_has_projects_folder(id)) folders << possessive(dawName(qs(id))) + " projects folder";
    if (folders.isEmpty()) return {};
    if (folders.size() == 1) return folders.front();
    return QStringLiteral("Each DAW's own projects folder");
}

QString Backend::copyLabel(int) {
    const Ids dests = queue_dest_daws(queue_->queueData());
    if (dests.size() == 1) return "Copy media into " + noun_of(dests.front(), 1);
    return QStringLiteral("Copy media");
}

// With several destinations the first one's extension stands for all; with none it is ".rpp".
QString Backend::suffixExt(int) {
    const Ids dests = queue_dest_daws(queue_->queueData());
    if (dests.empty()) return QStringLiteral(".rpp");
    return qs(duzeza::daw_out_ext(dests.front()));
}

// A known DAW passed in overrides the queue; an empty or unknown one falls back to the queue's
// extension.
QString Backend::suffixExt(int rev, const QString& to) {
    if (!to.isEmpty() && duzeza::daw_by_id(to.toStdString())) return qs(duzeza::daw_out_ext(to.toStdString()));
    return suffixExt(rev);
}

QString Backend::suffixNote(int) { return QStringLiteral("Added to the end of each project's name and its folder."); }
QString Backend::suffixNote(int rev, const QString&) { return suffixNote(rev); }

QString Backend::noTrackColorLine(int) {
    const duzeza::Daw* d = sole_dest_daw(queue_->queueData());
    if (!d) return QStringLiteral("Tracks use the default color of the DAW written for.");
    return "Tracks use " + possessive(qs(d->name)) + " default color.";
}

// The leading space belongs to the text, so it can be appended directly and leaves no gap when it
// is empty.
QString Backend::transferTo() {
    const duzeza::Daw* d = sole_dest_daw(queue_->queueData());
    return d ? " to " + qs(d->name) : QString();
}

QString Backend::rowOutExt(int row) {
    if (row < 0 || row >= static_cast<int>(queue_->queueRows().rows.size())) return QStringLiteral(".rpp");
    return qs(queue_->queueRows().out_ext(static_cast<std::size_t>(row)));
}

QString Backend::ownOutputMark() { return QStringLiteral("written by quorvel"); }

// The detailed tip needs one source and one destination. Several buckets leave src empty, which
// leads to the general tip.
QString Backend::refreshTip(int) {
    const Ids buckets = queue_->queueRows().buckets();
    std::string src;
    if (buckets.size() == 1)
        src = buckets.front();
    else if (buckets.empty())
        src = first_source();
    const duzeza::Daw* from = src.empty() ? nullptr : duzeza::daw_by_id(src);
    const duzeza::Daw* to = sole_dest_daw(queue_->queueData());
    if (from && to)
        return QStringLiteral("Checks every queued %1 again. Use after installing a plug-in for %2, restoring missing "
                              "audio or saving the %1 again in %3.")
            .arg(qs(from->noun), qs(to->name), qs(from->name));
    return QStringLiteral(
        "Checks every queued file again. Use after installing a plug-in, restoring missing audio or saving the "
        "original again.");
}

// The text of one tour step; a step outside 0 to 5 gives an empty string.
QString Backend::tourBody(int i, const QString& key) {
    const Ids sources = duzeza::sources(false);
    const QString w1 = libraryWord(1);
    const QString w2 = libraryWord(2);
    Ids dests;
    // Collected from the catalogue and not from the queue, so the tour reads the same whatever is
    // queued.
    for (const std::string& s : sources)
        for (const std::string& d : duzeza::destinations_for(s, false)) add_once(dests, d);
    const bool one_dest = dests.size() == 1;
    const QString d1 = one_dest ? noun_of(dests.front(), 1) : QStringLiteral("converted file");
    const QString d2 = one_dest ? noun_of(dests.front(), 2) : QStringLiteral("converted files");
    // With several destinations d1 already reads "converted file", so "converted" is added only to
    // a DAW's own noun.
    const QString c = one_dest ? "converted " + d1 : d1;
    const bool one_source = sources.size() == 1;
    // With several source DAWs both a and b become "original", and article_for then yields "an
    // original".
    const QString a = one_source ? w1 : QStringLiteral("original");
    const QString b = one_source ? dawName(qs(sources.front())) : QStringLiteral("original");
    switch (i) {
        case 0:
            return "Choose a folder that holds " + daw_list_phrase(sources) + ", then click 'Scan folder'. Click a " + w1 +
                   " or drag " + w2 + " into the queue to add them.";
        case 1:
            return capital(w2) + " wait here to be converted. Tick the box beside a " + w1 +
                   " to include it in the run, drag the grip to reorder, and right-click for more options.";
        case 2:
            return "Copies " + article_for(a) + " " + a + "\u2019s audio and video into each " + d1 + ", which then keeps working if the " + b +
                   " folder is moved. Each queued " + w1 + " shows how much will be copied.";
        case 3:
            return "Settings control what a " + c +
                   " includes, such as tracks to leave out, MIDI, comments and plug-ins. A dot marks a changed setting.";
        case 4:
            return "Press CONVERT, or " + key + ", to start converting the selected " + w2 + ". Finished " + w2 +
                   " move to the Conversions tab.";
        case 5:
            return "Click a conversion to read its report. Select conversions to report a problem or to delete the " + d2 +
                   ". The number on the tab counts unread conversions.";
        default: return {};
    }
}

// A one-line summary, for example "2 shown of 3: [x] First | [ ] Second", with names cut to 14
// characters.
QString Backend::devConvState() {
    const auto& all = history_.conversionsData().conversions;
    const auto& shown = history_.conversionsData().shown();
    QStringList items;
    for (int r = 0; r < static_cast<int>(shown.size()); ++r) {
        const int ci = shown[r];
        // The question mark stays when a shown entry points outside the full list, so the line
        // still has one item for each row.
        QString name = QStringLiteral("?");
        if (!all.empty() && ci >= 0 && ci < static_cast<int>(all.size())) name = all[ci].name.left(14);
        items << (history_.conversionsData().marked(r) ? "[x] " : "[ ] ") + name;
    }
    // Counted over the full list without the off-limits conversions, so this number does not
    // depend on what is shown.
    int counted = 0;
    for (const Conversion& c : all)
        if (!history_.conversionsData().offLimits(c)) ++counted;
    return QString::number(shown.size()) + " shown of " + QString::number(counted) + ": " + items.join(" | ");
}
