// The undo history: frames of the queue, its marks, the settings, the view and the presets.
#include "app/backend.hpp"
#include "app/duzeza_daws.hpp"

namespace {
// Keeps undo and redo as two stacks of complete copies of the state, not of differences. pushUndo
// stores the state before a change and empties the redo stack; undo and redo store the present
// state on the opposite stack, then put the top frame back and take it off. A gesture is one step:
// beginGesture pushes a single frame and blocks further pushes until endGesture or cancelGesture.
// Both undo and redo do nothing while the queue is locked or their stack is empty.
constexpr std::size_t ROW_BUDGET = 200000;
}

// Must list the same queue fields as restoreSettings, as a field missing from either one would not
// be undone. The rest of the settings travel as the serialized config text.
Backend::SettingsSnap Backend::captureSettings() const {
    SettingsSnap s;
    s.dest_mode = queue_.dest_mode;
    s.projects_folder = queue_.projects_folder;
    s.dest_path = queue_.dest_path;
    s.copy_media = queue_.copy_media;
    s.name_suffix = queue_.name_suffix;
    s.share_audio = queue_.share_audio;
    s.config_text = config_.serialize();
    return s;
}

Backend::Frame Backend::captureFrame() const {
    Frame f;
    f.rows = queue_.rows;
    f.marks = queueMarks_;
    f.settings = captureSettings();
    f.view = viewNow_;
    f.drawer = drawerNow_;
    f.presets = presets_;
    f.folds = queue_.folds;
    return f;
}

// Call it before the change, since the frame is a copy of the state at this moment.
void Backend::pushUndo() {
    if (inGesture_) return;
    ++undoPushes_;
    undoStack_.push_back(captureFrame());
    // The oldest frames go once all of them together hold more rows than the budget; the
    // newest frame always stays.
    auto rows_held = [this] {
        // Counts rows over all undo frames. With 90000 rows in each of three frames the sum is
        // 270000, so the oldest goes and 180000 remain.
        std::size_t n = 0;
        for (const Frame& f : undoStack_) n += f.rows.size();
        return n;
    };
    while (undoStack_.size() >= 2 && rows_held() > ROW_BUDGET) undoStack_.erase(undoStack_.begin());
    clearRedoFrames();
    emit queueChanged();
}

void Backend::pushUndoForView() { pushUndo(); }

void Backend::dropLastUndo() {
    if (!undoStack_.empty()) undoStack_.pop_back();
}

void Backend::clearRedoFrames() { redoStack_.clear(); }

void Backend::clearUndoHistory() {
    undoStack_.clear();
    redoStack_.clear();
}

bool Backend::canUndo() const { return !undoStack_.empty(); }
bool Backend::canRedo() const { return !redoStack_.empty(); }
int Backend::devUndoPushes() { return static_cast<int>(undoPushes_); }

void Backend::putFrame(const Frame& f) {
    restorePresets(f.presets);
    restoreSnapshot(f.rows, f.marks, &f.folds);
    restoreSettings(f.settings);
    viewNow_ = f.view;
    drawerNow_ = f.drawer;
}

void Backend::undo() {
    if (queueLocked() || undoStack_.empty()) return;
    redoStack_.push_back(captureFrame());
    Frame f = undoStack_.back();
    putFrame(f);
    dropLastUndo();
    emit conversionsChanged();
    emit viewRestored();
    emit queueChanged();
}

void Backend::redo() {
    if (queueLocked() || redoStack_.empty()) return;
    // Pushed directly because pushUndo would clear the redo stack, including the frame about to be
    // put back.
    undoStack_.push_back(captureFrame());
    Frame f = redoStack_.back();
    restoreSnapshot(f.rows, f.marks, &f.folds);
    restoreSettings(f.settings);
    restorePresets(f.presets);
    viewNow_ = f.view;
    drawerNow_ = f.drawer;
    redoStack_.pop_back();
    emit conversionsChanged();
    emit viewRestored();
    emit queueChanged();
}

void Backend::undoKey() { undo(); }
void Backend::redoKey() { redo(); }
void Backend::keyedUndo(bool redoIt) { redoIt ? redo() : undo(); }

void Backend::beginGesture() {
    // Comes before the flag is set, as pushUndo returns at once during a gesture.
    pushUndo();
    inGesture_ = true;
}

void Backend::endGesture() {
    inGesture_ = false;
    bool changed = false;
    for (std::size_t i = 0; i < queue_.rows.size(); ++i) {
        if (!queue_.rows[i].staged) continue;
        queue_.rows[i].staged = false;
        queueModel_.rowChanged(static_cast<int>(i));
        schedulePreflight(static_cast<int>(i));
        changed = true;
    }
    if (changed) queueStale();
    saveQueue();
    emit queueChanged();
}

void Backend::cancelGesture() {
    inGesture_ = false;
    // No push can happen during a gesture, so the top frame is the one from beginGesture. undo
    // also puts the abandoned state on the redo stack, and the next call clears it so that redo
    // can't bring it back.
    undo();
    clearRedoFrames();
}

QString Backend::devUndoSizes() {
    auto depths = [](std::size_t n) {
        QString s;
        for (int i = 0; i < 11; ++i) s += (i ? " " : "") + QString::number(n);
        return s;
    };
    return "undo [rows marks settings convMarks view drawer presets hidden folds convs trash] = " +
           depths(undoStack_.size()) + " | redo = " + depths(redoStack_.size()) + " | in step";
}

void Backend::devNoopSettingsEdit() {
    beginSettingsEdit();
    endSettingsEdit();
}

void Backend::restoreSnapshot(const std::vector<duzeza::QueueRow>& s, const std::vector<int>& marks,
                              const duzeza::Queue::FoldSnap* folds) {
    queue_.rows = s;
    // Null keeps the present folds.
    if (folds) queue_.folds = *folds;
    queueModel_.resetAll();
    queueMarks_.clear();
    // Marks are row numbers, so those outside the restored rows are dropped: with three rows, 0
    // and 5 leave only 0.
    for (int m : marks)
        if (m >= 0 && m < static_cast<int>(queue_.rows.size())) queueMarks_.push_back(m);
    queueCurrent_ = -1;
    queueStale();
}

void Backend::restoreSettings(const SettingsSnap& snap) {
    queue_.dest_mode = snap.dest_mode;
    queue_.projects_folder = snap.projects_folder;
    queue_.dest_path = snap.dest_path;
    queue_.copy_media = snap.copy_media;
    queue_.name_suffix = snap.name_suffix;
    queue_.share_audio = snap.share_audio;

    duzeza::Config c = duzeza::Config::parse(snap.config_text);
    // The start pane, the theme, the tour, the converter chosen and the DAW colours are not
    // part of what undo takes back.
    std::vector<std::string> kept = {"ui.view", "ui.theme", "help.tour_seen", "converter.path"};
    for (int i = 0; i < duzeza::daw_count(); ++i) kept.push_back(duzeza::daw_color_key(duzeza::daw_at(i).id));
    // The present value wins over the one in the snapshot. A key that is absent now is erased from
    // the copy, or its old value would come back.
    for (const std::string& k : kept) {
        if (config_.has(k))
            c.set(k, config_.get(k, ""));
        else
            c.erase(k);
    }
    config_ = c;
    copyForMode_[0] = config_.get_bool("media.copy.reaper", copyForMode_[0]);
    copyForMode_[1] = config_.get_bool("media.copy.beside", copyForMode_[1]);
    copyForMode_[2] = config_.get_bool("media.copy.folder", copyForMode_[2]);

    ++dawRev_;
    saveConfig();
    emit dawsChanged();
    queueStale();
    queueModel_.runChanged_();
    emit settingsChanged();
}
