/*
 * Checks the wording and the single button of the alert shown for an outdated server, including
 * its text when no version is given.
 */
#include "control_app/shell/TeskClientApplication.h"

#include <gtest/gtest.h>

TEST (TeskClientApplication, TheOutdatedServerAlertNamesBothVersionsAndSaysOkayAsTheProgramsOtherAlertsDo)
{
    const auto alert = TeskClientApplication::makeOutdatedServerAlert ("1.2.0");

    EXPECT_EQ (alert.title, "Device Server Outdated");
    EXPECT_TRUE (alert.message.contains ("(version 1.2.0)")) << alert.message;
    EXPECT_TRUE (alert.message.contains ("(version " + juce::String (TeskClientApplication::applicationVersion) + ")")) << alert.message;
    // Fatal, because front() on an empty list is undefined.
    ASSERT_EQ (alert.buttons.size(), 1u);
    EXPECT_EQ (alert.buttons.front().text, "OKAY");

    EXPECT_TRUE (TeskClientApplication::makeOutdatedServerAlert ({}).message.contains ("(version unknown)"));
}
