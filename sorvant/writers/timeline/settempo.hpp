#pragma once
// The tempo and meter maps of a session: the Tempo (0x2028) and Meter (0x2029) contents, each
// held twice, read into events and built again byte for byte; the session tool step that
// rewrites both copies of each map, the reader that requires the copies to agree, and the
// developer's command line.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/bytes.hpp"
#include "container/ptxtree.hpp"
#include "sorvant/session/sessiontool.hpp"
#include "sorvant/session/tempoblock.hpp"

namespace settempo {

using common::Bytes;
using common::BytesView;

using tempoblock::ENTRY;
using tempoblock::ORIGIN;
using tempoblock::TAIL;
using tempoblock::TEMPO_HEAD;
using tempoblock::TPQ;
using tempoblock::Tempo;
struct Meter {
    std::int64_t tick = 0;
    std::int64_t bar = 1, num = 4, den = 4;
    int click = 3;  // 3 a quarter note, 4 an eighth
    bool operator==(const Meter&) const = default;
};

using tempoblock::blocks;
using tempoblock::flat;
using tempoblock::Found;
using tempoblock::le32_at;

using tempoblock::parse_tempo;
Bytes build_tempo(BytesView old, const std::vector<Tempo>& pts);
std::vector<Meter> parse_meter(BytesView d);
Bytes build_meter(const std::vector<Meter>& meters);

int click_for(std::int64_t den);

// Both copies of each map given rewritten (none leaves a map as it is), proved by reading OUT
// back. The tempo line is logged first.
std::pair<Bytes, std::vector<std::string>> set_maps(BytesView raw_in, const std::optional<std::vector<Tempo>>& tempo,
                                                    const std::optional<std::vector<Meter>>& meters);
std::pair<std::vector<Tempo>, std::vector<Meter>> read_maps(BytesView raw);

using sessiontool::read_double;
using tempoblock::sample_rate;

int main(const std::vector<std::string>& argv);

}  // namespace settempo
