// The read-back of the strips a conversion wrote: every track's strip as the plan asked it, and
// no track inactive.
#include "sorvant/pipeline/sorvant_timesteps.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sorvant/testing/addclip_testing.hpp"
#include "sorvant/testing/sorvant_reader_testing.hpp"
#include "sorvant/testing/sorvant_testing.hpp"
#include "sorvant/testing/strip_testing.hpp"
#include "sorvant/writers/tracks/setstrip.hpp"

namespace {

using namespace sorvant;

TEST(StripReadBack, RefusesAStripOtherThanAskedOrATrackInactive) {
    sorvant_testing::started();
    auto plan = reader_testing::plan_of(reader_testing::track("    NAME Dry\n    MUTESOLO 0 2 0\n") +
                                        reader_testing::track("    NAME Bass\n"));
    ASSERT_EQ(plan->tracks.size(), 2u);
    ASSERT_TRUE(plan->tracks[0].strip.solo);
    const common::Bytes fresh = strip_testing::session_of({{"Dry", 1}, {"Bass", 1}});
    struct Case {
        std::vector<std::string> wants;  // the strip tool's operands the session is written with
        std::string refusal;             // how the refusal begins; empty: the read-back passes
    } cases[] = {
        {{"Dry=solo:on"}, ""},
        {{"Dry=solo:on", "Bass=inactive:on"}, "the written session, read back, holds track 'Bass' INACTIVE"},
        {{"Dry=solo:on,inactive:on"}, "the written session, read back, holds track 'Dry' INACTIVE"},
        {{"Dry=safe:on"},
         "the written session, read back, holds the strip of track 'Dry' as   track 1 'Dry', mono: SOLO SAFE active "
         "shown, color "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refusal);
        std::vector<setstrip::Want> wants;
        for (const auto& w : c.wants) wants.push_back(setstrip::parse_want(w));
        const common::Bytes raw = setstrip::set_strips(fresh, wants).first;
        if (c.refusal.empty())
            EXPECT_NO_THROW(timesteps::check_strips(*plan, raw));
        else
            EXPECT_EQ(addclip_testing::refusal([&] { timesteps::check_strips(*plan, raw); }).substr(0, c.refusal.size()),
                      c.refusal);
    }
}

}  // namespace
