#pragma once

#include "tests/support/MessageLoop.h"
#include "tests/support/control_app/ButtonClicks.h"
#include "tests/support/control_app/FixtureDeviceTree.h"
#include "shared/model/tree/TreeIds.h"
#include "shared/model/tree/TreeQuery.h"

#include <juce_gui_basics/juce_gui_basics.h>

// What the widget tests of this folder share: clicks with modifier keys, pixels of drawn artwork, and
// the fixture device's parameters they bind to.
namespace tavra::test::widgets
{
    using tavra::test::clickWith;

    /** The colour at a point of the drawable drawn into a width x height image of transparent black. */
    inline juce::Colour pixelOf (const juce::Drawable& drawable, int x, int y, int width = 20, int height = 10)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        {
            juce::Graphics g (image);
            drawable.drawWithin (g, { 0.0f, 0.0f, (float) width, (float) height }, juce::RectanglePlacement::stretchToFit, 1.0f);
        }
        return image.getPixelAt (x, y);
    }

    /** The colour at a point of the component painted alone into an image of transparent black. */
    inline juce::Colour pixelOf (juce::Component& component, int x, int y)
    {
        return component.createComponentSnapshot (component.getLocalBounds(), false).getPixelAt (x, y);
    }

    /** Two 10 x 10 squares side by side: the left one in first, the right one in second. */
    inline juce::String twoColourSvg (juce::Colour first, juce::Colour second)
    {
        return "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 20 10\" width=\"20\" height=\"10\">"
               "<rect x=\"0\" y=\"0\" width=\"10\" height=\"10\" fill=\"#" + first.toDisplayString (false) + "\"/>"
               "<rect x=\"10\" y=\"0\" width=\"10\" height=\"10\" fill=\"#" + second.toDisplayString (false) + "\"/>"
               "</svg>";
    }

    /** A square in one colour. */
    inline juce::String squareSvg (juce::Colour colour)
    {
        return "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\" width=\"10\" height=\"10\">"
               "<rect x=\"0\" y=\"0\" width=\"10\" height=\"10\" fill=\"#" + colour.toDisplayString (false) + "\"/></svg>";
    }

    /** Components compared by colour tolerate the rounding of alpha blending. */
    inline bool closeTo (juce::Colour actual, juce::Colour expected, int tolerance = 2)
    {
        return std::abs (actual.getAlpha() - expected.getAlpha()) <= tolerance
            && std::abs (actual.getRed() - expected.getRed()) <= tolerance
            && std::abs (actual.getGreen() - expected.getGreen()) <= tolerance
            && std::abs (actual.getBlue() - expected.getBlue()) <= tolerance;
    }

    /** The fixture's output channel of that name ("MASTER", "L", ...) below "Outputs". */
    inline juce::ValueTree outputChannel (const FixtureDevice& fixture, const juce::String& name)
    {
        juce::ValueTree channel;
        shared::tree::findDescendantWithProperty (fixture.state.getChildWithName (shared::treeIds::Outputs),
                                                  shared::treeIds::Channel, shared::treeIds::name, name, channel);
        return channel;
    }

    /** The "name" parameter of the fixture's profile slot. */
    inline juce::ValueTree profileName (const FixtureDevice& fixture, int slot)
    {
        const auto profiles = fixture.state.getChildWithName (shared::treeIds::Profiles);
        return shared::tree::findChildParameter (profiles.getChildWithProperty (shared::treeIds::index, slot), "name");
    }
}

namespace tavra::test::widgets
{
    /** What can leave the tree under a bound widget: the parameter, its parent node, or the whole device. */
    struct Departure
    {
        const char* what;
        std::function<void (const FixtureDevice&, juce::ValueTree& parameter)> leave;
    };

    inline const std::vector<Departure>& departures()
    {
        static const std::vector<Departure> all {
            { "the parameter", [] (const FixtureDevice&, juce::ValueTree& p) { p.getParent().removeChild (p, nullptr); } },
            { "its parent",    [] (const FixtureDevice&, juce::ValueTree& p)
                               {
                                   auto parent = p.getParent();
                                   parent.getParent().removeChild (parent, nullptr);
                               } },
            { "the Device",    [] (const FixtureDevice& f, juce::ValueTree&)
                               {
                                   auto device = f.device;
                                   device.getParent().removeChild (device, nullptr);
                               } },
        };
        return all;
    }
}
