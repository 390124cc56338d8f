/*
 * Pins down the ReaEQ to EQ3 conversion stage by stage: the saved state and its text block, the
 * two filter models, the curve fit, and the plans built from them. The helpers turn block text
 * into the lines the reader takes, encode a header and state as such lines, and pull controls out
 * of a planned insert. Refused input is expected to throw with an exact sentence or prefix, so
 * rewording a message or note breaks tests here. The last two tests run whole chains, from bands
 * standing for an EQ3 back to EQ3 values. The tests share no state but the process environment,
 * which one of them changes and restores.
 */
#include "sorvant/plugins/reaeq2eq3.hpp"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sstream>

#include "common/digest.hpp"

using namespace reaeq2eq3;

namespace {

// The first token of every non-empty inner line of a VST block text.
std::vector<std::string> inner_lines(const std::string& block) {
    // Keeps just the lines between the opening and closing ones, so BYPASS before the block and
    // WAK after it never reach the reader.
    std::vector<std::string> out;
    std::istringstream in(block);
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string first;
        // A blank line has no first token and is dropped here, before the tests below look at it.
        if (!(words >> first)) continue;
        if (first == "<VST") {
            inside = true;
            continue;
        }
        // The closing line must switch collecting off before the push below, or the ">" itself
        // would be handed on as base64.
        if (first == ">") inside = false;
        if (inside) out.push_back(first);
    }
    return out;
}

// Gives the ordinary layout: the header on a line of its own, the state in pieces, then the
// closing line. The wrap of 96 is a multiple of 3, so a full piece becomes 128 characters without
// padding and padding can occur in the last piece alone. An empty state gives two lines, header
// and closing.
std::vector<std::string> b64_lines(const Bytes& header, const Bytes& state, std::size_t wrap = 96) {
    std::vector<std::string> out = {common::base64_encode(header)};
    for (std::size_t k = 0; k < state.size(); k += wrap) out.push_back(common::base64_encode(state.substr(k, wrap)));
    out.push_back("AAAQAAAA");
    return out;
}

// A control may hold a double or an int32; both come back as double so that one comparison serves
// for either. A missing name gives NaN, which equals nothing and is near nothing, so the caller's
// expectation fails instead of passing on a default. A value of another type throws from std::get.
double num(const Controls& c, const std::string& name) {
    const plugstate::Value* v = c.get(name);
    if (!v) return NAN;
    if (const double* d = std::get_if<double>(v)) return *d;
    return std::get<std::int32_t>(*v);
}

// Keeps the order in which the plan wrote the controls, so a comparison with this list checks the
// order as well as the set of names.
std::vector<std::string> names(const Controls& c) {
    std::vector<std::string> out;
    for (const auto& [k, v] : c.entries) out.push_back(k);
    return out;
}

}  // namespace

TEST(ReaEqState, HeaderIsReapersOwn) {
    EXPECT_EQ(common::base64_encode(HEADER),
              "cWVlcu5e7f4CAAAAAQAAAAAAAAACAAAAAAAAAAIAAAABAAAAAAAAAAIAAAAAAAAAUQEAAAEAAAAAABAA");
}

TEST(ReaEqState, BuildParseAndBlockRoundTrip) {
    const std::vector<Band> bands = {{8, true, 1000, 3, 1}, {0, false, 100, -6, 0.7}, {11, true, 50, 1, 2}};
    const Bytes s = build_reaeq(bands, -2.5);
    // 8 bytes of version and band count, 33 for each band and a 32-byte trailer: 8 + 99 + 32 =
    // 139.
    EXPECT_EQ(s.size(), 8 + 33 * 3 + 32u);
    const Bands back = parse_reaeq(read_state(inner_lines(vst_block(s))));
    ASSERT_EQ(back.bands.size(), 3u);
    EXPECT_EQ(back.bands[2].shape, 11);
    EXPECT_FALSE(back.bands[1].en);
    // Gains are stored as linear factors and turned back into dB on reading, so the round trip is
    // compared with a tolerance and not for equality.
    EXPECT_NEAR(back.bands[1].db, -6, 1e-12);
    EXPECT_NEAR(back.gain_db, -2.5, 1e-12);
    // No bands: 40 bytes; the REAPER 5 trailer of 28 bytes reads alike.
    EXPECT_EQ(build_reaeq({}).size(), 40u);
    // Cutting the last 4 of the 40 bytes leaves 8 + 28, the shorter trailer length that the parser
    // must also accept.
    EXPECT_EQ(parse_reaeq(build_reaeq({}).substr(0, 36)).gain_db, 0.0);
}

// 97 bytes are one more than a full line holds, which forces a second state line: 96 bytes become
// 128 characters and the last byte becomes 4 with its padding. The expected line sizes add the
// inner indent of 8, two deeper than the default 6. Eight lines result: BYPASS, VST, header, two
// of state, the closing base64, ">" and WAK.
TEST(ReaEqState, BlockLayout) {
    const std::string b = vst_block(Bytes(97, 'x'));
    std::istringstream in(b);
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(in, line)) lines.push_back(line);
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], "      BYPASS 0 0 0");
    EXPECT_EQ(lines[1], "      <VST \"VST: ReaEQ (Cockos)\" reaeq.dll 0 \"\" 1919247729<56535472656571726561657100000000> \"\"");
    EXPECT_EQ(lines[3].size(), 8 + 128u);
    EXPECT_EQ(lines[4].size(), 8 + 4u);
    EXPECT_EQ(lines[5], "        AAAQAAAA");
    EXPECT_EQ(lines[7], "      WAK 0 0");
    const Bytes h = *common::base64_decode(lines[2].substr(8));
    // The state's length sits in the header as a little-endian number at byte 48, and the reader
    // relies on it to know where the state ends.
    EXPECT_EQ(common::le32(h, 48), 97u);
}

TEST(ReaEqState, Refusals) {
    // One band makes 8 + 33 + 32 = 73 bytes, so one byte more or less gives the 74 and 72 in the
    // sentences below.
    const Bytes good = build_reaeq({{8, true, 1000, 3, 1}});
    struct Case {
        Bytes state;
        std::string sentence;
    };
    Bytes v32 = good;
    v32[0] = 32;
    // The band is switched off and must still be refused: values are checked whether or not the
    // band plays.
    Bytes zero_hz = build_reaeq({{8, false, 0, 3, 1}});
    // NaN makes every ordered comparison false, so a check written as "at or below zero" would let
    // it through; the parser has to demand "above zero".
    Bytes nan_hz = build_reaeq({{8, true, NAN, 3, 1}});
    Bytes negative = good;
    // The count at byte 4 is read as signed, so all bits set is -1 and appears so in the sentence,
    // not as four billion bands.
    common::set_le32(negative, 4, 0xFFFFFFFF);
    // A global gain of minus infinity dB is a stored factor of 0, which has no dB value to go back
    // to. The last case passes its length to Bytes because the literal holds zero bytes, at the
    // first of which it would otherwise end.
    const std::vector<Case> cases = {
        {v32, "its state does not begin with ReaEQ's version 33"},
        {good + "x", "its state is 74 bytes, not 1 bands and the 32-byte trailer (28 in REAPER 5)"},
        {good.substr(0, 72), "its state is 72 bytes, not 1 bands and the 32-byte trailer (28 in REAPER 5)"},
        {negative, "its state is 73 bytes, not -1 bands and the 32-byte trailer (28 in REAPER 5)"},
        {zero_hz, "band 1 holds a frequency, gain or width that is not above zero"},
        {nan_hz, "band 1 holds a frequency, gain or width that is not above zero"},
        {build_reaeq({}, -INFINITY), "its global gain is not above zero"},
        {Bytes("\x21\0\0\0", 4), "its state is 4 bytes, too short for ReaEQ's version and band count"},
    };
    for (const Case& c : cases) {
        try {
            parse_reaeq(c.state);
            // Reached when nothing was thrown; without it an accepted bad state would pass
            // unnoticed.
            ADD_FAILURE() << c.sentence;
        } catch (const Refuse& r) {
            EXPECT_EQ(r.what(), c.sentence);
        }
    }
}

// Sixteen 64-bit masks bring the header to 156 bytes, more than the 96 of one line, so it arrives
// as 96 + 60 and the reader has to join two lines before it can find the state's length.
TEST(ReadState, HeaderOverTwoLinesAndTheSwitch) {
    std::vector<std::uint64_t> masks = {1, 2, 4, 8, 16, 32, 64, 128};
    const Bytes state(100, 's');
    const Bytes h = common::pin_header("abcd", common::PIN_MAGIC, masks, masks, 100, 0, 0);
    ASSERT_EQ(h.size(), 156u);
    std::vector<std::string> lines = {common::base64_encode(h.substr(0, 96)), common::base64_encode(h.substr(96))};
    for (std::size_t k = 0; k < state.size(); k += 96) lines.push_back(common::base64_encode(state.substr(k, 96)));
    lines.push_back("AAAQAAAA");
    EXPECT_EQ(read_state(lines), state);
    // The call above ran with the variable unset and this one must behave differently, so the
    // switch has to be looked up at each call and not kept from the first. With it at "0" the same
    // lines read as an empty state.
    setenv("SORVANT_HDRWRAP", "0", 1);
    EXPECT_EQ(read_state(lines), Bytes());
    // Later tests in the process would inherit the setting. The check above is an EXPECT, which
    // does not leave the test on failure, so this line still runs.
    unsetenv("SORVANT_HDRWRAP");
}

TEST(ReadState, OneStreamAndFaults) {
    // Two bands make 8 + 66 + 32 = 106 bytes, the length that the refusals further down quote.
    const Bytes state = build_reaeq({{8, true, 1000, 3, 1}, {4, true, 80, 0, 1}});
    const Bytes h = common::reaeq_header(static_cast<std::int32_t>(state.size()));
    // One stream wrapped at 96 bytes: the header and the first 36 bytes of the state on line 0.
    const std::vector<std::string> stream = [&] {
        std::vector<std::string> out;
        const Bytes all = h + state;
        for (std::size_t k = 0; k < all.size(); k += 96) out.push_back(common::base64_encode(all.substr(k, 96)));
        out.push_back("AAAQAAAA");
        return out;
    }();
    EXPECT_EQ(read_state(stream), state);
    EXPECT_EQ(read_stream(stream), state);
    // The ordinary form is no stream even with its length right.
    EXPECT_EQ(read_stream(b64_lines(h, state)), std::nullopt);
    EXPECT_EQ(read_state(b64_lines(h, state)), state);

    // Returns "read" when nothing was thrown, so a refusal that fails to come shows up as a plain
    // text mismatch.
    auto refusal = [](const std::vector<std::string>& lines) {
        try {
            read_state(lines);
        } catch (const Refuse& r) {
            return std::string(r.what());
        }
        return std::string("read");
    };
    // rfind with position 0 tests for a prefix; what follows the bracket is left open.
    EXPECT_EQ(refusal({}).rfind("its saved state is not base64 with a header REAPER writes (", 0), 0u);
    std::vector<std::string> broken = b64_lines(h, state);
    // One character short, the full state line has 127 and its last group of four is unfinished.
    broken[1] = broken[1].substr(0, broken[1].size() - 1);
    EXPECT_EQ(refusal(broken).rfind("its saved state is not base64 with a header REAPER writes (", 0), 0u);
    std::vector<std::string> shorter = b64_lines(h, state);
    shorter.erase(shorter.begin() + 1);
    // Without its first line the state has 106 - 96 = 10 bytes left, and the closing line's 6
    // bytes are counted with them while the length is unmet, which gives 16. In the two cases
    // below the length is 0 or negative, and the closing line is not counted.
    EXPECT_EQ(refusal(shorter), "its saved state is 16 bytes where its header says 106");
    EXPECT_EQ(read_state(b64_lines(common::reaeq_header(0), "")), Bytes());
    EXPECT_EQ(refusal(b64_lines(common::reaeq_header(-5), "")), "its saved state is 0 bytes where its header says -5");
}

TEST(BandModel, Values) {
    // The cookbook formula is 1 / (2 sinh(ln 2 / 2 * bw * w0 / sin w0)). At low frequencies w0 /
    // sin w0 is nearly 1, so one octave gives about 1.4142; at 1 kHz the factor is already 1.0029
    // and the Q slightly lower.
    EXPECT_NEAR(q_for_bw(1000, 1, 48000), 1.410018, 1e-6);
    EXPECT_NEAR(q_for_bw(100, 1, 48000), 1.414172, 1e-6);
    EXPECT_NEAR(q_for_bw(100, 2, 48000), 0.666645, 1e-6);
    EXPECT_NEAR(q_for_bw(100, 0.5, 48000), 2.870917, 1e-6);
    EXPECT_NEAR(q_for_bw(12000, 1, 48000), 0.874603, 1e-6);
    // At a quarter of the rate w0 / sin w0 is pi / 2, which gives 1 / (2 sinh 0.5444) = 0.8746.
    // Higher up the Q stays at that value instead of falling on towards zero.
    EXPECT_DOUBLE_EQ(q_for_bw(12000, 1, 48000), q_for_bw(20000, 1, 48000));
    EXPECT_NEAR(shelf_q(-9, 1), 0.70710678, 1e-8);
    EXPECT_NEAR(shelf_q(0, 0.5), 0.774597, 1e-6);
    // A width of 0.5 is a slope steeper than 1, and at +50 dB the term under the root would go
    // negative. It is held at 1e-9, so the Q ends at 1 / sqrt(1e-9) = 31622.78 and not at NaN.
    EXPECT_NEAR(shelf_q(50, 0.5), 31622.776602, 1e-5);
    EXPECT_NEAR(bq_db(reaeq_coef(8, 1000, 6, 1, 48000), 1000, 48000), 6.0, 1e-12);
    EXPECT_NEAR(bq_db(reaeq_coef(8, 1000, -6, 1, 48000), 1000, 48000), -6.0, 1e-12);
    // The response is zero here, whose logarithm is minus infinity; the model returns -240 dB so
    // that sums and comparisons stay finite. At 20 Hz rounding leaves a tiny remainder, hence
    // -212.8 in the next check.
    EXPECT_EQ(bq_db(reaeq_coef(6, 1000, 0, 1, 48000), 1000, 48000), -240.0);
    EXPECT_NEAR(bq_db(reaeq_coef(6, 20, 0, 1, 48000), 20, 48000), -212.8, 0.1);
    EXPECT_EQ(bq_db(reaeq_coef(3, 1000, 0, 1, 48000), 24000, 48000), -240.0);
    EXPECT_EQ(bq_db(reaeq_coef(4, 1000, 0, 1, 48000), 0, 48000), -240.0);
    // A pass resonates at its corner by its Q: 20 log10(1.410) = 2.98 dB for one octave, unlike
    // EQ3's passes, which are 3 dB down there.
    EXPECT_NEAR(bq_db(reaeq_coef(3, 1000, 0, 1, 48000), 1000, 48000), 2.98, 0.01);
    EXPECT_NEAR(bq_db(reaeq_coef(0, 100, 6, 1, 48000), 0.01, 48000), 6.0, 1e-6);
    // These shapes must throw rather than return a flat curve, which would look like a band that
    // plays nothing.
    for (int shape : {2, 5, 7, 9, 10}) {
        try {
            reaeq_coef(shape, 1000, 0, 1, 48000);
            ADD_FAILURE() << shape;
        } catch (const Refuse& r) {
            EXPECT_EQ(r.what(), "shape " + std::to_string(shape) + " has no model here");
        }
    }
}

TEST(Eq3Model, Curves) {
    EXPECT_NEAR(eq3_db("bell", 1000, 6, 1, 1000), 6.0, 1e-9);
    EXPECT_NEAR(eq3_db("bell", 1000, 6, 5, 1000), 6.0, 1e-9);
    EXPECT_NEAR(eq3_db("bell", 1000, -12, 0.3, 1000), -12.0, 1e-9);
    EXPECT_NEAR(eq3_db("bell", 1000, 12, 1, 2000), 7.4858, 1e-4);
    // A shelf is at half its gain at its own frequency, and far beyond it reaches the full gain,
    // held to 12 dB either way: +20 asked gives +12, -30 gives -12.
    EXPECT_NEAR(eq3_db("lshelf", 100, 6, 0.7071, 100), 3.0, 1e-9);
    EXPECT_NEAR(eq3_db("hshelf", 100, 6, 0.7071, 100), 3.0, 1e-9);
    EXPECT_NEAR(eq3_db("lshelf", 100, 20, 0.7071, 0.01), 12.0, 1e-3);
    EXPECT_NEAR(eq3_db("hshelf", 1000, -30, 0.7071, 1e7), -12.0, 1e-3);
    // A shelf's Q is held to at most 2, so 5 and 2 draw the same curve.
    EXPECT_DOUBLE_EQ(eq3_db("lshelf", 100, 6, 5, 150), eq3_db("lshelf", 100, 6, 2, 150));
    for (const char* k : {"hp", "lp", "hp6", "lp6"}) EXPECT_NEAR(eq3_db(k, 1000, 0, 1, 1000), -3.0103, 1e-4) << k;
    // One octave out, the steeper pass loses 10 log10(1 + 2^4) = 12.30 dB and the 6 dB one 10
    // log10(1 + 2^2) = 6.99 dB.
    EXPECT_NEAR(eq3_db("hp", 1000, 0, 1, 500), -12.3045, 1e-4);
    EXPECT_NEAR(eq3_db("lp", 1000, 0, 1, 2000), -12.3045, 1e-4);
    EXPECT_NEAR(eq3_db("hp6", 1000, 0, 1, 500), -6.9897, 1e-4);
    EXPECT_NEAR(eq3_db("lp6", 1000, 0, 1, 2000), -6.9897, 1e-4);
    EXPECT_EQ(eq3_db("notch", 1000, 0, 1, 1000, 48000), -480.0);
    EXPECT_NEAR(eq3_db("notch", 1000, 0, 1, 1200, 48000), -12.169, 1e-3);
    // The same notch at another rate differs by 0.008 dB, so a caller that leaves fs at its
    // default gets the curve for 48 kHz.
    EXPECT_NEAR(eq3_db("notch", 1000, 0, 1, 1200, 44100), -12.161, 1e-3);
}

// The Q a bell plays depends on its gain, not on the gain's sign. Between whole dB the value is
// interpolated: 0.5 dB lies halfway between 1 at 0 dB and 1.01424 at 1 dB, so 1.00712. From 18 dB
// up it no longer changes. A stored Q above 10 counts as 10, and the result is never below 0.1.
TEST(Eq3Model, BellQ) {
    EXPECT_DOUBLE_EQ(eq3_qeff(0, 2.5), 2.5);
    EXPECT_NEAR(eq3_qeff(0.5, 1), 1.00712, 1e-9);
    EXPECT_NEAR(eq3_qeff(1, 1), 1.01424, 1e-9);
    EXPECT_NEAR(eq3_qeff(6.5, 1), 0.905605, 1e-6);
    EXPECT_NEAR(eq3_qeff(7, 1), 0.8113, 1e-9);
    EXPECT_NEAR(eq3_qeff(-7, 1), 0.8113, 1e-9);
    EXPECT_NEAR(eq3_qeff(18, 1), 0.33809, 1e-9);
    EXPECT_NEAR(eq3_qeff(30, 1), 0.33809, 1e-9);
    EXPECT_DOUBLE_EQ(eq3_qeff(12, 20), eq3_qeff(12, 10));
    EXPECT_NEAR(eq3_qeff(12, 10), 10.008, 1e-9);
    EXPECT_DOUBLE_EQ(eq3_qeff(12, 0.05), 0.1);
    EXPECT_DOUBLE_EQ(eq3_qeff(18, 0.2), 0.1);
    EXPECT_NEAR(stored_q_for(0, 1.0), 1.0, 1e-12);
    EXPECT_NEAR(stored_q_for(12, 0.5), 1.003295, 1e-6);
    // stored_q_for is the inverse: what it returns must play the Q that was asked for. Where no
    // stored value can do so, it ends at 0.1 or 10, as the next two checks show.
    EXPECT_NEAR(eq3_qeff(12, stored_q_for(12, 0.5)), 0.5, 1e-9);
    EXPECT_EQ(stored_q_for(12, 0.05), 0.1);
    EXPECT_EQ(stored_q_for(12, 20), 10.0);
}

TEST(CurveFit, GridCostAndClamp) {
    ASSERT_EQ(GRID.size(), 120u);
    EXPECT_EQ(GRID[0], 20.0);
    // Twelve points to the octave: 12 steps from 20 Hz double it to 40, and the last point is 20 *
    // 2^(119/12) = 19330.55 Hz.
    EXPECT_EQ(GRID[12], 40.0);
    EXPECT_NEAR(GRID.back(), 19330.55, 0.01);
    // Only one counted point, 1 dB off: worst 1, smooth (1/120)^(1/8).
    std::vector<double> target(120, -60.0);
    target[50] = eq3_db("bell", 1000, 0, 1, GRID[50]) + 1.0;
    EXPECT_NEAR(cost("bell", {1000, 0, 1}, target, false), 1.0, 1e-12);
    // The smooth cost is an eighth-power mean over all 120 points, the uncounted ones included, so
    // a single 1 dB error weighs 0.55 here. The other form returns the plain worst error.
    EXPECT_NEAR(cost("bell", {1000, 0, 1}, target, true), 0.5497, 1e-4);
    EXPECT_EQ(cost("bell", {1000, 0, 1}, std::vector<double>(120, -51.0), true), 0.0);
    // Below -20 dB the amplitudes differ: 25 times the difference.
    std::vector<double> low(120, -60.0);
    low[0] = -30.0;
    const double r = eq3_db("hp", 1000, 0, 1, GRID[0]);
    // The high pass is near -68 dB at 20 Hz, 38 dB from the target, yet both are nearly silent.
    // Compared as amplitudes this is 25 * (0.0316 - 0.0004) = 0.78, so the deep end of a pass does
    // not drown the audible part.
    EXPECT_NEAR(cost("hp", {1000, 0, 1}, low, false), 25 * std::fabs(std::pow(10, -1.5) - std::pow(10, r / 20)), 1e-12);
    // Passes have no gain or width to set, so clamping also puts these to 0 and 1; a notch loses
    // its gain but keeps a width. The order of the values is frequency, gain, Q.
    EXPECT_EQ(clamp("hp", {10, 5, 3}), (Values{20, 0, 1}));
    EXPECT_EQ(clamp("lshelf", {1000, 15, 3}), (Values{500, 12, 2}));
    EXPECT_EQ(clamp("notch", {30000, -6, 0.05}), (Values{20000, 0, 0.1}));
    EXPECT_EQ(clamp("bell", {5, -30, 20}), (Values{20, -18, 10}));
}

TEST(CurveFit, FitFollowsTheCurveAndNeverWorsens) {
    std::vector<double> target;
    const Coef cf = reaeq_coef(8, 8000, 9, 1, 48000);
    for (double f : GRID) target.push_back(bq_db(cf, f, 48000));
    // The start's Q goes through stored_q_for because the bell plays another Q than the one
    // stored; copying ReaEQ's directly would start the fit off the curve.
    const Values start = {8000, 9, stored_q_for(9, q_for_bw(8000, 1, 48000))};
    const Fitted a = fit("bell", start, target);
    // The bound is the cost of the clamped start, since that is the best the fit could keep
    // without moving anything.
    EXPECT_LE(a.worst, cost("bell", clamp("bell", start), target, false));
    const Fitted b = fit("bell", start, target);
    // Equal to the last bit: a fit that depended on chance or on earlier calls would make two
    // conversions of one project differ.
    EXPECT_EQ(a.p, b.p);
    EXPECT_EQ(a.worst, b.worst);
    // A copy that already follows the curve comes back as it is.
    std::vector<double> own;
    for (double f : GRID) own.push_back(eq3_db("bell", 1000, 3, 1, f));
    const Fitted c = fit("bell", {1000, 3, 1}, own);
    EXPECT_FALSE(c.moved);
    EXPECT_EQ(c.p, (Values{1000, 3, 1}));
    const Fitted pass = fit("hp", {100, 5, 3}, target);
    EXPECT_EQ(pass.p[1], 0.0);
    EXPECT_EQ(pass.p[2], 1.0);
}

TEST(Plan, FourBellsFillTwoInserts) {
    const std::vector<Band> bands = {{8, true, 100, 4, 1}, {8, true, 200, 4, 1}, {8, true, 300, 4, 1}, {8, true, 400, 4, 1}};
    const Plan p = plan(bands, 0, 48000);
    ASSERT_EQ(p.eqs.size(), 2u);
    EXPECT_EQ(p.fits.size(), 4u);
    EXPECT_TRUE(p.notes.empty());
    // 100 Hz LMF, 200 Hz MF, 300 Hz LF; 400 Hz the second insert's LMF.
    EXPECT_NEAR(num(p.eqs[0], "d_frq3"), 100, 5);
    // The tolerances are 5% of the frequency, because the fit may shift a band a little to follow
    // ReaEQ's curve.
    EXPECT_NEAR(num(p.eqs[0], "d_frq4"), 200, 10);
    EXPECT_NEAR(num(p.eqs[0], "d_frq2"), 300, 15);
    EXPECT_EQ(num(p.eqs[0], "l_lfrg"), 0);
    // The second insert lists the controls of its one used slot and nothing for the empty ones.
    // controls_text sorts by name, so d_bnd3 comes first there although it was written last.
    EXPECT_EQ(names(p.eqs[1]), (std::vector<std::string>{"l_in 3", "d_gai3", "d_frq3", "d_bnd3"}));
    EXPECT_EQ(controls_text(p.eqs[1]).rfind("d_bnd3=", 0), 0u);
}

TEST(Plan, NotesLabelsAndGain) {
    const std::vector<Band> bands = {{8, false, 1000, 3, 1}, {5, true, 1000, 3, 1}, {12, true, 1000, 3, 1},
                                     {8, true, 1000, 0.004, 1}, {8, true, 1000, 3, 1}};
    const Plan p = plan(bands, 10, 48000);
    // Three notes for five bands: the band of 0.004 dB is too quiet to matter and is dropped
    // without one.
    ASSERT_EQ(p.notes.size(), 3u);
    EXPECT_EQ(p.notes[0], "band 1 (Band, 1000 Hz, +3.00 dB, 1 oct) is switched off: nothing to play, not written");
    EXPECT_EQ(p.notes[1], "band 2 (All Pass, 1000 Hz, +3.00 dB, 1 oct): EQ3 7-Band has no band of that shape: NOT written");
    EXPECT_EQ(p.notes[2], "band 3 (shape 12, 1000 Hz, +3.00 dB, 1 oct): EQ3 7-Band has no band of that shape: NOT written");
    ASSERT_EQ(p.fits.size(), 1u);
    // The number is the band's place in the ReaEQ, counting those not written, so a note or fit
    // can be matched to what the user sees.
    EXPECT_EQ(p.fits[0].n, 5);
    ASSERT_EQ(p.eqs.size(), 2u);
    // One output gain goes up to +6 dB, so +10 needs two inserts, 6 + 4. Downwards the limit is
    // -20, so -25 below becomes -20 and -5.
    EXPECT_EQ(num(p.eqs[0], "d_outp"), 6.0);
    EXPECT_EQ(controls_text(p.eqs[1]), "d_outp=4");

    const Plan low = plan({}, -25, 48000);
    ASSERT_EQ(low.eqs.size(), 2u);
    EXPECT_EQ(num(low.eqs[0], "d_outp"), -20.0);
    EXPECT_EQ(num(low.eqs[1], "d_outp"), -5.0);
    EXPECT_TRUE(plan({}, 0.004, 48000).eqs.empty());
    EXPECT_EQ(plan({}, 0.005, 48000).eqs.size(), 1u);
    // Past ten shares the rest is named, not lost silently.
    const Plan big = plan({}, 70, 48000);
    // Ten shares of 6 dB carry 60 of the 70 dB; the note speaks for the other 10.
    EXPECT_EQ(big.eqs.size(), 10u);
    ASSERT_EQ(big.notes.size(), 1u);
    EXPECT_NE(big.notes[0].find("NOT written"), std::string::npos);
}

TEST(Plan, PassesNotchesAndSlotsOutOfReach) {
    // Two high passes: the higher opens a second insert; a notch at 9 kHz goes to LPF.
    const Plan p = plan({{4, true, 50, 0, 1}, {4, true, 200, 0, 1}, {6, true, 9000, 0, 1}}, 0, 48000);
    ASSERT_EQ(p.eqs.size(), 2u);
    EXPECT_EQ(num(p.eqs[0], "l_hprg"), 1);
    // The range switches tell what a shared slot plays: 1 on the high-pass slot that took a pass,
    // 0 on the low-pass slot that took a notch.
    EXPECT_EQ(num(p.eqs[0], "l_lprg"), 0);
    EXPECT_GT(num(p.eqs[0], "d_lpfq"), 0);
    EXPECT_EQ(num(p.eqs[1], "l_in 1"), 1);
    // A bell at 30 Hz takes LF; with LF a low shelf's, a second insert.
    const Plan q = plan({{0, true, 40, 6, 1}, {8, true, 30, 6, 1}}, 0, 48000);
    EXPECT_EQ(q.eqs.size(), 2u);
    EXPECT_EQ(num(q.eqs[0], "l_lfrg"), 1);
}

TEST(Plan, OneBand) {
    // The second band is off and the third has no EQ3 counterpart, so one band sounds and the
    // 1-Band will do. The other two still get their notes.
    const std::vector<Band> bell = {{8, true, 1000, 3, 1}, {8, false, 300, 3, 1}, {7, true, 300, 3, 1}};
    const Plan p = plan(bell, 0, 48000, true);
    ASSERT_EQ(p.eqs.size(), 1u);
    EXPECT_EQ(p.eqs[0].plug, "EQ1");
    EXPECT_EQ(names(p.eqs[0]), (std::vector<std::string>{"d_ctrf", "d_trim", "l_type", "d_gain", "d_bndw"}));
    EXPECT_EQ(num(p.eqs[0], "l_type"), 3);
    EXPECT_EQ(p.notes.size(), 2u);
    EXPECT_EQ(plan(bell, 6.0, 48000, true).eqs[0].plug, "EQ1");
    EXPECT_EQ(plan(bell, -20.0, 48000, true).eqs[0].plug, "EQ1");
    // The 1-Band has one trim, from -20 to +6 dB with both ends allowed. A hundredth of a dB
    // beyond it the request for one band is set aside and the 7-Band form is planned.
    EXPECT_EQ(plan(bell, 6.01, 48000, true).eqs[0].plug, "");
    EXPECT_EQ(plan({{8, true, 1000, 3, 1}, {8, true, 200, 3, 1}}, 0, 48000, true).eqs[0].plug, "");
    // A notch is written exactly; a notch beyond the 7-Band's slots is still carried.
    const Plan n = plan({{6, true, 21000, 0, 1}}, 0, 48000, true);
    ASSERT_EQ(n.eqs.size(), 1u);
    EXPECT_EQ(num(n.eqs[0], "d_ctrf"), 21000);
    EXPECT_EQ(num(n.eqs[0], "l_type"), 2);
    // 21 kHz lies in the region where the Q no longer changes, so the expected width is 0.8746 /
    // 1.553 = 0.563. No fit runs for it, hence no movement below.
    EXPECT_NEAR(num(n.eqs[0], "d_bndw"), q_for_bw(21000, 1, 48000) / 1.553, 1e-12);
    EXPECT_TRUE(n.notes.empty());
    EXPECT_FALSE(n.fits[0].moved);
    // A low shelf at 2 kHz: not held to the 7-Band's 500 Hz.
    const auto ranges = KIND_RANGE;
    const Plan s = plan({{0, true, 2000, 6, 1}}, 0, 48000, true);
    EXPECT_GT(num(s.eqs[0], "d_ctrf"), 1000);
    EXPECT_EQ(KIND_RANGE, ranges);
    EXPECT_LE(num(plan({{0, true, 2000, 6, 1}}, 0, 48000).eqs[0], "d_frq2"), 500);
}

// A ReaEQ that stands for an EQ3, each band followed by the bands its fit added for the digital
// band's cramping or a shelf's resonance, plans back to one EQ3 band for each; bands that one EQ3
// band does not play stay apart, and a user's own ReaEQ of the same bands plans band by band.
TEST(Plan, BandsAddedToFollowAnEq3BandJoinIt) {
    struct Row {
        const char* what;
        std::vector<Band> bands;
        double fs;
        std::vector<std::string> kinds;  // of the bands planned
    };
    const std::vector<Row> rows = {
        {"a bell at 7.6 kHz, a high shelf past half the rate and two bells",
         {{8, true, 7602.299792462698, 2.743013609753113, 0.8179355926270654},
          {1, true, 23040.0, 0.3241345674413353, 10.629234427856867},
          {8, true, 9377.359895772435, 0.41845940747711063, 0.8861136686326853},
          {8, true, 15040.976450217902, 0.11549899101828823, 1.2680130378137895}},
         48000,
         {"bell"}},
        {"a high shelf of +6 dB and the two bells of its resonance",
         {{1, true, 9054.769040267394, 6.239375978840895, 0.9129555202026377},
          {8, true, 8356.327811945444, 1.3399183393316907, 1.534677267906012},
          {8, true, 10229.622176158427, -2.1595567430145977, 1.3891676585420667}},
         48000,
         {"hshelf"}},
        {"a bell at 13.8 kHz at 44.1 kHz, a high shelf and two bells",
         {{8, true, 13822.155079992095, 3.3642894059167032, 0.7144364576711069},
          {1, true, 13859.043357167708, 1.3720589341869884, 0.9130067892558666},
          {8, true, 20202.37103004206, -0.034595355542274726, 0.5050388829205417},
          {8, true, 15387.985503468122, 1.1401754323449351, 0.8266958842662926}},
         44100,
         {"bell"}},
        {"a bell at 7.3 kHz, a high shelf, a bell that plays nothing and a bell",
         {{8, true, 7298.524681387556, 3.005332870051079, 0.8553361330121398},
          {1, true, 23040.0, 0.3339167959134715, 14.274780080181454},
          {8, true, 20803.59720515057, -0.0018871393233373165, 1.5350820934324476},
          {8, true, 11661.239971977484, 0.1627853987460745, 0.8972618056290892}},
         48000,
         {"bell"}},
        {"a bell at 7.3 kHz, a high shelf, a bell and a bell past 20 kHz that plays nothing below it",
         {{8, true, 7253.245526539511, 2.880707676616812, 0.8343670894960185},
          {1, true, 22035.9639074166, 0.3998235664423495, 6.572261179478555},
          {8, true, 9743.159880735535, 0.2767068669076954, 1.0389946508759618},
          {8, true, 23040.0, -0.14441890621929604, 0.5610051568687527}},
         48000,
         {"bell"}},
        {"a bell at 6.7 kHz, a high shelf, a bell and a narrow bell that plays a hundredth of a dB",
         {{8, true, 6697.3472990019673, 2.950810568920303, 0.8599949208849349},
          {1, true, 23040, 0.33301261149061301, 14.311122507646338},
          {8, true, 9570.8428071229227, 0.19605314385090111, 1.0264201778398316},
          {8, true, 10966.49488554914, -0.018383552693328541, 0.033780710937629597}},
         48000,
         {"bell"}},
        {"a low shelf of +6 dB and the two bells of its resonance, which one EQ3 band follows as closely as the shelf",
         {{0, true, 100, 5.9999999999999982, 0.91295600087710715},
          {8, true, 118.85022274370185, -5.6885382937529316, 1.2908801774960008},
          {8, true, 84.139514164519511, 5.6885382937529325, 1.2909061527099222}},
         48000,
         {"lshelf"}},
        {"a high shelf at 12.4 kHz at 44.1 kHz, the two bells of its resonance and a high shelf past 20 kHz",
         {{1, true, 12382.400000000001, -8.072778938822216, 1.4288047435459599},
          {8, true, 21103.418743404847, -0.18828255669622324, 1.0688952569340586},
          {8, true, 9445.4500367805613, 1.9775063856017496, 1.578969327888698},
          {1, true, 21168, -0.8804465199113044, 0.94827042438261511}},
         44100,
         {"hshelf"}},
        {"a high shelf at 9.5 kHz at 44.1 kHz, the two bells of its resonance, a high shelf and a bell past 20 kHz",
         {{1, true, 9519.5464705436152, -10.574599730218264, 0.91846112551702819},
          {8, true, 14173.423336873117, -1.5434421863222294, 0.97157243749559474},
          {8, true, 7258.2341767819253, 3.453342084900584, 1.2762705438660815},
          {1, true, 15177.497878537912, -3.3102298770592236, 0.99445686121783372},
          {8, true, 21168, -0.027113831548507682, 0.90831185280630411}},
         44100,
         {"hshelf"}},
        {"two bells a fifth of an octave apart", {{8, true, 1000, 3, 1}, {8, true, 1200, 3, 1}}, 48000, {"bell", "bell"}},
        {"a bell at 7.9 kHz and a high shelf at 12 kHz", {{8, true, 7900, 3, 1}, {1, true, 12000, 4, 1}}, 48000, {"bell", "hshelf"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_TRUE(stands_for_eq3("EQ3 7-Band (ReaEQ)"));
        EXPECT_FALSE(stands_for_eq3("ReaEQ"));
        const Plan p = plan(r.bands, 0, r.fs, false, true);
        std::vector<std::string> kinds;
        for (const BandRecord& b : p.records) kinds.push_back(b.kind);
        EXPECT_EQ(kinds, r.kinds);
        ASSERT_EQ(p.eqs.size(), 1u);
        // Each band taken is named; one band left plans as EQ3 1-Band.
        std::size_t silent = 0;
        // Gain alone decides silence here, which works because the rows hold bells and shelves; a
        // pass or notch of 0 dB sounds and would be miscounted.
        for (const Band& b : r.bands) silent += std::fabs(b.db) < 0.005 ? 1 : 0;
        // One note for each band taken into another. The fourth row has 4 bands, 1 of them silent
        // and 1 EQ3 band left, so 2 notes; the rows with two separate bands give 0.
        EXPECT_EQ(p.notes.size(), r.bands.size() - silent - r.kinds.size());
        for (const std::string& note : p.notes) EXPECT_NE(note.find(": written within the EQ3 band of band 1"), std::string::npos) << note;
        EXPECT_EQ(plan(r.bands, 0, r.fs, true, true).eqs[0].plug, r.kinds.size() == 1 ? "EQ1" : "");
        // The same bands without the EQ3 mark: none may be joined, so the records number as many
        // as the bands that sound.
        const Plan own = plan(r.bands, 0, r.fs);
        EXPECT_EQ(own.records.size(), r.bands.size() - silent);
        EXPECT_EQ(plan(r.bands, 0, r.fs, true).eqs[0].plug, r.bands.size() - silent == 1 ? "EQ1" : "");
        if (r.kinds.size() == 1) {
            ASSERT_EQ(p.records[0].joined.size(), r.bands.size() - silent - 1);
            EXPECT_LE(p.records[0].worst, 0.1);
        }
    }
}

// The ReaEQ harlune writes of an EQ3 band by its mapping alone plans back to that band value for
// value as a session stores them (float32), as EQ3 7-Band and as EQ3 1-Band: a second trip writes
// what the first did. A shelf past its steepest is written as a shelf and the two bells of its
// resonance, whose sum one EQ3 shelf follows best at other values.
TEST(Plan, TheReaEqOfAnEq3BandPlansBackToItsStoredValues) {
    struct Row {
        const char* what;
        std::string kind;
        Values p;
        double fs;
    };
    const std::vector<Row> rows = {
        {"a bell at 1 kHz of +6 dB", "bell", {1000, 6, 2}, 48000},
        {"a narrow bell at 700 Hz of -4.5 dB", "bell", {700.25, -4.5, 3}, 48000},
        {"a low shelf at 80 Hz of -6 dB", "lshelf", {80, -6, 0.5}, 48000},
        {"a low shelf at 200 Hz of +4 dB, with a resonance", "lshelf", {200, 4, 1}, 48000},
        {"a low shelf at 150 Hz of -6 dB, with a resonance", "lshelf", {150, -6, 1.2}, 48000},
        {"a low shelf at 200 Hz of +6 dB just past its steepest, the bells of its resonance playing nothing", "lshelf",
         {200, 6, 0.779306}, 48000},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Rounded to float first because a session stores float32; 0.779306 has no exact binary
        // form, and the mapping must start from the value that would really be read back.
        const Values stored{static_cast<float>(r.p[0]), static_cast<float>(r.p[1]), static_cast<float>(r.p[2])};
        const auto mapped = eq3_mapped_bands(r.kind, stored, r.fs);
        // Must be an ASSERT: the optional is dereferenced on the next line.
        ASSERT_TRUE(mapped);
        const std::vector<Band>& bands = *mapped;
        for (const bool one : {false, true}) {
            SCOPED_TRACE(one ? "EQ3 1-Band" : "EQ3 7-Band");
            const Plan p = plan(bands, 0, r.fs, one, true);
            ASSERT_EQ(p.records.size(), 1u);
            EXPECT_EQ(p.records[0].kind, r.kind);
            // Both sides are compared as float32, so noise in the last digits of a double is
            // forgiven while a real move by the fit is not.
            for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(static_cast<float>(p.records[0].p[k]), stored[k]) << k;
            EXPECT_LE(p.records[0].worst, GOOD);
        }
    }
}
