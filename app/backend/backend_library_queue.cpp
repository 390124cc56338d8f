// What the library hands to the queue: one file, a folder, a header, a DAW bucket or every
// listed file; the click that adds, shows or takes out a file; and the library cursor.
#include <QDir>
#include <algorithm>

#include "app/backend/backend.hpp"
#include "app/state/duzeza_daws.hpp"
#include "app/state/duzeza_paths.hpp"
#include "app/library/library_state.hpp"

namespace {

// Turns a choice in the library into additions to the queue. The group calls walk the rows of the
// library's live view, drop hidden files and those whose DAW cannot be read, and pass the
// remaining paths on in one call, so a group is added as a whole. A click on a single file depends
// on how many queue rows it already has: none adds it, one may take it out, several are shown.
// Library indexes are looked up in the model, while queue rows are found by path.
QString qs(const std::string& s) { return QString::fromStdString(s); }

std::string daw_id_of(const std::string& path) {
    const duzeza::Daw* d = duzeza::daw_for_path(path, false);
    return d ? d->id : std::string();
}

// The queue rows whose source is the path, in queue order.
std::vector<int> rows_of(const duzeza::Queue& q, const std::string& path) {
    std::vector<int> out;
    // Paths are compared without regard to ASCII case. The result is in ascending order, which
    // revealInQueue relies on when it compares it with the sorted marks.
    for (std::size_t i = 0; i < q.rows.size(); ++i)
        if (duzeza::ascii_lower(q.rows[i].path) == duzeza::ascii_lower(path)) out.push_back(static_cast<int>(i));
    return out;
}

}  // namespace

bool Backend::libraryQueueable(const QString& path) {
    const duzeza::Daw* d = duzeza::daw_for_path(path.toStdString(), false);
    return d && duzeza::daw_reads(d->id, false);
}

bool Backend::bucketQueueable(const QString& daw) { return duzeza::daw_reads(daw.toStdString(), false); }

void Backend::addToQueue(int libraryIndex) {
    const duzeza::SessionEntry* e = library_.model().at(libraryIndex);
    if (!e || !libraryQueueable(qs(e->path))) return;
    addPaths({qs(e->path)});
}

void Backend::addFolderToQueue(const QString& groupPath) {
    // The key holds a DAW id and a folder. An empty id means the folder was listed without a DAW,
    // and files of any DAW in it are taken.
    const auto [daw, folder] = duzeza::split_section_key(groupPath.toStdString());
    QStringList paths;
    for (const duzeza::SessionEntry& e : library_.lib().live.view.rows) {
        if (e.isHidden || !libraryQueueable(qs(e.path))) continue;
        if (duzeza::project_dir_of(e.folderPath) != folder) continue;
        if (!daw.empty() && daw_id_of(e.path) != daw) continue;
        paths << qs(e.path);
    }
    if (!paths.isEmpty()) addBatch(paths);
}

void Backend::addHeaderToQueue(const QString& header) {
    const auto [daw, head] = duzeza::split_section_key(header.toStdString());
    const std::string want = duzeza::ascii_lower(head);
    // An empty header names nothing, so nothing is added.
    if (want.empty()) return;
    QStringList paths;
    for (const duzeza::SessionEntry& e : library_.lib().live.view.rows) {
        if (e.isHidden || !libraryQueueable(qs(e.path))) continue;
        if (!daw.empty() && daw_id_of(e.path) != daw) continue;
        const duzeza::FolderPlace place = library_.folderPlace(duzeza::project_dir_of(e.folderPath));
        // A folder can stand under several headers, and one match is enough. The comparison
        // ignores ASCII case on both sides.
        if (std::any_of(place.headers.begin(), place.headers.end(),
                        [&](const std::string& h) { return duzeza::ascii_lower(h) == want; }))
            paths << qs(e.path);
    }
    if (!paths.isEmpty()) addBatch(paths);
}

void Backend::addBucketToQueue(const QString& daw) {
    const std::string id = daw.toStdString();
    QStringList paths;
    for (const duzeza::SessionEntry& e : library_.lib().live.view.rows)
        if (!e.isHidden && libraryQueueable(qs(e.path)) && daw_id_of(e.path) == id) paths << qs(e.path);
    if (!paths.isEmpty()) addBatch(paths);
}

void Backend::queueAllVisible() {
    QStringList paths;
    // Files already in the queue are passed over here, so pressing the button twice does not add
    // them again.
    for (const duzeza::SessionEntry& e : library_.lib().live.view.rows)
        if (!e.isHidden && !queue_.contains(e.path) && libraryQueueable(qs(e.path))) paths << qs(e.path);
    if (!paths.isEmpty()) addPaths(paths);
}

void Backend::toggleInQueue(int libraryIndex) {
    // A locked queue takes neither additions nor removals, so the click does nothing.
    if (runner_->queueLocked()) return;
    const duzeza::SessionEntry* e = library_.model().at(libraryIndex);
    if (!e || !libraryQueueable(qs(e->path))) return;
    const std::vector<int> rows = rows_of(queue_, e->path);
    if (rows.empty()) {
        addToQueue(libraryIndex);
        return;
    }
    if (rows.size() >= 2) {
        // Copies of the file in the queue: show them all rather than take one out.
        revealInQueue(libraryIndex);
        return;
    }
    const duzeza::QueueRow& r = queue_.rows[static_cast<std::size_t>(rows.front())];
    // The row is only pointed out while a conversion runs, or when it has its own destination
    // folder or name, since removing it would throw those choices away.
    if (runner_->converting() || !r.dest_folder.empty() || !r.rename.empty()) {
        emit rowNudged(rows.front());
        return;
    }
    removeRow(rows.front());
}

void Backend::revealInQueue(int libraryIndex) {
    const duzeza::SessionEntry* e = library_.model().at(libraryIndex);
    if (!e) return;
    const std::vector<int> rows = rows_of(queue_, e->path);
    if (rows.empty()) return;
    std::vector<int> marks = queueMarks_;
    std::sort(marks.begin(), marks.end());
    // The marks are replaced only if they differ. Asking twice for the same file thus adds no
    // second undo step, but the rows are still brought into view below.
    if (marks != rows) {
        // Has to come before the marks change, so that undo returns to the earlier ones.
        pushUndo();
        selectAnchors_[0] = rows.front();
        queueMarks_ = rows;
        queueModel_.runChanged_();
        queueModel_.marksChanged_();
        emit queueChanged();
    }
    emit copiesShown(rows.front());
}

