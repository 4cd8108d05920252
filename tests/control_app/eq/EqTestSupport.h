#pragma once

#include "shared/model/tree/TreeIds.h"
#include "shared/model/tree/TreeQuery.h"
#include "tests/support/control_app/FixtureDeviceTree.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <complex>

// What the EQ tests share: the fixture's room-correction channels and bands, and a biquad's magnitude
// evaluated as the textbooks do, by the transfer function at a point of the unit circle.
namespace tavra::test::eq
{
    namespace ids = shared::treeIds;

    /** The "Channel" of State > RoomCorrection with that index (1 = LEFT). */
    inline juce::ValueTree channelOf (const FixtureDevice& fixture, int index = 1)
    {
        return fixture.state.getChildWithName (ids::RoomCorrection).getChildWithProperty (ids::index, index);
    }

    inline juce::ValueTree bandOf (const juce::ValueTree& channel, int index)
    {
        return channel.getChildWithProperty (ids::index, index);
    }

    /** Sets the band's (or channel's) parameter as the device would report it. */
    inline void setParameter (const juce::ValueTree& holder, const juce::String& name, const juce::var& value)
    {
        auto parameter = shared::tree::findChildParameter (holder, name);
        jassert (parameter.isValid());
        parameter.setProperty (ids::value, value, nullptr);
    }

    inline juce::var parameterValue (const juce::ValueTree& holder, const juce::String& name)
    {
        return shared::tree::findChildParameter (holder, name)[ids::value];
    }

    /** |H(e^jw)| in dB of (b0 + b1 z^-1 + b2 z^-2) / (a0 + a1 z^-1 + a2 z^-2) at f for the sample rate fs. */
    inline double magnitudeDbOf (double b0, double b1, double b2, double a0, double a1, double a2, double f, double fs)
    {
        const auto z1 = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * f / fs);
        const auto z2 = z1 * z1;
        return 20.0 * std::log10 (std::abs ((b0 + b1 * z1 + b2 * z2) / (a0 + a1 * z1 + a2 * z2)));
    }

    /** A mouse event on the component at `position` (its coordinates), `secondsAfterPress` after a press at `downAt`. */
    inline juce::MouseEvent mouseOn (juce::Component& component, juce::Point<float> position, juce::Point<float> downAt,
                                     double secondsAfterPress)
    {
        const auto pressed = juce::Time::getCurrentTime();
        const auto now = pressed + juce::RelativeTime::seconds (secondsAfterPress);
        return { juce::Desktop::getInstance().getMainMouseSource(), position, {}, 0.0f,
                 juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                 juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY,
                 &component, &component, now, downAt, pressed, 1, secondsAfterPress > 0.0 };
    }
}
