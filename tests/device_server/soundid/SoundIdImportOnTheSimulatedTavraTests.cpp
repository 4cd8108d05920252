// A SoundID import against the TAVRA's profile manager on the simulated TAVRA, while another client
// selects a profile: the import keeps its slot, and the other client's selection follows it.

#include "device_server/models/common/RangeValueModelDescription.h"
#include "shared/model/values/ParameterModel.h"
#include "shared/model/values/ValueTypeNames.h"
#include "device_server/models/tavra/TeskProfileManager.h"
#include "device_server/soundid/SoundIdProfileImportHandler.h"
#include "device_server/soundid/SoundIdProfileReader.h"
#include "tests/support/LocalCommand.h"
#include "tests/support/models/TavraModelFixture.h"
#include "tests/support/soundid/SoundIdDocuments.h"

#include <gtest/gtest.h>

namespace
{
    using namespace tavra::test;

    constexpr int settingUnit = 15, settingSelector = 12;   // a setting each profile stores

    struct SoundIdImportOnTheSimulatedTavra : public TavraModelFixture
    {
        void SetUp() override
        {
            TavraModelFixture::SetUp();

            if (IsSkipped() || HasFatalFailure())
                return;

            deviceRecord.tree.setProperty (shared::treeIds::key, 1, nullptr);
            deviceRecord.tree.appendChild (state, nullptr);
            model = std::make_unique<TeskProfileManager> (unitWithCode (6), unitWithCode (4), deviceRecord, state, service, &commands,
                                                          synchroniser.get());
            pollUntilIdle();

            // Output 1's trim stands on the device for what an import writes: a setting each profile stores.
            juce::ValueTree outputs ("Outputs");
            juce::ValueTree output ("Output", { { "index", 1 }, { "outputId", 1 } });
            outputs.appendChild (output, nullptr);
            state.appendChild (outputs, nullptr);
            const auto trimModel = service.addValueModel (RangeValueModelDescription { .valType = shared::valueTypeNames::floatType,
                                                                                         .min = -12.0, .max = 12.0, .defaultValue = 0.0,
                                                                                         .interval = 1.0 }.toTree());
            trim = std::make_unique<shared::ParameterModel<float>> (output, trimModel, "Trim");
            trim->onValueChanged = [this] (float v) { audio->findUnit (settingUnit)->setCur32 (settingSelector, 0, (int32_t) v); };
            deviceRecord.tree.appendChild (service.getValueModelsTree(), nullptr);

            const std::vector<double> flat { 1, 0, 0, 1, 0, 0 };
            std::shared_ptr<const Sonarworks::Profile> profile = parseSoundIdProfile (
                soundIdDocument ("Room", { SoundIdChannel { "L", importedTrim, 2.0, { flat }, {} } }));
            handler = std::make_unique<SoundIdProfileImportHandler> (state, commands, profile);
            handler->onFinished = [this] (bool saved, const juce::String& why) { outcomes.add (saved ? "saved" : "failed: " + why); };
        }

        void TearDown() override
        {
            handler.reset();
            trim.reset();
            model.reset();
            synchroniser.reset();
            audio.reset();
        }

        /** A command as a client on this machine sends it. */
        void run (int commandId, const juce::var& payload)     { commands.receive (makeLocalCommand (1, commandId, payload)); }

        static juce::var array (std::initializer_list<juce::var> elements)    { return juce::Array<juce::var> (elements); }

        juce::ValueTree profiles() const        { return state.getChildWithName ("Profiles"); }
        int current() const                     { return (int) value (profiles(), "CurProfile"); }
        juce::String name (int slot) const      { return value (profiles().getChildWithProperty ("index", slot), "name").toString(); }
        int setting() const
        {
            int32_t v = -1;
            audio->findUnit (settingUnit)->getCur32 (settingSelector, 0, v);
            return (int) v;
        }

        static constexpr double importedTrim = 3.0;

        maronel::network::MessageClientMap messageMap;
        shared::CommandManager commands { messageMap, [] (const juce::String&) { return true; } };
        shared::Device deviceRecord;
        std::unique_ptr<TeskProfileManager> model;
        std::unique_ptr<shared::ParameterModel<float>> trim;
        std::unique_ptr<SoundIdProfileImportHandler> handler;
        juce::StringArray outcomes;
    };
}

TEST_F (SoundIdImportOnTheSimulatedTavra, AnotherClientsSelectionDuringAnImportWaitsAndNeverReachesTheImportedSlotOrProfileZero)
{
    // When the other client selects profile 0. Just before the answer, its selection reaches the device
    // first, and the device's reports of it come in after the answer.
    enum class When { justBeforeTheAnswer, withTheAnswer, afterTheSlotIsMade, beforeTheSaveIsConfirmed };

    for (const auto when : { When::justBeforeTheAnswer, When::withTheAnswer, When::afterTheSlotIsMade, When::beforeTheSaveIsConfirmed })
    {
        SCOPED_TRACE ((int) when);
        // Profile 0 stores a setting of its own; the user is on slot 2; the other client selects slot 0.
        write (profiles(), "CurProfile", 0);
        pollUntilIdle();
        trim->setValue (0.0f, shared::ParameterModelBase::notifyIfChanged);
        run (shared::CommandManager::saveProfile, array ({ 0 }));
        pollUntilIdle();
        const auto profileZero = name (0);
        const auto settingOfZero = setting();
        ASSERT_NE (settingOfZero, (int) importedTrim);
        write (profiles(), "CurProfile", 2);
        pollUntilIdle();
        ASSERT_EQ (current(), 2);
        outcomes.clear();

        if (when == When::justBeforeTheAnswer)
            write (profiles(), "CurProfile", 0);

        ASSERT_TRUE (handler->CreateNewProfileAndImport ("ROOM"));

        if (when == When::withTheAnswer)
            write (profiles(), "CurProfile", 0);

        pollChanges (1);   // the device reports the slot made: the data is written

        if (when == When::afterTheSlotIsMade)
            write (profiles(), "CurProfile", 0);

        pollChanges (1);

        if (when == When::beforeTheSaveIsConfirmed)
            write (profiles(), "CurProfile", 0);

        pollUntilIdle();

        ASSERT_EQ (outcomes.joinIntoString ("; "), "saved");
        const auto imported = [this]
        {
            for (int slot = 0; slot < TeskProfileManager::numSlots; ++slot)
                if (name (slot) == "ROOM")
                    return slot;

            return -1;
        }();
        ASSERT_GT (imported, 0);

        // The other client's selection came after the save (or before the new slot), and profile 0 is as it was.
        pollUntilIdle();
        EXPECT_EQ (current(), when == When::justBeforeTheAnswer ? imported : 0);

        if (when == When::justBeforeTheAnswer)
        {
            write (profiles(), "CurProfile", 0);
            pollUntilIdle();
        }

        EXPECT_EQ (name (0), profileZero);
        EXPECT_EQ (setting(), settingOfZero);

        // The imported slot holds what was written into it.
        write (profiles(), "CurProfile", imported);
        pollUntilIdle();
        EXPECT_EQ (setting(), (int) importedTrim);

        // Made room for the next round.
        run (shared::CommandManager::deleteProfile, array ({ imported }));
        pollUntilIdle();
    }
}
