/*
 * Checks the pure trim rules. Time texts keep two decimals and truncate rather than round, so
 * 59.999 gives 59.99; minutes appear from 60 s and never roll into hours, so 3725.5 gives
 * 62:05.50. Selections use a timescale of 100, and a reversed range clamps to zero length at its
 * start. Saving asks whenever the selection differs at all from the full length. With an out point
 * of 5.0, play restarts at the in point from 4.96 on but not at 4.94.
 */
#include "player/TrimRules.h"

#include <gtest/gtest.h>

using namespace TrimRules;

TEST(TrimRules, TimeTexts) {
    const std::pair<double, const char*> cases[] = {
        {0, "0.00"},       {0.25, "0.25"},      {0.29, "0.29"},    {5.5, "5.50"},
        {59.999, "59.99"}, {75.456, "1:15.45"}, {600, "10:00.00"}, {3725.5, "62:05.50"}};
    for (auto [seconds, text] : cases)
        EXPECT_EQ(timeStringForTimeInterval(seconds), text) << seconds;
}

TEST(TrimRules, SelectionIsClampedNeverSwapped) {
    const MediaTimeRange r = selection(1.25, 3.5);
    EXPECT_EQ(r.start.value, 125);
    EXPECT_EQ(r.start.timescale, 100);
    EXPECT_EQ(r.duration.value, 225);
    EXPECT_EQ(selection(4, 2).duration.value, 0);
    EXPECT_EQ(selection(4, 2).start.value, 400);
}

TEST(TrimRules, SaveDecision) {
    const double full = 7.3333;
    EXPECT_EQ(saveDecision(false, 0, full, full), SaveDecision::OriginalChosen);
    // An out point only 0.0033 s short of the full length already counts as a change, so there is
    // no tolerance.
    EXPECT_EQ(saveDecision(false, 0, 7.33, full), SaveDecision::Ask);
    EXPECT_EQ(saveDecision(false, 1, full, full), SaveDecision::Ask);
    EXPECT_EQ(saveDecision(true, 0, full, full), SaveDecision::ExportTrim);
    EXPECT_EQ(saveDecision(true, 1, 2, full), SaveDecision::ExportTrim);
}

TEST(TrimRules, PlayRestartsAtTheInPointNearOrPastTheOutPoint) {
    const std::pair<double, bool> cases[] = {
        {4.0, false}, {4.94, false}, {4.96, true}, {5.0, true}, {6.0, true}};
    for (auto [position, restarts] : cases)
        EXPECT_EQ(playRestartsAtIn(position, 5.0), restarts) << position;
}
