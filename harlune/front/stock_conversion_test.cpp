// Avid stock plug-ins in a whole conversion: stand-ins or placeholders.
#include "harlune/rpp/rpp_stock.hpp"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

#include "common/digest.hpp"
#include "common/files.hpp"
#include "common/text.hpp"
#include "harlune/front/convert.hpp"
#include "harlune/rpp/rpp_fxchain.hpp"
#include "harlune/rpp/rpp_text.hpp"
#include "harlune/session/console.hpp"
#include "harlune/stages/conversion.hpp"
#include "harlune/testing/rpp_reablocks_testing.hpp"
#include "harlune/testing/testsessions_stock.hpp"

using namespace zud;
using testsessions::seven_band;
using rpp_testing::u32_at;
using rpp_testing::comp_value;
using rpp_testing::Block;
using rpp_testing::blocks_of;

namespace {

std::vector<float> dyn3_compressor_values() {
    std::vector<float> v(14, 0.0f);
    v[1] = 3, v[4] = 8, v[5] = -18;  // ratio 3, gain +8 dB, threshold
    return v;
}
std::vector<float> dyn3_gate_values() {
    std::vector<float> v(15, 0.0f);
    v[0] = -60, v[1] = 20, v[3] = 0.1f, v[5] = -40;  // depth, ratio 1:20, release, threshold
    return v;
}

struct Converted {
    std::string project, console;
    StockTallies stock;
};

Converted convert_stock_session(bool stand_ins, std::uint32_t rate = 48000) {
    testsessions::TempDir dir;
    const Bytes inserts = testsessions::value_insert("Digi47e3", "EQ3 7-Band", seven_band()) +
                          testsessions::value_insert("Digidn3c", "Dyn3 Comp", dyn3_compressor_values()) +
                          testsessions::value_insert("Digidn3e", "Dyn3 Gate", dyn3_gate_values()) +
                          testsessions::value_insert("Digi47e3", "EQ3 7-Band", seven_band());
    dir.write("S.zud", testsessions::stock_session(inserts, {}, rate));
    Options o;
    o.session = dir.file("S.zud");
    o.output = dir.file("S.rpp");
    o.program_path = dir.file("harlune");
    o.no_stand_ins = !stand_ins;
    ConversionResult r;
    Conversion s;
    s.console.sink = &null_sink();
    EXPECT_EQ(convert_session(s, &o, &r, nullptr), CONVERTED);
    return {common::read_file(o.output), r.console_text, fx_tallies(s).stock};
}

}  // namespace

// A generated session of an EQ3 7-Band, a Dyn3 compressor with +8 dB gain, a gate at 1:20 and
// the same EQ3 again: their slots hold ReaEQ, ReaComp with the gain's volume JS, ReaGate with its
// note and the same ReaEQ from the fit cache; with --no-stand-ins they are named placeholders.
TEST(AvidSubstitutesInASession, StandInsOrPlaceholders) {
    for (const std::uint32_t rate : {44100u, 48000u}) {
        SCOPED_TRACE(rate);
        const Converted c = convert_stock_session(true, rate);
        EXPECT_NE(c.project.find(common::cfmt("  SAMPLERATE %u 0 0\n", rate)), std::string::npos);
        const std::size_t eq = c.project.find("      <VST \"VST: ReaEQ (Cockos)\" reaeq.dll 0 \"EQ3 7-Band (ReaEQ)\"");
        ASSERT_NE(eq, std::string::npos) << c.project;
        const std::size_t chain = c.project.find("    <FXCHAIN\n");
        ASSERT_LT(chain, eq);
        const auto blocks = blocks_of(c.project.substr(chain, c.project.find("\n    >\n", chain) - chain));
        ASSERT_EQ(blocks.size(), 3u + 2 + 1 + 3);
        const common::Bytes& st = blocks[1].state;
        EXPECT_EQ(st.size(), 40u + 33 * u32_at(st, 4));
        EXPECT_EQ(blocks[3].head.substr(0, 28), "<VST \"VST: ReaComp (Cockos)\"");
        EXPECT_FLOAT_EQ(comp_value(blocks[3], 11), 1.0f);
        EXPECT_EQ(blocks[4].head, "<JS utility/volume \"Dyn3 Compressor/Limiter gain (Volume Adjustment)\"");
        EXPECT_EQ(blocks[4].preset, "Dyn3 gain +8.0 dB");
        EXPECT_EQ(blocks[5].head.substr(0, 28), "<VST \"VST: ReaGate (Cockos)\"");
        EXPECT_EQ(blocks[5].preset, "Dyn3 Expander/Gate 20:1");
        EXPECT_EQ(c.stock.substitute_notes.count("expander at 1:10 or more written as a gate, with Pro Tools' depth as its floor"), 1u);
        EXPECT_EQ(c.stock.avid_substitutes, 4u);
        std::size_t bells = 0;
        for (const auto& [key, band] : c.stock.eq_fit_cache) {
            if (band.kind == 0) {
                ++bells;
                EXPECT_LE(band.error_db, 0.05) << band.freq_hz;
            }
        }
        // The second EQ3 of the same settings is answered by the fit cache.
        EXPECT_EQ(bells, 3u);
        EXPECT_EQ(blocks[7].state, blocks[1].state);
        EXPECT_EQ(c.stock.eq3_fitted_bands % 2, 0u);
        EXPECT_GE(c.stock.eq3_fitted_bands, 6u);
        // Every effect id of the project is its own.
        std::set<std::string> ids;
        for (const Block& b : blocks) EXPECT_TRUE(ids.insert(b.fxid).second) << b.fxid;
    }

    const Converted named = convert_stock_session(false);
    EXPECT_EQ(named.project.find("ReaEQ"), std::string::npos);
    EXPECT_EQ(named.project.find("ReaComp"), std::string::npos);
    for (const char* name : {"EQ3 7-Band", "Dyn3 Compressor/Limiter", "Dyn3 Expander/Gate"})
        EXPECT_NE(named.project.find(std::string("<VST \"VST3: ") + name + "\""), std::string::npos) << name << named.project;
    EXPECT_EQ(named.stock.avid_substitutes, 0u);
}
