#pragma once
// The project's Melodyne block: the Melodyne edits of every item pooled into one archive,
// packed and written base64-encoded, with the audio sources it refers to.
#include <map>
#include <string>
#include <vector>

#include "harlune/plugins/ara_merge.hpp"
#include "harlune/rpp/rpp_text.hpp"
#include "harlune/stages/conversion.hpp"

namespace zud {

// The base document and the sources of the Melodyne items, in the order the items meet them:
// one source per distinct source archive, named by the audio file of its first item, with
// one modification per item, named by the item's GUID.
struct AraPool {
    const ara::Archive* document = nullptr;
    std::vector<AraSource> sources;
    std::vector<std::pair<std::string, std::string>> source_lines;  // (GUID, audio file name)
    // The session's ids of the sources and modifications, as UUID text, to the names above:
    // the renaming of an archive whose every file holds the whole archive.
    std::map<std::string, std::string> whole_ids;
    // Every file read is one archive, the whole one of REAPER's form (its sources among its
    // records): it needs renaming, not merging.
    bool whole() const;
};
AraPool gather_ara_pool(const Conversion& s);

// Writes the block when the items' archives merge; otherwise nothing, with the reason left
// in the project state's ara_merge_error.
void write_melodyne_block(Conversion& s, RppOut& out);

}  // namespace zud
