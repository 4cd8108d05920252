/*
 * Feeds refusals to a notice and checks the sentence and the run number it writes into the
 * device's tree. The tests set the clock by hand, so the three-second limit is met to the
 * millisecond without waiting. A refusal inside a run replaces the sentence and raises its count,
 * while the number changes only when a new run begins.
 */
#include "device_server/models/common/RefusalNotice.h"

#include "shared/model/tree/TreeIds.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    using Refusal = shared::RefusalListener::Refusal;

    // The second field is the value that was refused and the third the one the device keeps. The
    // fourth marks a command, which has no values to tell.
    const Refusal refVol { "RefVol", "-27 dB", "-20 dB" };
    const Refusal mute { "Mute", "1", "0" };
    const Refusal deleteProfile { "Delete Profile", {}, {}, true };

    struct Step
    {
        // Counted from the start of the case, not from the step before.
        double at;              // ms
        Refusal refusal;
        const char* shown;
        int number;
    };

    struct Case
    {
        const char* what;
        std::vector<Step> steps;
    };
}

TEST (RefusalNotice, TellsTheLatestRefusalOfARunInWordsAndNumbersTheRunsThreeSecondsApart)
{
    // The gap is measured from the latest refusal, not from the first of the run: 0, 2999, 5000
    // and 7000 are one run of seven seconds, as no gap reaches 3000. A gap of exactly 3000 starts
    // a new run.
    const std::vector<Case> cases {
        { "one change", {
            { 0, refVol, "The TAVRA refused the change of RefVol to -27 dB; it stays at -20 dB.", 1 } } },
        { "one command", {
            { 0, deleteProfile, "The TAVRA refused Delete Profile.", 1 } } },
        { "a run of several says how many, and the last", {
            { 0,    refVol, "The TAVRA refused the change of RefVol to -27 dB; it stays at -20 dB.", 1 },
            { 2999, mute,   "The TAVRA refused 2 changes; the last, Mute, stays at 0.", 1 },
            { 5000, refVol, "The TAVRA refused 3 changes; the last, RefVol, stays at -20 dB.", 1 },
            { 7000, deleteProfile, "The TAVRA refused 4 changes; the last was Delete Profile.", 1 } } },
        { "three seconds apart start a new run", {
            { 0,    refVol, "The TAVRA refused the change of RefVol to -27 dB; it stays at -20 dB.", 1 },
            { 3000, mute,   "The TAVRA refused the change of Mute to 1; it stays at 0.", 2 },
            { 3100, mute,   "The TAVRA refused 2 changes; the last, Mute, stays at 0.", 2 },
            { 9000, deleteProfile, "The TAVRA refused Delete Profile.", 3 } } },
    };

    for (const auto& c : cases)
    {
        double now = 100000.0;
        juce::ValueTree device ("Device", { { "name", "TAVRA" }, { "uid", "USB\\SIM\\1" }, { "pid", 14 } });
        // A new notice for each case, so the numbers start at 1 again.
        RefusalNotice notice;
        notice.setClock ([&] { return now; });
        notice.publishOn (device);

        EXPECT_FALSE (device.hasProperty (shared::treeIds::refusal)) << c.what << ": nothing before the first refusal";
        EXPECT_FALSE (device.hasProperty (shared::treeIds::refusalNumber)) << c.what;

        for (const auto& step : c.steps)
        {
            now = 100000.0 + step.at;
            notice.changeRefused (step.refusal);
            // Read by the literal names, so another spelling in treeIds would fail here.
            EXPECT_EQ (device["refusal"].toString(), step.shown) << c.what << " at " << step.at;
            EXPECT_EQ (device["refusalNumber"], juce::var (step.number)) << c.what << " at " << step.at;
        }
    }
}

TEST (RefusalNotice, ChangesOnlyTheRefusalWhileARunLasts)
{
    struct Counter : juce::ValueTree::Listener
    {
        // A ValueTree tells its listeners nothing when a property is set to the value it has, so
        // this records real changes only.
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property) override { changed.add (property.toString()); }
        juce::StringArray changed;
    };

    double now = 0;
    juce::ValueTree device ("Device", { { "name", "TAVRA" } });
    RefusalNotice notice;
    notice.setClock ([&] { return now; });
    notice.publishOn (device);
    Counter counter;
    device.addListener (&counter);

    notice.changeRefused (refVol);
    now = 1000;
    notice.changeRefused (mute);

    // The first refusal writes the sentence before the number. The second, 1000 ms later, belongs
    // to the same run and changes the sentence alone.
    EXPECT_EQ (counter.changed.joinIntoString (","), "refusal,refusalNumber,refusal");
}
