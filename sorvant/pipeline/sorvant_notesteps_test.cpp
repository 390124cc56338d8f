// The project notes step: written into a session that holds a track, dropped with their report
// line from one that holds none; and the read-back of what was written.
#include "sorvant/pipeline/sorvant_notesteps.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "sorvant/testing/addclip_testing.hpp"
#include "sorvant/testing/sorvant_reader_testing.hpp"
#include "sorvant/writers/timeline/addnotes.hpp"

namespace {

using common::Bytes;
using namespace sorvant;
using namespace sorvant::notesteps;
using addclip_testing::empty48;
using addclip_testing::one_track;
using addclip_testing::refusal;

std::unique_ptr<Plan> notes_plan(const std::string& notes = "    |Session for the B side\n    |Mix at -14 LUFS\n") {
    return reader_testing::plan_of("  <NOTES 0 2\n" + notes + "  >\n");
}

TEST(NotesSteps, WrittenIntoASessionWithATrackAndReadBack) {
    const auto plan = notes_plan();
    Plan& p = *plan;
    Log log;
    const Bytes out = notes(p, one_track(), log);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].rfind("addnotes: memory location 1 'Project notes', kind None", 0), 0u) << log[0];
    const auto got = addnotes::read_notes(out);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].comment, "Session for the B side\nMix at -14 LUFS");
    EXPECT_NO_THROW(check_notes(p, out));
    // A session without the notes, or with other ones, is refused by the read-back.
    EXPECT_EQ(refusal([&] { check_notes(p, one_track()); }),
              "the written session, read back, holds notes [], not the 1 part(s) asked for");
    EXPECT_EQ(refusal([&] { check_notes(*notes_plan("    |Another text\n"), out); }),
              "the written session, read back, holds notes [('Project notes', 'Session for the B side\\nMix at -14 LUFS')], "
              "not the 1 part(s) asked for");
    // Notes read back where none were asked for are refused too.
    EXPECT_EQ(refusal([&] { check_notes(*reader_testing::plan_of(""), out); }).rfind("the written session, read back, "
                                                                                      "holds notes [('Project notes', ",
                                                                                      0),
              0u);
}

TEST(NotesSteps, DroppedWhereTheSessionHoldsNoTrack) {
    const auto plan = notes_plan();
    Plan& p = *plan;
    Log log;
    // No track: the notes go, with their line and without the planner's note.
    EXPECT_EQ(notes(p, empty48(), log), empty48());
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(p.notes_wants.empty());
    EXPECT_TRUE(p.notes.empty());
    ASSERT_EQ(p.not_written.size(), 1u);
    EXPECT_EQ(p.not_written[0].second.rfind("its notes (1 part(s)) are NOT written: the session holds no track", 0), 0u);
    EXPECT_NO_THROW(check_notes(p, empty48()));
}

TEST(NotesSteps, NothingWithoutNotes) {
    const auto plan = reader_testing::plan_of("");
    Plan& p = *plan;
    Log log;
    EXPECT_EQ(notes(p, empty48(), log), empty48());
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(p.not_written.empty());
}

}  // namespace
