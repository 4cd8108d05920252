// Feeds arbitrary bytes to the SoundID profile reader and its validation; a profile that validates is
// imported into a small device tree (one speaker output, one room-correction channel of three bands),
// with the device's reports given at once, so that the section checks, the ranking and the writes
// through the value models run on what the fuzzer makes. Every coefficient text written must hold five
// finite numbers whose poles lie inside the unit circle.

#include "device_server/models/common/CoefficientText.h"
#include "device_server/soundid/SoundIdProfileImportHandler.h"
#include "device_server/soundid/SoundIdProfileReader.h"
#include "shared/model/tree/TreeQuery.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace
{
    struct QuietLogger : juce::Logger
    {
        void logMessage (const juce::String&) override {}
    };

    const char* deviceXml = R"(<Device key="0">
  <VMs>
    <vm type="range" valType="float" vmId="1"><key min="-12.0" max="12.0" defaultValue="0.0" interval="0.1"/></vm>
    <vm type="range" valType="float" vmId="2"><key min="0.0" max="75.0" defaultValue="0.0" interval="0.01"/></vm>
    <vm type="range" valType="int" vmId="3"><key min="0" max="1" defaultValue="0" interval="1"/></vm>
    <vm type="range" valType="class juce::String" vmId="4"><key min="0" max="186" defaultValue=""/></vm>
    <vm type="range" valType="int" vmId="5"><key min="0" max="14" defaultValue="8" interval="1"/></vm>
    <vm type="range" valType="int" vmId="6"><key min="20" max="20000" defaultValue="1000" interval="1"/></vm>
    <vm type="range" valType="float" vmId="7"><key min="0.5" max="12.0" defaultValue="2.0" interval="0.01"/></vm>
    <vm type="range" valType="int" vmId="8"><key min="0" max="2" defaultValue="0" interval="1"/></vm>
    <vm type="range" valType="int" vmId="9"><key min="-1" max="31" defaultValue="-1" interval="1"/></vm>
  </VMs>
  <State>
    <Outputs>
      <Channel index="1" outputId="1" outputType="0">
        <param value="0.0" key="1" name="Trim"/><param value="0.0" key="2" name="Dly"/><param value="0" key="3" name="DlyOn"/>
      </Channel>
    </Outputs>
    <RoomCorrection>
      <Channel index="1" smpteName="L">
        <param value="0" key="3" name="coefMd"/>
        <Band index="0"><param value="8" key="5" name="T"/><param value="100" key="6" name="F"/><param value="0.0" key="1" name="G"/><param value="2.0" key="7" name="Q"/>
          <param value="" key="4" name="coef44_1"/><param value="" key="4" name="coef48"/><param value="" key="4" name="coef88_2"/><param value="" key="4" name="coef96"/></Band>
        <Band index="1"><param value="8" key="5" name="T"/><param value="100" key="6" name="F"/><param value="0.0" key="1" name="G"/><param value="2.0" key="7" name="Q"/>
          <param value="" key="4" name="coef44_1"/><param value="" key="4" name="coef48"/><param value="" key="4" name="coef88_2"/><param value="" key="4" name="coef96"/></Band>
        <Band index="2"><param value="8" key="5" name="T"/><param value="100" key="6" name="F"/><param value="0.0" key="1" name="G"/><param value="2.0" key="7" name="Q"/>
          <param value="" key="4" name="coef44_1"/><param value="" key="4" name="coef48"/><param value="" key="4" name="coef88_2"/><param value="" key="4" name="coef96"/></Band>
      </Channel>
    </RoomCorrection>
    <Profiles>
      <param value="0" key="9" name="CurProfile"/><param value="0" key="8" name="profileMgrDone"/>
      <Profile index="0"><param value="A" key="4" name="name"/></Profile>
    </Profiles>
  </State>
</Device>)";

    void checkTexts (const juce::ValueTree& tree)
    {
        for (const auto& child : tree)
        {
            if (child.hasType ("param") && child["name"].toString().startsWith ("coef") && child["name"] != "coefMd"
                && child["value"].toString().isNotEmpty())
            {
                const auto numbers = CoefficientText::parse (child["value"].toString());

                if (! numbers.has_value() || numbers->size() != 5)
                    std::abort();

                for (const auto n : *numbers)
                    if (! std::isfinite (n))
                        std::abort();

                const auto a1 = (*numbers)[3], a2 = (*numbers)[4];

                if (! (std::abs (a2) < 1.0 && std::abs (a1) < 1.0 + a2))
                    std::abort();
            }

            checkTexts (child);
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static QuietLogger logger;
    juce::Logger::setCurrentLogger (&logger);

    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);
    std::shared_ptr<const Sonarworks::Profile> profile (parseSoundIdProfile (text));

    if (validateSoundIdProfile (*profile))
    {
        auto device = juce::ValueTree::fromXml (deviceXml);
        auto state = device.getChildWithName ("State");
        maronel::network::MessageClientMap map;
        shared::CommandManager commands (map);

        for (int id : { shared::CommandManager::newSoundIdProfile, shared::CommandManager::saveProfile })
            commands.addCommand (device, id, "profile command", [] (shared::CommandManager::Message&) {});

        SoundIdProfileImportHandler handler (state, commands, profile);
        auto done = shared::tree::findParameter (state, "profileMgrDone");

        if (handler.CreateNewProfileAndImport (profile->getName()))
        {
            done.setProperty ("value", 2, nullptr);
            done.setProperty ("value", 1, nullptr);
        }

        checkTexts (state);
    }

    juce::Logger::setCurrentLogger (nullptr);
    return 0;
}
