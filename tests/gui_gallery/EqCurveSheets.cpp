// The room-correction EQ curve bound to the fixture device's LEFT channel: edited (bands with gains, one
// selected), disabled (EQ controls unavailable: a blurred flat line) and in calibrated-coefficient mode.

#include "FixtureSheet.h"
#include "RegisteredSheet.h"

#include "control_app/eq/EqCurve.h"
#include "shared/gui/colours/GeneralColourIds.h"
#include "shared/model/filters/BiquadCalculator.h"
#include "shared/model/tree/TreeIds.h"
#include "tests/support/control_app/FixtureDeviceTree.h"

namespace tavra::test::gallery
{
    namespace
    {
        namespace ids = shared::treeIds;
        constexpr auto setValue = &FixtureSheet::setValue;

        // Filled by position in the tables below: { 1, 8, 180, -4.0, 3.0 } is index 1, type 8,
        // frequency 180, gain -4 and Q 3. The index is matched against the band's index property
        // and is not a place among the channel's children, so 17 and 18 can follow 4.
        struct BandSetting
        {
            int index, type, frequency;
            double gain, q;
        };

        void setBands (const juce::ValueTree& channel, std::initializer_list<BandSetting> settings)
        {
            for (const auto& s : settings)
            {
                const auto band = channel.getChildWithProperty (ids::index, s.index);
                setValue (band, "T", s.type);
                setValue (band, "F", s.frequency);
                setValue (band, "G", s.gain);
                setValue (band, "Q", s.q);
            }
        }

        /** The band's 44.1 kHz coefficients as a calibration would hand them to the device. */
        void setCalibratedCoefficients (const juce::ValueTree& channel, const BandSetting& s)
        {
            // The text is a JSON array on one line in the order b0, b1, b2, a1, a2. Only coef44_1
            // is written, so the band's T, F, G and Q stay as they were.
            const auto c = shared::calculateBiquadCoefficients (44100.0f, s.type, (float) s.frequency, (float) s.gain, (float) s.q);
            juce::Array<juce::var> list { c.b0, c.b1, c.b2, c.a1, c.a2 };
            setValue (channel.getChildWithProperty (ids::index, s.index), "coef44_1", juce::JSON::toString (list, true));
        }

        /** The curve as the EQ window shows it for an output of the FRONTS group (its accent colour). */
        class BoundCurve : public juce::Component
        {
        public:
            template <typename Prepare>
            explicit BoundCurve (Prepare prepare) : device (loadFixtureDevice())
            {
                setColour (shared::ui::accentColourId, juce::Colour (0xff572c7a));
                const auto channel = device.state.getChildWithName (ids::RoomCorrection).getChildWithProperty (ids::index, 1);
                addAndMakeVisible (curve);
                setSize (900, 280);
                // A ValueTree is a handle to shared data, so what prepare writes to channel lands
                // in device.state. It runs before setChannel, so the curve is bound to a channel
                // that already has its final values.
                prepare (channel);
                curve.setChannel (channel, device.service, nullptr);
            }

            void resized() override   { curve.setBounds (getLocalBounds()); }

            // Public, so that CurveStates can disable the curve itself.
            EqCurve curve { true };

        private:
            const FixtureDevice device;
        };

        // Bands not listed keep the fixture's values.
        void editedBands (const juce::ValueTree& channel)
        {
            setBands (channel, { { 0, 8, 60, 5.0, 1.2 }, { 1, 8, 180, -4.0, 3.0 }, { 2, 8, 900, 2.5, 1.0 },
                                 { 3, 8, 3200, -6.0, 4.0 }, { 4, 8, 7000, 3.0, 2.0 }, { 17, 4, 40, 3.0, 0.71 },
                                 { 18, 6, 12800, -2.0, 0.71 } });
        }

        void calibratedBands (const juce::ValueTree& channel)
        {
            // The bands keep these settings beside coefficients made from others: band 0 has
            // frequency 60 and gain 5, but its coefficients come from 45 and -6. A curve drawn
            // from the wrong source therefore looks different. Bands 17 and 18 get no coefficients
            // here.
            editedBands (channel);
            setValue (channel, "coefMd", 1);

            for (const auto& s : { BandSetting { 0, 8, 45, -6.0, 2.0 }, BandSetting { 1, 8, 120, 4.0, 4.0 },
                                   BandSetting { 2, 8, 500, -3.0, 1.5 }, BandSetting { 3, 8, 2500, 2.0, 2.0 },
                                   BandSetting { 4, 7, 9000, -4.0, 0.71 } })
                setCalibratedCoefficients (channel, s);
        }

        /** From the top: edited, disabled (the EQ controls unavailable) and calibrated. One picture, so the
            states that show no handle sit beside the handles' texts. */
        class CurveStates : public juce::Component
        {
        public:
            CurveStates()
            {
                for (auto* curve : { &edited, &disabled, &calibrated })
                    addAndMakeVisible (curve);

                // 3 * 280 + 2 * 10 = 860 high. The size change calls resized, which places the
                // three curves.
                setSize (900, 3 * 280 + 2 * gap);
                disabled.curve.setEnabled (false);
            }

            void paint (juce::Graphics& g) override
            {
                g.fillAll (findColour (juce::ResizableWindow::backgroundColourId));
            }

            void resized() override
            {
                // The curves' tops come out at 0, 290 and 580. The third ends at 860, so the last
                // removal of a gap finds no height left and takes nothing.
                auto area = getLocalBounds();

                for (auto* curve : { &edited, &disabled, &calibrated })
                {
                    curve->setBounds (area.removeFromTop (280));
                    area.removeFromTop (gap);
                }
            }

        private:
            static constexpr int gap = 10;
            // Each one loads a fixture device of its own and runs its own prepare function on it.
            BoundCurve edited { editedBands }, disabled { editedBands }, calibrated { calibratedBands };
        };

        // The lambda builds a new CurveStates at each call; this object is given just the name and
        // the lambda.
        const RegisteredSheet curveStates ("eq-curve", [] { return std::make_unique<CurveStates>(); });
    }
}
