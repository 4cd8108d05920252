// What a change of a band, a crossover, a coefficient text or the coefficient mode writes into the
// simulated TAVRA's DSP memory, checked against an independent double-precision design.

#include "shared/model/json/BoundedJsonReader.h"
#include "tests/device_server/models/tavra/RoomCorrectionFixture.h"
#include "tests/support/models/FilterReference.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace tavra::test;

namespace
{
    // The device's words are Q2.30 of a single-precision design: a coefficient is within this of the
    // double-precision textbook value.
    constexpr double coefficientTolerance = 2.0e-5;

    struct RoomCorrectionRecords : public RoomCorrectionFixture
    {
        void SetUp() override
        {
            RoomCorrectionFixture::SetUp();

            if (! IsSkipped() && ! HasFatalFailure())
                build();
        }

        /** The five coefficients of a set as written (w3 and w4 hold −a1 and −a2). */
        static shared::BiquadCoefficients decode (const std::vector<uint8_t>& set)
        {
            constexpr double scale = 1073741824.0;
            return { wordAt (set, 0) / scale, wordAt (set, 1) / scale, wordAt (set, 2) / scale,
                     -wordAt (set, 3) / scale, -wordAt (set, 4) / scale };
        }

        static void expectNear (const shared::BiquadCoefficients& actual, const shared::BiquadCoefficients& expected, const juce::String& where)
        {
            EXPECT_NEAR (actual.b0, expected.b0, coefficientTolerance) << where;
            EXPECT_NEAR (actual.b1, expected.b1, coefficientTolerance) << where;
            EXPECT_NEAR (actual.b2, expected.b2, coefficientTolerance) << where;
            EXPECT_NEAR (actual.a1, expected.a1, coefficientTolerance) << where;
            EXPECT_NEAR (actual.a2, expected.a2, coefficientTolerance) << where;
        }
    };
}

TEST_F (RoomCorrectionRecords, ABandChangeWritesItsRecordThenItsFourCoefficientSetsMatchingTheTextbookDesign)
{
    struct Case
    {
        int channel, band, type, frequency;
        double gain, q;
        const char* record;
        bool secondSection;   // band 18 as a first-order high shelf: each set also goes to band 19
    };

    const Case cases[] = {
        { 1, 3, 8, 1000, 6.0, 2.0, "0800e80300060002", false },
        { 16, 12, 1, 250, 0.0, 0.7, "0100fa000000b300", false },
        { 3, 0, 3, 80, 0.0, 1.2, "03005000000033 01", false },
        { 5, 7, 7, 9000, -4.5, 0.9, "0700282380fbe600", false },
        { 6, 17, 4, 120, 3.0, 0.707, "040078000003b500", false },
        { 7, 5, 6, 4000, 5.0, 0.707, "0600a00f0005b500", false },   // half gain, no second section
        { 2, 18, 6, 10000, 6.0, 0.707, "060010270006b500", true },
        { 8, 9, 13, 700, 0.0, 3.0, "0d00bc0200000003", false },
    };

    for (const auto& c : cases)
    {
        const auto where = "channel " + juce::String (c.channel) + " band " + juce::String (c.band) + " type " + juce::String (c.type);

        // Set the band up, then watch the last change alone.
        writeBand (c.channel, c.band, "T", c.type);
        writeBand (c.channel, c.band, "F", c.frequency);
        writeBand (c.channel, c.band, "Q", c.q);
        writeBand (c.channel, c.band, "G", c.gain + 1.0);
        clearRequests();
        writeBand (c.channel, c.band, "G", c.gain);

        const auto sent = loggedWrites();
        const size_t setsPerRate = c.secondSection ? 2 : 1;
        ASSERT_EQ (sent.size(), 1 + 4 * setsPerRate) << where;

        EXPECT_EQ (sent[0].kind, "MEM");
        EXPECT_EQ (sent[0].address(), c.channel << 8 | c.band) << where;
        EXPECT_EQ (hex (sent[0].data), juce::String (c.record).removeCharacters (" ")) << where;

        // A first-order high shelf is designed at half its gain; the record keeps the full gain.
        const auto designGain = c.type == 6 ? c.gain / 2 : c.gain;

        for (int r = 0; r < 4; ++r)
        {
            const auto rateWhere = where + " rate " + juce::String (r);
            const auto& set = sent[1 + (size_t) r * setsPerRate];
            ASSERT_EQ (set.data.size(), 20u) << rateWhere;
            EXPECT_EQ (set.address(), 0x8000 | c.channel << 8 | r << 5 | c.band) << rateWhere;

            const auto expected = referenceBiquad (c.type, TeskRoomCorrectionModel::sampleRates[(size_t) r], c.frequency, designGain, c.q);
            ASSERT_TRUE (expected.has_value());
            expectNear (decode (set.data), *expected, rateWhere);

            // What the device holds is what was sent.
            EXPECT_EQ (memory (set.address(), 20), set.data) << rateWhere;

            if (c.secondSection)
            {
                const auto& second = sent[2 + (size_t) r * 2];
                EXPECT_EQ (second.address(), 0x8000 | c.channel << 8 | r << 5 | 19) << rateWhere;
                EXPECT_EQ (second.data, set.data) << rateWhere;
            }
        }

        // The texts hold the same sets, a1 and a2 with the transfer function's sign.
        juce::String error;
        const auto text = shared::parseBoundedJson (bandValue (c.channel, c.band, "coef96").toString(), error);
        ASSERT_EQ (text.size(), 5) << where;
        expectNear ({ text[0], text[1], text[2], text[3], text[4] }, decode (sent.back().data), where + " text");
    }
}

TEST_F (RoomCorrectionRecords, AFirstOrderShelfTakesItsOwnQAndMarksQNotEditable)
{
    writeBand (1, 17, "T", 4);
    clearRequests();
    writeBand (1, 17, "Q", 3.0);

    // One record with q = rnd (0.707 × 256), no second write for the Q the model put back.
    const auto sent = loggedWrites();
    ASSERT_EQ (sent.size(), 5u);
    EXPECT_EQ (sent[0].data[6] | sent[0].data[7] << 8, 181);
    EXPECT_NEAR ((double) bandValue (1, 17, "Q"), 0.71, 1e-6);   // on the band Q model's 0.01 grid
    EXPECT_FALSE ((bool) parameter (bandNode (1, 17), "Q")[shared::treeIds::editable]);

    writeBand (1, 17, "T", 8);
    EXPECT_TRUE ((bool) parameter (bandNode (1, 17), "Q")[shared::treeIds::editable]);
}

TEST_F (RoomCorrectionRecords, Band19KeepsItsSetsWhenBand18StopsBeingAFirstOrderHighShelf)
{
    const auto band19Before = memory (0x8000 | 2 << 8 | 3 << 5 | 19, 20);
    writeBand (2, 18, "G", 6.0);
    const auto band19AsShelf = memory (0x8000 | 2 << 8 | 3 << 5 | 19, 20);
    EXPECT_NE (band19AsShelf, band19Before);
    EXPECT_EQ (band19AsShelf, memory (0x8000 | 2 << 8 | 3 << 5 | 18, 20));

    clearRequests();
    writeBand (2, 18, "T", 7);

    for (const auto& w : loggedWrites())
        EXPECT_NE (w.address() & 0x801f, 0x8013) << "band 19 written at " << w.address();

    // Now designed at the full gain; band 19 keeps the half-gain section it held.
    const auto band18 = decode (memory (0x8000 | 2 << 8 | 3 << 5 | 18, 20));
    expectNear (band18, *referenceBiquad (7, 96000, 12800, 6.0, 0.71), "band 18");
    EXPECT_EQ (memory (0x8000 | 2 << 8 | 3 << 5 | 19, 20), band19AsShelf);
}

TEST_F (RoomCorrectionRecords, CrossoverRecordsAreALowPassOnTheSubAndAHighPassElsewhere)
{
    struct Case { int channel, on, frequency; const char* first; const char* second; };

    const Case cases[] = {
        { 4, 1, 80, "010050000000 8b00", "0100500000004e01" },
        { 5, 1, 80, "030050000000 8b00", "0300500000004e01" },
        { 5, 0, 80, "0b0050000000 8b00", "0b00500000004e01" },
    };

    for (const auto& c : cases)
    {
        writeChannel (c.channel, "X", c.frequency);
        clearRequests();
        writeChannel (c.channel, "XOn", c.on);

        const auto sent = loggedWrites();
        ASSERT_EQ (sent.size(), 2u) << "channel " << c.channel;
        EXPECT_EQ (sent[0].address(), c.channel << 8 | 20);
        EXPECT_EQ (hex (sent[0].data), juce::String (c.first).removeCharacters (" "));
        EXPECT_EQ (sent[1].address(), c.channel << 8 | 21);
        EXPECT_EQ (hex (sent[1].data), juce::String (c.second).removeCharacters (" "));
    }
}

TEST_F (RoomCorrectionRecords, ACoefficientTextIsSentAsItStandsInQ230WithTheFeedbackNegated)
{
    struct Case { const char* text; std::optional<std::array<int32_t, 5>> words; };

    const Case cases[] = {
        { "[1]", std::array<int32_t, 5> { 0x40000000, 0, 0, 0, 0 } },
        { "[2.5, 0, 0, 0, 0]", std::array<int32_t, 5> { 2147483647, 0, 0, 0, 0 } },
        { "[-3, 0, 0, 0, 0]", std::array<int32_t, 5> { -2147483647 - 1, 0, 0, 0, 0 } },
        { "[1, 0, 0, 0.5, -0.25]", std::array<int32_t, 5> { 0x40000000, 0, 0, -536870912, 268435456 } },
        { "[1, 0, 0, 0, 0, 7, 8]", std::array<int32_t, 5> { 0x40000000, 0, 0, 0, 0 } },
        { "[1e999, 0, 0, 0, 0]", std::nullopt },    // a number no double holds: not a coefficient text
        { "", std::nullopt },
        { "{\"b0\": 1}", std::nullopt },
        { "not json", std::nullopt },
    };

    for (const auto& c : cases)
    {
        // Start from another text, so that every case is a change.
        writeBand (9, 4, "coef48", "[0.5]");
        clearRequests();
        writeBand (9, 4, "coef48", c.text);

        const auto sent = loggedWrites();

        if (! c.words.has_value())
        {
            EXPECT_TRUE (sent.empty()) << c.text;
            continue;
        }

        ASSERT_EQ (sent.size(), 1u) << c.text;
        EXPECT_EQ (sent[0].address(), 0x8000 | 9 << 8 | 1 << 5 | 4);

        for (size_t i = 0; i < 5; ++i)
            EXPECT_EQ (wordAt (sent[0].data, i), (*c.words)[i]) << c.text << " word " << i;
    }
}

TEST_F (RoomCorrectionRecords, TheCoefficientModeResendsStoredTextsOrRewritesEveryBandFromItsParameters)
{
    writeBand (3, 2, "coef44_1", "[0.25, 0, 0, 0, 0]");
    clearRequests();
    writeChannel (3, "coefMd", 1);

    // The mode, then every stored text of the channel as it stands, band by band, four rates each:
    // the one written above and the pass-through sets read from the device at start.
    auto sent = loggedWrites();
    ASSERT_EQ (sent.size(), 1u + 80u);
    EXPECT_EQ (sent[0].kind, "CUR");
    EXPECT_EQ (sent[0].selector, 6);
    EXPECT_EQ (sent[0].channel, 3);
    EXPECT_EQ (wordAt (sent[0].data, 0), 1);

    for (int b = 0; b < 20; ++b)
        for (int r = 0; r < 4; ++r)
        {
            const auto& set = sent[1 + (size_t) (b * 4 + r)];
            EXPECT_EQ (set.address(), 0x8000 | 3 << 8 | r << 5 | b);
            EXPECT_EQ (wordAt (set.data, 0), b == 2 && r == 0 ? 0x10000000 : 0x40000000) << "band " << b << " rate " << r;
        }

    EXPECT_EQ (bandValue (3, 2, "coef44_1").toString(), "[0.25, 0, 0, 0, 0]");

    clearRequests();
    writeChannel (3, "coefMd", 0);

    // Records and sets of bands 0-18, band 18's sets also to band 19 (a first-order high shelf by default).
    sent = loggedWrites();
    int records = 0, sets = 0, band19Sets = 0;

    for (const auto& w : sent)
    {
        if (w.kind != "MEM")
            continue;

        if ((w.address() & 0x8000) == 0)
            ++records;
        else
            (w.address() & 0x1f) == 19 ? ++band19Sets : ++sets;
    }

    EXPECT_EQ (records, 19);
    EXPECT_EQ (sets, 76);
    EXPECT_EQ (band19Sets, 4);
    expectNear (decode (memory (0x8000 | 3 << 8 | 0 << 5 | 2, 20)), *referenceBiquad (8, 44100, 200, 0.0, 2.0), "band 2");
    EXPECT_NE (bandValue (3, 2, "coef44_1").toString(), "[0.25, 0, 0, 0, 0]");
}

TEST_F (RoomCorrectionRecords, NoClientValueProducesANonFiniteOrWrappedCoefficient)
{
    const std::vector<std::pair<const char*, juce::var>> writesToTry {
        { "Q", 0.0 }, { "Q", -1.0 }, { "F", 0 }, { "F", 30000 }, { "F", -5 }, { "G", 1000.0 }, { "G", -1000.0 },
        { "G", std::numeric_limits<double>::infinity() }, { "Q", std::numeric_limits<double>::quiet_NaN() }, { "F", "nan" },
    };

    for (const auto type : { 1, 3, 4, 5, 6, 7, 8, 12, 13 })
    {
        writeBand (10, 6, "T", type);

        for (const auto& [name, v] : writesToTry)
        {
            const auto where = juce::String ("type ") + juce::String (type) + " " + name + "=" + v.toString();
            clearRequests();
            writeBand (10, 6, name, v);

            for (const auto& w : loggedWrites())
                if ((w.address() & 0x8000) != 0)
                {
                    // Each set is its text's numbers in Q2.30, held to the word range, never wrapped.
                    const auto rate = (w.address() >> 5) & 3;
                    juce::String error;
                    const auto text = shared::parseBoundedJson (bandValue (10, 6, TeskRoomCorrectionModel::coefficientNames[(size_t) rate]).toString(), error);
                    ASSERT_EQ (text.size(), 5) << where;

                    for (int i = 0; i < 5; ++i)
                    {
                        const auto number = (double) text[i] * (i >= 3 ? -1.0 : 1.0);
                        ASSERT_TRUE (std::isfinite (number)) << where;
                        const auto expected = (int32_t) std::trunc (std::clamp (number * 1073741824.0, -2147483648.0, 2147483647.0));
                        EXPECT_EQ (wordAt (w.data, (size_t) i), expected) << where << " word " << i;
                    }

                    EXPECT_TRUE (isStableOrMarginal (decode (w.data))) << where;
                }
        }
    }

    // The band's values stayed within its models.
    EXPECT_GE ((double) bandValue (10, 6, "Q"), 0.5);
    EXPECT_LE ((int) bandValue (10, 6, "F"), 20000);
    EXPECT_GE ((int) bandValue (10, 6, "F"), 20);
    EXPECT_LE (std::abs ((double) bandValue (10, 6, "G")), 12.0);
}
