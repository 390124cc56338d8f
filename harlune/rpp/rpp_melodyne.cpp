/*
 * Pools the archives behind a session's Melodyne items and writes them as the project's one
 * Melodyne block. write_melodyne_block has gather_ara_pool look up the items' files in
 * s.ara_archives, then renames ids in a single whole archive or merges the parts, as
 * AraPool::whole() decides. The pool keeps pointers to archives held by the Conversion, so
 * s.ara_archives must be filled beforehand and left alone while a pool is in use. Printing starts
 * only once a non-empty archive exists, so a failed merge leaves no half-written block.
 */
#include "harlune/rpp/rpp_melodyne.hpp"

#include <algorithm>
#include <map>

#include "harlune/plugins/ara_blob.hpp"

namespace zud {

namespace {

// A path with no archive in the map gives one shared empty archive, so callers can take the
// address of the result without a null case.
const ara::Archive& parts_of(const Conversion& s, const std::string& path) {
    static const ara::Archive none;
    auto a = s.ara_archives.find(path);
    return a == s.ara_archives.end() ? none : a->second;
}

// The canonical lower-case text of a 16-byte id.
std::string uuid_text(const AraId& id) {
    // 16 bytes give 32 hex digits, cut into groups of 8, 4, 4, 4 and 12.
    const std::string h = common::hex(BytesView(reinterpret_cast<const char*>(id.data()), id.size()));
    return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" + h.substr(20);
}

}  // namespace

bool AraPool::whole() const {
    if (!document) return false;
    // REAPER's archive keeps its sources as MUAraAudioSource records; a document of Pro Tools'
    // own holds none.
    const bool sources_held = std::any_of(document->entries.begin(), document->entries.end(), [&](const ara::Entry& e) {
        return e.cls < document->classes.size() && document->classes[e.cls].name == "MUAraAudioSource";
    });
    if (!sources_held) return false;
    // Archives are compared by their written bytes, so equal copies held under different paths
    // count as the same one.
    const Bytes form = write_ara_archive(*document);
    auto same = [&](const ara::Archive* a) { return a == document || (a && write_ara_archive(*a) == form); };
    for (const AraSource& s : sources) {
        if (!same(s.archive)) return false;
        for (const AraModification& m : s.modifications)
            if (!same(m.archive)) return false;
    }
    return true;
}

AraPool gather_ara_pool(const Conversion& s) {
    AraPool pool;
    // The separator stays in the base: "/a/Song.zud" gives "/a/", and a bare file name gives an
    // empty base.
    const std::size_t cut = s.options.session.find_last_of("/\\");
    const std::string base = cut == std::string::npos ? std::string() : s.options.session.substr(0, cut + 1);
    std::map<std::string, std::size_t> archive_index;
    for (const MelodyneEntry& item : s.project.melodyne_items) {
        // An item whose record index is out of range is passed over without stopping the others.
        if (item.record < 0 || static_cast<std::size_t>(item.record) >= s.ara_documents.size()) continue;
        const AraItem& record = s.ara_documents[static_cast<std::size_t>(item.record)];
        auto path = [&](const std::string& file) {
            std::string error;
            return ara_document_path(base, record.plugin, file, error);
        };
        // The first usable item supplies the base document for the whole pool.
        if (!pool.document) pool.document = &parts_of(s, path(record.third_file()));
        const std::string source = path(record.first_file());
        // For a source met before, emplace returns the stored index, so a second item on the same
        // file adds its modification but no second source or ARASRC line.
        auto [at, added] = archive_index.emplace(source, pool.sources.size());
        if (added) {
            pool.sources.push_back({&parts_of(s, source), item.file_name, {}});
            pool.source_lines.emplace_back(item.guid, item.file_name);
        }
        pool.sources[at->second].modifications.push_back({&parts_of(s, path(record.second_file())), item.guid});
        pool.whole_ids.emplace(uuid_text(record.outer_id), pool.sources[at->second].persistent_id);
        pool.whole_ids.emplace(uuid_text(record.inner_id), item.guid);
    }
    return pool;
}

void write_melodyne_block(Conversion& s, RppOut& out) {
    ProjectState& ps = s.project;
    if (ps.melodyne_items.empty()) return;
    const AraPool pool = gather_ara_pool(s);
    if (!pool.document) return;
    // sorvant saves the whole archive under every name; Pro Tools, one archive per file.
    const Bytes merged = pool.whole() ? rename_whole_archive(*pool.document, pool.whole_ids)
                                      : merge_ara_archives(*pool.document, pool.sources, ps.ara_merge_error);
    if (merged.empty()) return;
    const std::string text = base64_encode(pack_ara_blob(merged));
    out.print("  <ARA com.celemony.ara.chunk.13 4\n    <BIN\n");
    // 128 base64 characters stand for 96 bytes, so no line break falls inside a group of four.
    for (std::size_t at = 0; at < text.size(); at += 128) out.print("      %s\n", text.substr(at, 128).c_str());
    out.print("    >\n  >\n  <ARASRC com.celemony.ara.chunk.13 4\n");
    for (const auto& [guid, file] : pool.source_lines) out.print("    %s %s\n", guid.c_str(), rpp_quote(file).c_str());
    out.print("  >\n  ARA_POOLED_EDITS\n");
}

}  // namespace zud
