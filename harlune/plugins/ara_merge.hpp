#pragma once
// The pooled Melodyne archive: the session's document archive, its source archives and
// their modification archives joined into one archive, every element renumbered, the
// schemas joined, the edits' links re-pointed into their sources, and the sources and
// modifications given the persistent IDs the project names them by.
#include <map>
#include <string>
#include <vector>

#include "harlune/session/melodyne.hpp"

namespace zud {

struct AraModification {
    const ara::Archive* archive = nullptr;
    std::string persistent_id;
};

// One audio source: its archive, its new persistent ID and its modifications in order.
struct AraSource {
    const ara::Archive* archive = nullptr;
    std::string persistent_id;
    std::vector<AraModification> modifications;
};

// The merged archive in its binary form; empty, with the reason in error, when the
// archives cannot be joined.
Bytes merge_ara_archives(const ara::Archive& document, const std::vector<AraSource>& sources, std::string& error);

// An archive that holds the document, its sources and its modifications together (the whole
// archive saved under every file name) in its binary form, each GNString whose text is a key
// of ids given the mapped text; no element is renumbered.
Bytes rename_whole_archive(const ara::Archive& whole, const std::map<std::string, std::string>& ids);

// The binary form of an archive of this model (the form split_ara_archive reads).
Bytes write_ara_archive(const ara::Archive& archive);

}  // namespace zud
