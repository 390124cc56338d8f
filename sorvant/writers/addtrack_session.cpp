/*
 * Collects a session's mono input paths from its 0x1021 records; where an id comes twice, the
 * first record stands.
 */
#include "sorvant/writers/addtrack_session.hpp"

#include <set>

#include "container/addtrack.hpp"

namespace addtrack {

std::vector<MonoInput> read_inputs(const Tree& tree) {
    std::vector<MonoInput> out;
    std::set<Bytes> taken;
    for (const auto& p : tree.parts) {
        if (!p.is_block() || p.block()->ctype != 0x1022) continue;
        for (Block* rec : kids(p.block(), 0x1021)) {
            if (rec->parts.empty() || !rec->parts[0].is_raw()) continue;
            const Bytes& r = rec->parts[0].raw()->data;
            if (r.size() < 6 || r[0] != 0) continue;
            auto [name, q] = pstr(r, 2);
            // The id ends at q + 25 (13 + 12), a bound that also covers the u16 at q + 4; q + 4 is
            // tested first because the u32 is read in between.
            if (q + 4 > r.size() || u32(r, q) != 1 || q + 25 > r.size()) continue;
            Bytes id = r.substr(q + 13, 12);
            if (!taken.insert(id).second) continue;
            out.push_back({std::move(name), std::move(id), u16(r, static_cast<std::int64_t>(q) + 4)});
        }
    }
    return out;
}

}  // namespace addtrack
