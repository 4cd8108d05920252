// What a change of a band, a crossover or a coefficient text writes to the TAVRA Mini, checked against an
// independent double-precision design; and how coefficient sets read back become texts.

#include "tests/device_server/models/tavra_mini/MiniRoomCorrectionFixture.h"
#include "tests/support/models/FilterReference.h"

#include "shared/bytes/LittleEndian.h"

#include <cmath>

using namespace tavra::test;

namespace
{
    constexpr double fs = 96000.0;
    // Coefficients travel as signed 32-bit words with 30 fraction bits: 1.0 is 0x40000000, and the
    // range runs from -2 to just under 2.
    constexpr double scale = 1073741824.0; // 2^30
    constexpr double coefficientTolerance = 2.0e-5;
    // These are the values of the "model" parameter itself, so they can be passed straight to
    // clientSets.
    constexpr int biquad = 0, svf = 1;

    std::vector<double> words (const Bytes& set)
    {
        std::vector<double> result;

        // Takes whole little-endian words only; bytes left over at the end are ignored, and an
        // empty set gives an empty list.
        for (size_t i = 0; i + 4 <= set.size(); i += 4)
            result.push_back (tavra::littleEndian::get<std::int32_t> (set.data() + i) / scale);

        return result;
    }

    struct MiniRoomCorrectionRecords : public MiniRoomCorrectionFixture
    {
        void useFilterModel (int filterModel)
        {
            // Switching the model writes to the device as well, so the writes are cleared to leave
            // a test with only those of its own change.
            clientSets (param (model->getNode(), "model"), filterModel);
            clearWrites();
        }

        /** The set written last to (2, 29 + section, c - 1) has the response of the textbook design. */
        void expectDesign (int c, int section, int filterModel, int type, double frequency, double gain, double q, const juce::String& where)
        {
            // Each section has two parameters a fixed step apart: its record at 5 + section and
            // its coefficients at 29 + section. Section 20, for example, uses 25 and 49.
            const auto set = lastWrite (c, 29 + section);
            // A failed ASSERT leaves only this helper, not the test that called it, so the caller
            // goes on with its next case.
            ASSERT_TRUE (set.has_value()) << where;
            // Designed from the record: gain and Q in 1/256.
            const auto reference = referenceBiquad (type, fs, frequency, std::round (gain * 256.0) / 256.0, std::round (q * 256.0) / 256.0);
            ASSERT_TRUE (reference.has_value()) << where;

            if (filterModel == biquad)
            {
                ASSERT_EQ (set->size(), 20u) << where;
                const auto w = words (*set);
                EXPECT_NEAR (w[0], reference->b0, coefficientTolerance) << where;
                EXPECT_NEAR (w[1], reference->b1, coefficientTolerance) << where;
                EXPECT_NEAR (w[2], reference->b2, coefficientTolerance) << where;
                EXPECT_NEAR (-w[3], reference->a1, coefficientTolerance) << where << " (stored negated)";
                EXPECT_NEAR (-w[4], reference->a2, coefficientTolerance) << where << " (stored negated)";
            }
            else
            {
                // Six words instead of the biquad's five. They do not correspond one to one to the
                // reference's b and a values, so both filters are run on an impulse and their
                // first 256 output samples are compared.
                ASSERT_EQ (set->size(), 24u) << where;
                const auto w = words (*set);
                const auto actual = svfImpulseResponse ({ w[0], w[1], w[2], w[3], w[4], w[5] }, 256);
                const auto expected = impulseResponse (*reference, 256);

                for (size_t n = 0; n < expected.size(); ++n)
                    ASSERT_NEAR (actual[n], expected[n], 1.0e-3) << where << " sample " << n;
            }
        }
    };
}

TEST_F (MiniRoomCorrectionRecords, ABandChangeWritesItsRecordAndItsCoefficientsInEitherFilterModel)
{
    struct Case
    {
        int channel, band, type, frequency;
        double gain, q;
        const char* record;
        double designGain;   // the shelves of bands 16-19 run as two sections at half gain
    };

    // The first record reads type 08, 01, 0x0366 = 870 Hz, 0x0600 = 1536 / 256 = 6 dB and 0x0200 =
    // 2.0. Fractions are rounded to 1/256: a Q of 0.7 is 179.2, stored as 179 = 0xB3. Negative
    // gains are two's complement: -4.5 * 256 = -1152 = 0xFB80.
    const Case cases[] {
        { 1, 3,  8, 870,   6.0,  2.0, "0801660300060002", 6.0 },
        { 2, 0,  8, 60,   -4.5,  1.0, "08013c0080fb0001", -4.5 },
        { 3, 5,  1, 200,   0.0,  0.7, "0101c8000000b300", 0.0 },
        { 2, 16, 5, 100,   4.0,  1.0, "0501640000040001", 2.0 },
        { 1, 17, 7, 8000, -6.0,  1.0, "0701401f00fa0001", -3.0 },
        { 1, 12, 4, 300,   3.0,  1.0, "04012c0100030001", 3.0 },  // a shelf outside 16-19 keeps its gain
    };

    build();

    for (const int filterModel : { biquad, svf })
    {
        useFilterModel (filterModel);

        for (const auto& c : cases)
        {
            const auto where = juce::String ("model ") + juce::String (filterModel) + ", channel " + juce::String (c.channel)
                             + ", band " + juce::String (c.band);
            // In the second model's pass the bands already hold the values of their case. Going
            // through Bypass first makes every setting a change again.
            clientSetsBand (c.channel, c.band, 11, 1000, 0.0, 2.0); // from a known start in both models
            clearWrites();
            clientSetsBand (c.channel, c.band, c.type, c.frequency, c.gain, c.q);

            ASSERT_TRUE (lastWrite (c.channel, 5 + c.band).has_value()) << where;
            EXPECT_EQ (hex (*lastWrite (c.channel, 5 + c.band)), c.record) << where;
            // The record carries the gain the user set, while the coefficients follow designGain:
            // band 16 stores 4 dB and gets a 2 dB design.
            expectDesign (c.channel, c.band, filterModel, c.type, c.frequency, c.designGain, c.q, where);
        }
    }
}

TEST_F (MiniRoomCorrectionRecords, ShelvesRunTheirSecondSectionFromTheSameSet)
{
    build();
    useFilterModel (biquad);

    // A low shelf on band 16: the same set goes to band 18 through its text.
    clientSetsBand (2, 16, 5, 100, 4.0, 1.0);
    // Parameters 45 and 47 are the coefficient sets of bands 16 and 18 (29 + 16 and 29 + 18).
    EXPECT_EQ (lastWrite (2, 45), lastWrite (2, 47));
    EXPECT_EQ (bandValue (2, 16, "coef96"), bandValue (2, 18, "coef96"));

    // A Parametric band 17 in the biquad model: band 19 keeps its own set.
    const auto before = bandValue (1, 19, "coef96");
    // Must come before the change, because the check below takes the lack of any write to 48, band
    // 19's set, as proof that it was left alone.
    clearWrites();
    clientSetsBand (1, 17, 8, 5000, 2.0, 2.0);
    EXPECT_TRUE (lastWrite (1, 46).has_value());
    EXPECT_FALSE (lastWrite (1, 48).has_value());
    EXPECT_EQ (bandValue (1, 19, "coef96"), before);

    // In the state-variable model band 19 follows band 17 whatever its type, and nothing is halved.
    useFilterModel (svf);
    clientSetsBand (1, 17, 8, 5000, 3.0, 2.0);
    EXPECT_EQ (lastWrite (1, 46), lastWrite (1, 48));
    // The design is checked at the full 3 dB, unlike the shelves on this band.
    expectDesign (1, 17, svf, 8, 5000, 3.0, 2.0, "band 17");
}

TEST_F (MiniRoomCorrectionRecords, ACrossoverWritesFourSectionsEachWithItsCoefficients)
{
    build();
    useFilterModel (biquad);

    clientSets (param (channel (1), "X"), 120);
    // The frequency is set while the crossover is still off; whatever that wrote is dropped, so
    // the list below starts with the switch.
    clearWrites();
    clientSets (param (channel (1), "XOn"), 1);

    // Each record is followed at once by its coefficients, in the order of sections 20 to 23: two
    // high-passes (type 3), then two low-passes (type 1). 0x78 is 120 Hz, and the two Q values are
    // 0x008B = 139 and 0x014E = 334, in 1/256. An empty text marks a coefficient write, of which
    // only the address is checked here.
    const std::vector<std::pair<int, juce::String>> expectedOrder {
        { 25, "0301780000008b00" }, { 49, "" }, { 26, "0301780000004e01" }, { 50, "" },
        { 27, "0101780000008b00" }, { 51, "" }, { 28, "0101780000004e01" }, { 52, "" }
    };

    ASSERT_EQ (mini.writes.size(), expectedOrder.size());

    for (size_t i = 0; i < expectedOrder.size(); ++i)
    {
        EXPECT_EQ ((int) mini.writes[i].address[2], expectedOrder[i].first) << i;

        if (expectedOrder[i].second.isNotEmpty())
        {
            EXPECT_EQ (hex (mini.writes[i].bytes), expectedOrder[i].second) << i;
        }
    }

    // The Q is given as the record's own fraction, so the rounding in expectDesign leaves it as it
    // is; 0.54 would round to 138 and not 139.
    expectDesign (1, 20, biquad, 3, 120, 0.0, 139.0 / 256.0, "high-pass 1");
    expectDesign (1, 21, biquad, 3, 120, 0.0, 334.0 / 256.0, "high-pass 2");
    expectDesign (1, 22, biquad, 1, 120, 0.0, 139.0 / 256.0, "low-pass 1");
    expectDesign (1, 23, biquad, 1, 120, 0.0, 334.0 / 256.0, "low-pass 2");

    clearWrites();
    clientSets (param (channel (1), "XOn"), 0);
    // Off means different things for the two halves: the high-pass sections let the signal through
    // unchanged and the low-pass sections go silent. When the device is read, Mute in section 22
    // is likewise what shows the crossover as off.
    EXPECT_EQ (lastWrite (1, 25)->at (0), 11);
    EXPECT_EQ (lastWrite (1, 26)->at (0), 11);
    EXPECT_EQ (lastWrite (1, 27)->at (0), 14);
    EXPECT_EQ (lastWrite (1, 28)->at (0), 14);
    EXPECT_EQ (words (*lastWrite (1, 49)), std::vector<double> ({ 1, 0, 0, 0, 0 })) << "Bypass passes the signal";
    EXPECT_EQ (words (*lastWrite (1, 51)), std::vector<double> ({ 0, 0, 0, 0, 0 })) << "Mute is silent";
}

TEST_F (MiniRoomCorrectionRecords, ACoefficientTextIsSentByItsNumberOfElements)
{
    build();
    useFilterModel (biquad);

    // The numbers are all multiples of 1/8, which the 30 fraction bits hold exactly, so the words
    // can be compared for equality.
    clientSets (param (bandNode (1, 3), "coef96"), "[0.5, -0.25, 0.125, 0.75, -0.5, 0.25]");
    EXPECT_EQ (words (*lastWrite (1, 32)), std::vector<double> ({ 0.5, -0.25, 0.125, 0.75, -0.5, 0.25 }))
        << "six numbers are a state-variable set, whatever the model";
    EXPECT_TRUE (log.contains ("H2D1 3coefs: [0.5, -0.25, 0.125, 0.75, -0.5, 0.25]"));

    clientSets (param (bandNode (1, 3), "coef96"), "[1, 0.5, 0.25, -0.5, 0.125]");
    EXPECT_EQ (words (*lastWrite (1, 32)), std::vector<double> ({ 1, 0.5, 0.25, 0.5, -0.125 })) << "a1 and a2 go negated";

    clearWrites();

    // Only arrays of five or six numbers have a form to be sent in. [1, 2, 3] is valid JSON but
    // has neither length.
    for (const auto* text : { "", "not json", "{\"a\": 1}", "[1, 2, 3]" })
        clientSets (param (bandNode (1, 3), "coef96"), text);

    EXPECT_TRUE (mini.writes.empty());
}

TEST_F (MiniRoomCorrectionRecords, CoefficientSetsReadBackAsTextsOfTheirForm)
{
    build();

    Bytes set (24, 0);
    const double numbers[] { 0.5, -0.25, 0.125, 0.75, -0.5, 0.25 };

    for (size_t i = 0; i < 6; ++i)
        tavra::littleEndian::put (set.data() + 4 * i, (std::int32_t) (numbers[i] * scale));

    deviceReports (2, 29 + 4, 1, set);
    EXPECT_EQ (bandValue (2, 4, "coef96").toString(), "[0.5, -0.25, 0.125, 0.75, -0.5, 0.25]");

    // A biquad set holds -a1 and -a2; its text holds a1 and a2.
    useFilterModel (biquad);
    // The same 24 bytes are read under the other model: the first five words are used, the last
    // two of them change sign (0.75 to -0.75, -0.5 to 0.5), and the sixth is ignored.
    deviceReports (2, 29 + 4, 1, set);
    EXPECT_EQ (bandValue (2, 4, "coef96").toString(), "[0.5, -0.25, 0.125, -0.75, 0.5]");

    // Nothing whole arrives: the text stays.
    mini.shortReplies = 16;
    deviceReports (2, 29 + 4, 1, set);
    EXPECT_EQ (bandValue (2, 4, "coef96").toString(), "[0.5, -0.25, 0.125, -0.75, 0.5]");
    // The write of the model switch was cleared by useFilterModel, so anything found here would be
    // a report echoed to the device.
    EXPECT_TRUE (mini.writes.empty());
}
