// What the render cache saves when knobs and faders repaint, and what a panel of them costs.
//
// 1. One knob and one fader painted with their static parts from the render cache, against the same paint
//    with the cache emptied first (everything drawn afresh). Goal: cached at most a tenth of afresh.
// 2. A panel of 40 knobs and 20 faders (plain framework sliders with the component properties a panel sets,
//    not buffered to images: every repaint draws them through the look-and-feel) repainted into an image at
//    1x and at 2x (render scale 2 and a 2x transform), with the uncached cost beside it. Goal: under 4 ms
//    of the painting thread's processor time per repaint (median) at each scale; the clock's time is
//    printed beside it (on a shared machine it also counts the time the thread waited for a processor).
//    Shown beside it, not judged: the same sliders buffered to images, as the control program's
//    ParameterSlider has them.
//
// Usage: control_widgets_bench [repaints, default 200] [--quick]. Exits with 1 when a goal is missed.
// --quick: 10 repaints and 5 x 10 single paints, no figure judged.

#include "bench/BenchSupport.h"
#include "shared/gui/ComponentProperties.h"
#include "shared/gui/TeskDarkLookAndFeel.h"
#include "shared/gui/TeskLookAndFeelRenderCache.h"
#include "shared/gui/drawing/SliderDrawing.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <memory>
#include <vector>

using namespace shared::ui;
using namespace tavra::bench;

namespace
{
    constexpr double cachedShareGoal = 0.1;
    constexpr double panelRepaintGoalMs = 4.0;

    std::unique_ptr<juce::Slider> makeKnob (int index)
    {
        const auto style = static_cast<KnobStyle> (index % 3);
        const auto mode = static_cast<KnobArcMode> ((index / 3) % 3);
        auto knob = std::make_unique<juce::Slider> (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
        setStyle (*knob, style);
        setArcMode (*knob, mode);
        knob->setRange (mode == KnobArcMode::narrowing ? 0.1 : -24.0, mode == KnobArcMode::narrowing ? 10.0 : 24.0, 0.1);
        knob->setValue (mode == KnobArcMode::narrowing ? 0.7 + 0.2 * index : -12.0 + (double) index, juce::dontSendNotification);
        knob->getProperties().set (ComponentProperties::minLabel, mode == KnobArcMode::fromTop ? "L" : "-24");
        knob->getProperties().set (ComponentProperties::maxLabel, mode == KnobArcMode::fromTop ? "R" : "24");
        knob->getProperties().set (ComponentProperties::unitsLabel, "dB");
        knob->sendLookAndFeelChange(); // the value box takes the style's colours and font
        return knob;
    }

    std::unique_ptr<juce::Slider> makeFader (int index)
    {
        auto fader = std::make_unique<juce::Slider> (juce::Slider::LinearBarVertical, juce::Slider::NoTextBox);
        fader->setRange (-127.0, 6.0, 0.1);
        fader->setValue (-40.0 + 2.0 * index, juce::dontSendNotification);
        return fader;
    }

    /** 40 knobs in 5 rows of 8 above 20 faders, on the window background. */
    struct Panel : public juce::Component
    {
        static constexpr int knobSize = 90, faderWidth = 50, faderHeight = 300;

        Panel()
        {
            for (int i = 0; i < 40; ++i)
            {
                auto& knob = *sliders.emplace_back (makeKnob (i));
                addAndMakeVisible (knob);
                knob.setBounds ((i % 8) * knobSize, (i / 8) * knobSize, knobSize, knobSize);
            }

            for (int i = 0; i < 20; ++i)
            {
                auto& fader = *sliders.emplace_back (makeFader (i));
                addAndMakeVisible (fader);
                fader.setBounds (i * faderWidth, 5 * knobSize, faderWidth, faderHeight);
            }

            setSize (20 * faderWidth, 5 * knobSize + faderHeight);
        }

        void paint (juce::Graphics& g) override
        {
            g.fillAll (findColour (juce::ResizableWindow::backgroundColourId));
        }

        std::vector<std::unique_ptr<juce::Slider>> sliders;
    };

    void printRow (const char* label, Spread cached, Spread afresh, const char* unit)
    {
        std::printf ("  %-30s cached p50 %8s p99 %8s %s | afresh p50 %8s p99 %8s %s | cached/afresh %5s\n",
                     label, formatFigure (cached.p50).c_str(), formatFigure (cached.p99).c_str(), unit, formatFigure (afresh.p50).c_str(),
                     formatFigure (afresh.p99).c_str(), unit, formatFigure (afresh.p50 > 0.0 ? cached.p50 / afresh.p50 : 0.0).c_str());
    }

    void printSpreadRow (const char* label, Spread times)
    {
        std::printf ("  %-30s        p50 %8s p99 %8s ms\n", label, formatFigure (times.p50).c_str(), formatFigure (times.p99).c_str());
    }

    /** Batches of single paints, and paints a batch. */
    struct PaintCounts
    {
        int batches, paints;
    };

    /** One slider painted alone, µs per paint, its static parts from the cache and drawn afresh. */
    void compareSlider (const char* label, juce::Slider& slider, TeskLookAndFeel& lf, PaintCounts counts, Goals& goals)
    {
        juce::Image image (juce::Image::ARGB, slider.getWidth(), slider.getHeight(), true);
        juce::Graphics g (image);
        auto& cache = lf.getRenderCache();

        const auto paintCached = [&] { slider.paintEntireComponent (g, false); };
        const auto paintAfresh = [&] { cache.clear(); slider.paintEntireComponent (g, false); };

        paintCached();
        const auto cached = timePerCall (counts.batches, counts.paints, 1000.0, paintCached);
        const auto afresh = timePerCall (counts.batches, counts.paints, 1000.0, paintAfresh);
        printRow (label, cached, afresh, "us");

        // The static part alone: what the cache keeps against rendering it.
        const auto layout = SliderDrawing::rotaryLayout (0, 0, slider.getWidth(), slider.getHeight());
        const auto isKnob = slider.isRotary();
        const auto drawStatic = [&]
        {
            if (isKnob)
                cache.drawRotaryBackground (g, layout, slider.getRotaryParameters().startAngleRadians,
                                            slider.getRotaryParameters().endAngleRadians, slider, getStyle (slider), false);
            else
                cache.drawLinearScale (g, slider.getLocalBounds().toFloat(), slider);
        };

        drawStatic();
        const auto staticCached = timePerCall (counts.batches, counts.paints, 1000.0, drawStatic);
        const auto staticAfresh = timePerCall (counts.batches, counts.paints, 1000.0, [&] { cache.clear(); drawStatic(); });
        printRow ("  its static part alone", staticCached, staticAfresh, "us");

        const auto name = juce::String (label) + ": cached paint / afresh paint";
        goals.atMost (name.toRawUTF8(), cached.p50 / afresh.p50, cachedShareGoal, "");
    }

    /** The panel repainted into an image at the scale, ms per repaint, cached and uncached. */
    void measurePanel (Panel& panel, TeskLookAndFeel& lf, float scale, int repaints, Goals& goals)
    {
        lf.setRenderScale (scale);

        // An opaque window's backing image, as the windows repaint into.
        juce::Image image (juce::Image::RGB, juce::roundToInt ((float) panel.getWidth() * scale),
                           juce::roundToInt ((float) panel.getHeight() * scale), true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));

        const auto repaint = [&] { panel.paintEntireComponent (g, false); };
        repaint();
        const auto cached = spreadOf (timeEachRun (repaints, repaint));
        const auto onProcessor = spreadOf (processorTimeOfEachRun (repaints, repaint));
        const auto afresh = spreadOf (timeEachRun (repaints, [&] { lf.getRenderCache().clear(); repaint(); }));

        const auto label = juce::String ("panel at ") + juce::String (scale, 0) + "x ("
                         + juce::String (image.getWidth()) + " x " + juce::String (image.getHeight()) + ")";
        printRow (label.toRawUTF8(), cached, afresh, "ms");
        printSpreadRow ("  cached, the thread's processor time", onProcessor);

        // The control program's sliders buffer themselves to images: a full repaint then blends each one's
        // whole image instead. Shown beside the goal, not judged.
        for (auto& slider : panel.sliders)
            slider->setBufferedToImage (true);

        repaint();
        const auto buffered = spreadOf (timeEachRun (repaints, repaint));

        for (auto& slider : panel.sliders)
            slider->setBufferedToImage (false);

        printSpreadRow ("  sliders buffered to images", buffered);

        // What the window's background alone costs at this size.
        for (auto& slider : panel.sliders)
            slider->setVisible (false);

        const auto background = spreadOf (timeEachRun (repaints, repaint));

        for (auto& slider : panel.sliders)
            slider->setVisible (true);

        printSpreadRow ("  the background alone", background);

        const auto contents = lf.getRenderCache().getContents();
        goals.expect (contents.rotaryImages == 6 && contents.scaleImages == 1,
                      "one image per knob style and caption set, and one fader scale, serve the panel");

        // The repaint's own cost: on a shared machine the clock also counts the time the thread waited for
        // a processor while other programs ran.
        const auto name = label + ": repaint, median processor time";
        goals.atMost (name.toRawUTF8(), onProcessor.p50, panelRepaintGoalMs, "ms");
    }
}

int main (int argc, char** argv)
{
    const Arguments arguments (argc, argv, { "repaints" });
    const int repaints = arguments.count (1, 200, 10, 10, 10000);
    const PaintCounts counts { arguments.pick (50, 5), arguments.pick (100, 10) };
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    ScopedQuietLog quiet;
    Goals goals (arguments);

    TeskDarkLookAndFeel lf;
    juce::LookAndFeel::setDefaultLookAndFeel (&lf);

    {
        std::printf ("One slider painted (us per paint), 1x\n");
        for (auto style : { KnobStyle::plain, KnobStyle::whiteTicks, KnobStyle::gradientArc })
        {
            auto knob = makeKnob ((int) style);
            knob->setSize (100, 100);
            const auto label = juce::String ("knob 100 x 100, style ") + juce::String ((int) style);
            compareSlider (label.toRawUTF8(), *knob, lf, counts, goals);
        }

        auto fader = makeFader (10);
        fader->setSize (60, 300);
        compareSlider ("fader 60 x 300", *fader, lf, counts, goals);

        std::printf ("\nA panel of 40 knobs and 20 faders repainted (ms per repaint, %d repaints)\n", repaints);
        Panel panel;

        for (auto scale : { 1.0f, 2.0f })
            measurePanel (panel, lf, scale, repaints, goals);
    }

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    return goals.exitCode();
}
