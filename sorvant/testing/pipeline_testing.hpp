#pragma once
// Helpers for the tests that run the writer pipeline: its entry points kept, items of a plan,
// and the tracks of a written session.
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/bytes.hpp"
#include "container/ptxtree.hpp"
#include "sorvant/pipeline/sorvant_convert.hpp"
#include "sorvant/session/trackrows.hpp"
#include "sorvant/testing/sorvant_testing.hpp"
#include "sorvant/writers/clips/addclips.hpp"

namespace sorvant_testing {

// The stages of a plan of audio tracks after its clips, up to the session written beside its name:
// the session into memory, the strips, the automation, the pre-MIDI snapshot and the paths.
inline void write_after_clips(sorvant::Pipeline& p) {
    p.into_memory();
    p.strip_steps();
    p.automation();
    p.before_midi();
    p.session_paths();
    p.write_session();
}

// A test of conversions that write clips: the converter started, a fresh run (its clip writers
// the built-in ones), and a scratch folder.
struct ClipConversions : ::testing::Test {
    void SetUp() override {
        started();
    }
    sorvant::RunPtr conversion = sorvant::new_run();
    TempDir d;
};

// A test of the converter started, a fresh run and a scratch folder.
struct ClearedConverter : ::testing::Test {
    void SetUp() override {
        started();
    }
    TempDir d;
    sorvant::RunPtr conversion = sorvant::new_run();
};

// A test of the pipeline's steps, with the 48 kHz empty session converted into a folder of it.
struct PipelineSteps : ClearedConverter {
    const std::string tmpl = std::string(QUORVEL_BIN) + "/sorvant_empty_48k24.zud";
    sorvant::Converted convert_in(const sorvant::PlanPtr& plan, const std::string& name = "Song") {
        std::filesystem::create_directories(d / name);
        std::filesystem::create_directories(d / (name + "-work"));
        return sorvant::convert(plan, tmpl, d / name, name, d / (name + "-work"));
    }
};

// A plan of the named tracks at the widths given, of a project at rpp, each track with a new
// track's fader and pan.
inline sorvant::PlanPtr tracks_plan(const std::string& rpp, const std::vector<std::pair<std::string, int>>& tracks) {
    std::string lines = "  SAMPLERATE 48000 0 0\n";
    for (std::size_t k = 0; k < tracks.size(); ++k) lines += "  <TRACK\n    NAME \"T" + std::to_string(k) + "\"\n  >\n";
    auto root = sorvant::parse_rpp(project_text(lines));
    auto plan = std::make_shared<sorvant::Plan>(rpp, *root, 48000);
    for (std::size_t k = 0; k < tracks.size(); ++k) {
        plan->tracks.at(k).name = tracks[k].first;
        plan->tracks.at(k).width = tracks[k].second;
        plan->tracks.at(k).where = sorvant::track_where(static_cast<int>(k + 1), tracks[k].first);
        plan->tracks.at(k).mix = sorvant::Mix{};
    }
    return plan;
}

// An item of the plan that plays len samples of the file of key from sample src, at pos.
inline sorvant::ItemRec clip_item(const std::string& key, const std::string& label, std::int64_t src, std::int64_t len,
                                  std::int64_t pos) {
    sorvant::ItemRec it;
    it.file = key;
    it.label = label;
    it.src = src;
    it.len = len;
    it.pos = pos;
    return it;
}

// The (name, width) of each track of a stored session, hidden tracks too.
inline std::vector<std::pair<common::Bytes, int>> tracks_of(const common::Bytes& stored) {
    const common::Bytes plain = ptxtree::unscramble(stored);
    ptxtree::Tree tree(plain);
    trackrows::Small S(tree, plain, trackrows::ReadSwitches{.hidden_ok = true});
    std::vector<std::pair<common::Bytes, int>> v;
    for (const auto& t : S.tracks) v.emplace_back(t.name, t.width);
    return v;
}

}  // namespace sorvant_testing
