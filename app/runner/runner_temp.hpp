#pragma once
// Temporary folders of the application and of sorvant: their names, private folders made for
// one purpose, safe removal, and the sweep of folders left behind by earlier processes.
#include <QString>
#include <atomic>
#include <string>

namespace duzeza {

// The process id a leftover folder's name carries, or -1.
long long temp_leftover_pid(const std::string& name, bool in_work_root);
// 0: not a name the sweep handles; 1: keep; 2: remove.
int temp_leftover_verdict(const std::string& name, bool in_work_root, long long age_seconds, long long own_pid,
                          bool running);
bool process_running(long long pid);

}  // namespace duzeza

namespace runner_temp {

// QDir::tempPath() + "/quorvel-work-UID/sorvant", UID the user's id.
QString sorvant_work_root();

// Sweeps one place (the temporary folder itself, or sorvant's work root) and returns how
// many folders it removed; stops between folders once `stop` is set.
int sweep_temp_folder(const QString& folder, bool in_work_root, std::atomic<bool>* stop);

// A new folder only this user can enter, named prefix + pid + "-" + random letters, in the
// temporary folder; empty when it cannot be made.
QString make_private_dir(const QString& prefix);

// Removes a folder and everything in it, never following a link: a path that is itself a
// link is left alone. True when nothing is left at the path.
bool remove_tree(const QString& path);

}  // namespace runner_temp
