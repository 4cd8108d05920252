/*
 * Checks the typed parameter model that keeps a C++ value, a tree node's "value" property and a
 * change handler in step. A write through setValue() or straight into the tree is checked for type
 * and finiteness, fitted to the value model where one applies, stored, and told to the handler.
 * Several models may share one node and hear one another through it, so many tests check that such
 * exchanges end. The last group covers refusals: a device that rejects a value makes the model
 * restore the former one and tell a listener once.
 */
#include "shared/model/values/ParameterModel.h"
#include "shared/model/values/WriteRefusalScope.h"
#include "shared/model/values/ValueTypeNames.h"
#include "tests/support/models/ValueModelTrees.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

using namespace shared;
using tavra::test::makeLookupVm;
using tavra::test::makeRangeVm;

namespace
{
    /** Counts the "value" changes that other listeners of a node hear. */
    struct ValueChangeCounter : juce::ValueTree::Listener
    {
        // Keeps its own ValueTree because the listener is registered with that object. Given a
        // parent tree, it also counts changes in the nodes below it, as the refusal tests use it.
        explicit ValueChangeCounter (juce::ValueTree t) : tree (std::move (t)) { tree.addListener (this); }
        ~ValueChangeCounter() override { tree.removeListener (this); }

        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property) override
        {
            if (property == parameterIds::value)
                ++count;
        }

        juce::ValueTree tree;
        int count = 0;
    };

    /** A device that refuses what it is sent while `refusing`, as the request layers tell it, and
        the refusals the notice for the user hears.
    */
    struct RefusingDevice : RefusalListener
    {
        // Meant to be called from a model's onValueChanged. The refusal is raised while that
        // handler is still running, which is how it finds the write it belongs to; `this` is the
        // listener that gets told.
        void send()
        {
            ++sends;

            if (refusing)
                WriteRefusalScope::refuse (this);
        }

        void changeRefused (const Refusal& refusal) override { refusals.push_back (refusal); }

        bool refusing = true;
        int sends = 0;
        std::vector<Refusal> refusals;
    };

    /** A device's models as the device server builds them: a switch (0), a level in dB (1), a step
        range 0..10 (2) and a text of at most 31 characters (anonymous).
    */
    struct ParameterModelTest : ::testing::Test
    {
        ParameterModelTest()
        {
            // The trailing 0, 1 and 2 are the model ids that a node's "key" property refers to.
            // The text model is given none, so its test reads vmId instead of assuming a number.
            switchModel = service->addValueModel (makeLookupVm ({ { { "value", 0 } }, { { "value", 1 } } }, 0));
            levelModel = service->addValueModel (makeRangeVm ({ { "min", -128.0 }, { "max", 0.0 }, { "interval", 1.0 },
                                                                 { "skew", 4.0 }, { "displayUnit", "dB" } }, 1));
            stepModel = service->addValueModel (makeRangeVm ({ { "min", 0 }, { "max", 10 }, { "interval", 1 } }, 2,
                                                                valueTypeNames::intType));
            textModel = service->addValueModel (makeRangeVm ({ { "min", 0 }, { "max", 31 } }, {},
                                                                valueTypeNames::stringType));
        }

        std::shared_ptr<ValueModelService> service = std::make_shared<ValueModelService>();
        ValueModelPtr switchModel, levelModel, stepModel, textModel;
        juce::ValueTree outputs { "Outputs" };
    };
}

TEST_F (ParameterModelTest, CreatesItsNodeAsTheParentsLastChildAndLeavesItWhenDestroyed)
{
    outputs.appendChild (juce::ValueTree ("param"), nullptr);
    auto model = std::make_unique<ParameterModel<float>> (outputs, levelModel, "Vol");

    ASSERT_EQ (outputs.getNumChildren(), 2);
    const auto node = outputs.getChild (1);
    // Equality of ValueTrees means the same underlying node, so this shows that the model works on
    // the parent's child and not on a copy.
    EXPECT_EQ (node, model->param);
    EXPECT_EQ (node.getType().toString(), "param");
    EXPECT_EQ (node.getPropertyName (0).toString(), "value");
    EXPECT_EQ (node.getPropertyName (1).toString(), "key");
    EXPECT_EQ (node.getPropertyName (2).toString(), "name");
    EXPECT_TRUE (node["value"].isDouble());
    EXPECT_EQ ((int) node["key"], 1);
    EXPECT_EQ (node["name"].toString(), "Vol");

    // A silent write still reaches the tree. The value must outlast the model, as the node belongs
    // to the parent and the model's destructor leaves it in place.
    model->setValue (-20.0f, ParameterModelBase::silent);
    model.reset();

    EXPECT_EQ (outputs.getNumChildren(), 2);
    EXPECT_EQ ((double) outputs.getChild (1)["value"], -20.0);
}

TEST_F (ParameterModelTest, WritesAndNotifiesByWriteMode)
{
    // A row reads: node value before, value written, mode, node value after, number of tree
    // changes, and handler calls. With 5 stored and 5 written, `force` calls the handler yet
    // leaves the tree untouched; with 3 stored and 14 written, the 0..10 range turns 14 into 10
    // before it is stored and told.
    struct Case { int stored; int written; int mode; int expectedStored; int treeChanges; std::vector<int> handlerCalls; };
    const Case cases[] = {
        { 5, 5, ParameterModelBase::notifyIfChanged, 5, 0, {} },
        { 3, 5, ParameterModelBase::notifyIfChanged, 5, 1, { 5 } },
        { 5, 5, ParameterModelBase::silent, 5, 0, {} },
        { 3, 5, ParameterModelBase::silent, 5, 1, {} },
        { 5, 5, ParameterModelBase::force, 5, 0, { 5 } },
        { 3, 5, ParameterModelBase::force, 5, 1, { 5 } },
        { 3, 14, ParameterModelBase::notifyIfChanged, 10, 1, { 10 } },  // clamped by the value model
        { 3, -4, ParameterModelBase::silent, 0, 1, {} },
    };

    for (const auto& c : cases)
    {
        juce::ValueTree parent ("Outputs");
        ParameterModel<int> model (parent, stepModel, "Step");
        // The starting value goes in through the tree before the handler and the counter are
        // attached, so neither records it.
        model.param.setProperty ("value", c.stored, nullptr);

        std::vector<int> calls;
        model.onValueChanged = [&] (int v) { calls.push_back (v); };
        // Leaves just the calls caused by the setValue() under test, even if setting up had
        // produced some.
        calls.clear();

        ValueChangeCounter otherListener (model.param);
        model.setValue (c.written, c.mode);

        SCOPED_TRACE (juce::String::formatted ("stored %d, written %d, mode %d", c.stored, c.written, c.mode).toStdString());
        EXPECT_EQ ((int) model.param["value"], c.expectedStored);
        EXPECT_TRUE (model.param["value"].isInt());
        EXPECT_EQ (model.value, c.expectedStored);
        EXPECT_EQ (otherListener.count, c.treeChanges);
        EXPECT_EQ (calls, c.handlerCalls);
    }
}

TEST_F (ParameterModelTest, IgnoresTheWritesOfOtherTypes)
{
    ParameterModel<int> model (outputs, stepModel, "Step");
    int calls = 0;
    model.onValueChanged = [&] (int) { ++calls; };

    // The float and string overloads ignore the write on an int model, even with `force`. A silent
    // conversion of 2.5 to 2 would show up as an extra handler call.
    model.setValue (2.5f, ParameterModelBase::force);
    model.setValue (juce::String ("7"), ParameterModelBase::force);

    ParameterModelBase& base = model;
    // Through the base class the same rule holds: 3.0f is dropped although it is a whole number,
    // and the int 4 is taken. That leaves one handler call in total.
    base.setValue (3.0f, ParameterModelBase::force);
    base.setValue (4, ParameterModelBase::notifyIfChanged);

    EXPECT_EQ ((int) model.param["value"], 4);
    EXPECT_EQ (calls, 1);
}

TEST_F (ParameterModelTest, HearsChangesMadeThroughTheTreeAndNormalisesTheirType)
{
    ParameterModel<int> model (outputs, switchModel, "Mute");
    std::vector<int> calls;
    model.onValueChanged = [&] (int v) { calls.push_back (v); };

    // The model reads 1.0 as the int 1 and writes it back as an int. That second write must not
    // reach the handler, so one call is expected.
    model.param.setProperty ("value", 1.0, nullptr); // as a client that stores a double
    EXPECT_EQ (model.value, 1);
    EXPECT_TRUE (model.param["value"].isInt());
    EXPECT_EQ (calls, std::vector<int> { 1 });

    model.param.setProperty ("value", 0, nullptr);
    EXPECT_EQ (model.value, 0);

    // Removing the property counts as a change: the model puts its last value, 0, back and calls
    // the handler again, which is the second 0 in the list below.
    model.param.removeProperty ("value", nullptr);   // restored with the last value
    EXPECT_EQ ((int) model.param["value"], 0);
    EXPECT_EQ (calls, (std::vector<int> { 1, 0, 0 }));
}

TEST_F (ParameterModelTest, ACreatedParameterConstrainsChangesFromTheTreeAndABoundOneOnlyWhenAsked)
{
    ParameterModel<int> model (outputs, switchModel, "Mute");
    std::vector<int> calls;
    model.onValueChanged = [&] (int v) { calls.push_back (v); };

    // The switch knows 0 and 1, so 7 is brought to 1 in the model and in the node, and the handler
    // hears 1 but not 7.
    model.param.setProperty ("value", 7, nullptr); // as a client would

    EXPECT_EQ (model.value, 1);
    EXPECT_EQ ((int) model.param["value"], 1);
    EXPECT_EQ (calls, std::vector<int> { 1 });

    // A model bound to an existing node does not limit incoming values by default; a caller that
    // wants it sets constrainIncomingValues.
    ParameterModel<int> bound (model.param, service);
    EXPECT_FALSE (bound.constrainIncomingValues);
}

TEST_F (ParameterModelTest, RefusesNonFiniteNumbers)
{
    ParameterModel<float> model (outputs, levelModel, "Vol");
    model.setValue (-20.0f, ParameterModelBase::silent);
    int calls = 0;
    model.onValueChanged = [&] (float) { ++calls; };
    ValueChangeCounter otherListener (model.param);

    // Even `force` neither stores these values nor calls the handler. The node keeps -20 and other
    // listeners hear nothing.
    for (const auto bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity() })
        model.setValue (bad, ParameterModelBase::force);

    EXPECT_EQ ((double) model.param["value"], -20.0);
    EXPECT_EQ (otherListener.count, 0);

    // Here the bad value is already in the tree when the model hears of it, so the model has to
    // write -20 back, and without calling its handler.
    model.param.setProperty ("value", std::nan (""), nullptr); // as a client would
    EXPECT_EQ (model.value, -20.0f);
    EXPECT_EQ ((double) model.param["value"], -20.0);
    EXPECT_EQ (calls, 0);

    ParameterModel<int> step (outputs, stepModel, "Step");
    step.setValue (4, ParameterModelBase::silent);
    // Infinity cannot be turned into an int, so the last good value, 4, is restored and not the
    // upper limit of 10.
    step.param.setProperty ("value", std::numeric_limits<double>::infinity(), nullptr);
    EXPECT_EQ ((int) step.param["value"], 4);
}

// A mirror's node with two models bound to it, as two panels of the control program have: a value
// that no float holds used to become infinite in one, which the other put back, which the first put
// back, ... until the stack ran out.
TEST_F (ParameterModelTest, RefusesNumbersItsTypeCannotHoldAndModelsOfOneNodeNeverAnswerEachOthersPutBacks)
{
    struct Case { const char* what; juce::var value; };
    // A float ends near 3.4e38, so 1e39 is finite as a double and infinite as a float. The int
    // cases lie outside -2147483648..2147483647 in the same way. Each list has one number stored
    // as text, which takes the path through string parsing.
    const Case floatCases[] = { { "1e308", 1e308 }, { "-1e308", -1e308 }, { "1e39", 1e39 }, { "text 1e300", "1e300" } };
    const Case intCases[] = { { "1e12", 1e12 }, { "-3e9", -3e9 }, { "2^40", juce::int64 (1) << 40 }, { "text 1e10", "1e10" } };

    // The first argument serves to choose T and its value is not used: 0.0f runs the float case, 0
    // the int case.
    const auto check = [this] (auto typeTag, const Case& c, const juce::var& good)
    {
        using T = decltype (typeTag);
        SCOPED_TRACE (c.what);

        juce::ValueTree node ("param");
        node.setProperty ("key", std::is_same_v<T, float> ? levelModel->vmId : stepModel->vmId, nullptr);
        node.setProperty ("value", good, nullptr);

        // Both models are bound, so by default they do not limit incoming values. What is tested
        // is the refusal itself and not clamping by the value model.
        ParameterModel<T> first (node, service), second (node, service);
        std::vector<T> calls;
        // Both handlers add to one list, so the limit of two below holds for the pair together.
        first.onValueChanged = second.onValueChanged = [&] (T v) { calls.push_back (v); };

        node.setProperty ("value", c.value, nullptr); // as the mirror applies a server's change

        EXPECT_EQ (first.value, (T) good);
        EXPECT_EQ (second.value, (T) good);
        EXPECT_EQ ((double) node["value"], (double) good);

        // The model that heard the put-back may say so; nobody hears anything but the good value.
        EXPECT_LE (calls.size(), 2u);
        // Every recorded call must carry the good value. If one model had told its handler about
        // the bad number, the count would fall short of the size.
        EXPECT_EQ (std::count (calls.begin(), calls.end(), (T) good), (std::ptrdiff_t) calls.size());

        // The creating side refuses it too, before its value model could clamp it.
        ParameterModel<T> created (outputs, std::is_same_v<T, float> ? levelModel : stepModel, "P");
        created.setValue ((T) good, ParameterModelBase::silent);
        // A created model does limit incoming values, so the order of the checks matters: clamping
        // first would turn 1e308 into 0 on the level model, while refusing first keeps -20.
        created.param.setProperty ("value", c.value, nullptr);
        EXPECT_EQ (created.value, (T) good);
    };

    for (const auto& c : floatCases)
        check (0.0f, c, -20.0);

    for (const auto& c : intCases)
        check (0, c, 4);
}

// Panels bind models of different types to one node (a float slider and an int label, a text field):
// whatever the mirror stores, each takes it or refuses it once, and none answers another's answer.
TEST_F (ParameterModelTest, ModelsOfEveryTypeOnOneNodeSettleOnAnyValueTheMirrorStores)
{
    // Mixes fractions, text, a bool, numbers too large for one type or for both, and a void var.
    // 16777217 is 2^24 + 1, the first whole number a float cannot hold exactly, so a float model
    // that wrote back its rounded value could set off an int model.
    const juce::var stored[] = { 2.5, 3, "abc", "7", true, juce::int64 (1) << 40, 1e308, -1e308, std::nan (""),
                                 std::numeric_limits<double>::infinity(), 16777217, "1e10", juce::var() };

    juce::ValueTree node ("param");
    node.setProperty ("key", levelModel->vmId, nullptr);
    node.setProperty ("value", -20.0, nullptr);

    // Two float models, an int and a text model share the node. The float pair matters because two
    // models of one type can answer each other as well.
    ParameterModel<float> slider (node, service), knob (node, service);
    ParameterModel<int> label (node, service);
    ParameterModel<juce::String> text (node, service);
    int calls = 0;
    slider.onValueChanged = knob.onValueChanged = [&] (float) { ++calls; };

    for (const auto& value : stored)
    {
        SCOPED_TRACE (value.toString().toStdString());
        // Restarted for each value so the limit of 16 applies to a single store. The node is not
        // reset, so each value meets what the previous one left behind.
        calls = 0;
        node.setProperty ("value", value, nullptr);

        EXPECT_TRUE (std::isfinite (slider.value) && std::isfinite (knob.value));
        EXPECT_LE (calls, 16); // a few notices of one change, never an endless exchange
        EXPECT_FALSE (ValueModel::isNonFiniteNumber (node["value"]));
        EXPECT_FALSE (text.value.containsIgnoreCase ("nan") || text.value.containsIgnoreCase ("inf"));
    }
}

TEST_F (ParameterModelTest, ReadsANumberThatAClientStoredAsTextAsThatNumber)
{
    ParameterModel<float> level (outputs, levelModel, "Vol");
    level.constrainIncomingValues = true;
    level.setValue (-20.0f, ParameterModelBase::silent);
    std::vector<float> calls;
    level.onValueChanged = [&] (float v) { calls.push_back (v); };

    // Text is read as a number before it is judged: the first three name non-finite values and
    // 1e400 is too large for a double. All four are refused, so the node gets -20 back as a number
    // and the handler stays silent.
    for (const auto* text : { "inf", "-inf", "nan", "1e400" })
    {
        level.param.setProperty ("value", text, nullptr);
        EXPECT_EQ (level.value, -20.0f) << text;
        EXPECT_EQ ((double) level.param["value"], -20.0) << text;
    }

    EXPECT_TRUE (calls.empty());

    // A finite number in text form is accepted: -300 is limited to the model's -128 and stored as
    // a double, so the text is gone from the node.
    level.param.setProperty ("value", "-300", nullptr);
    EXPECT_EQ (level.value, -128.0f);
    EXPECT_TRUE (level.param["value"].isDouble());
    EXPECT_EQ (calls, std::vector<float> { -128.0f });

    ParameterModel<int> step (outputs, stepModel, "Step");
    step.constrainIncomingValues = true;
    // The same for an int model: "42" is read as 42, limited to 10 and stored as an int.
    step.param.setProperty ("value", "42", nullptr);
    EXPECT_EQ (step.value, 10);
    EXPECT_TRUE (step.param["value"].isInt());
}

TEST_F (ParameterModelTest, StoresFloatsAsDoublesSnappedToTheModel)
{
    ParameterModel<float> model (outputs, levelModel, "Vol");
    std::vector<float> calls;
    model.onValueChanged = [&] (float v) { calls.push_back (v); };

    // The interval is 1, so -12.4 snaps to -12 before it is stored. The node holds a double
    // although the model's type is float.
    model.setValue (-12.4f, ParameterModelBase::notifyIfChanged);
    EXPECT_TRUE (model.param["value"].isDouble());
    EXPECT_EQ ((double) model.param["value"], -12.0);

    model.setValue (-300.0f, ParameterModelBase::notifyIfChanged);
    EXPECT_EQ ((double) model.param["value"], -128.0);

    // -128.2 is limited to -128, which the node already holds. The comparison comes after the
    // limiting, so the handler is not called a third time.
    model.setValue (-128.2f, ParameterModelBase::notifyIfChanged); // same after constraining
    EXPECT_EQ (calls, (std::vector<float> { -12.0f, -128.0f }));
}

TEST_F (ParameterModelTest, CutsTextToItsModel)
{
    ParameterModel<juce::String> name (outputs, textModel, "Name");
    EXPECT_EQ ((int) name.param["key"], textModel->vmId);

    // For text the model's max is a length: 40 characters are cut to 31.
    name.setValue (juce::String::repeatedString ("A", 40), ParameterModelBase::silent);
    EXPECT_EQ (name.param["value"].toString().length(), 31);
    EXPECT_TRUE (name.param["value"].isString());
}

TEST_F (ParameterModelTest, ReportsEditableChanges)
{
    ParameterModel<int> model (outputs, switchModel, "Mute");
    std::vector<bool> calls;
    model.onEditableChanged = [&] (bool e) { calls.push_back (e); };

    // The node has no "editable" property yet, and a missing one counts as editable.
    EXPECT_TRUE (isParameterEditable (model));
    model.param.setProperty ("editable", false, nullptr);
    EXPECT_FALSE (isParameterEditable (model));
    model.param.setProperty ("editable", true, nullptr);
    EXPECT_EQ (calls, (std::vector<bool> { false, true }));
}

TEST_F (ParameterModelTest, BindsAnExistingNodeByNameWithItsValueModel)
{
    ParameterModel<int> server (outputs, stepModel, "Step");
    server.setValue (6, ParameterModelBase::silent);

    // Finds the node by its "name" under the parent, then its value model through the node's key
    // in the service. The current value 6 is taken over without a write.
    auto client = makeIntParameterModel (outputs, "Step", service);
    EXPECT_EQ (client->param, server.param);
    EXPECT_EQ (client->valueModel, stepModel);
    EXPECT_EQ (client->value, 6);
    // A bound model has not created its node, so its parent stays invalid.
    EXPECT_FALSE (client->parent.isValid());

    int serverCalls = 0;
    server.onValueChanged = [&] (int) { ++serverCalls; };
    // 12 lies above the step range and ends up as 10 in the shared node. The server's model hears
    // that once, with no direct link between the two objects.
    client->setValue (12, ParameterModelBase::notifyIfChanged);
    EXPECT_EQ (server.value, 10);   // the client's write reaches the other side through the tree
    EXPECT_EQ (serverCalls, 1);

    // An unknown name still gives a model object, but one with an invalid node. Callers have to
    // check param and not the pointer.
    auto missing = makeFloatParameterModel (outputs, "Nothing", service);
    EXPECT_FALSE (missing->param.isValid());
    missing->setValue (1.0f, ParameterModelBase::force); // ignored
}

TEST_F (ParameterModelTest, WritesUnconstrainedWhenTheNodeNamesNoModel)
{
    juce::ValueTree keyless ("param");
    keyless.setProperty ("name", "Free", nullptr);
    outputs.appendChild (keyless, nullptr);

    auto model = makeIntParameterModel (outputs, "Free", service);
    // A missing property reads as 0 when cast to int, and 0 is the id of the switch model. If the
    // two were confused, the 42 below would be limited to 1.
    EXPECT_EQ (model->valueModel, nullptr);  // not model 0

    model->setValue (42, ParameterModelBase::silent);
    EXPECT_EQ ((int) keyless["value"], 42);
}

TEST_F (ParameterModelTest, AListenerThatWritesAgainIsNotToldAgainSoNeitherCallsTheOtherWithoutEnd)
{
    juce::ValueTree free ("param");
    free.setProperty ("name", "Free", nullptr);
    outputs.appendChild (free, nullptr);
    auto model = makeFloatParameterModel (outputs, "Free", service);

    // A control that redraws with a value of its own form, a little off each time.
    int heard = 0;
    // Writing 1.0 calls the handler, which writes 1.5 from inside. That inner write is stored but
    // not told, so the count stays at 1 and the node ends at 1.5.
    model->onValueChanged = [&] (float v) { ++heard; model->setValue (v + 0.5f, ParameterModelBase::notifyIfChanged); };
    model->setValue (1.0f, ParameterModelBase::notifyIfChanged);

    EXPECT_EQ (heard, 1);
    EXPECT_FLOAT_EQ ((float) free["value"], 1.5f);

    // Told again for the next write of its own.
    model->setValue (3.0f, ParameterModelBase::notifyIfChanged);
    EXPECT_EQ (heard, 2);
}

TEST_F (ParameterModelTest, WritesThroughTheUndoManager)
{
    juce::UndoManager undo;
    ParameterModel<float> model (outputs, levelModel, "Vol");
    model.setValue (-30.0f, ParameterModelBase::silent);
    // Set after the first write, so that -30 is the state undo returns to and not a step of its
    // own.
    model.undoManager = &undo;

    undo.beginNewTransaction();
    model.setValue (-10.0f, ParameterModelBase::notifyIfChanged);
    EXPECT_EQ ((double) model.param["value"], -10.0);

    // Undo changes the node directly, so the model learns of it as it would of a client's change
    // and its value follows.
    undo.undo();
    EXPECT_EQ ((double) model.param["value"], -30.0);
    EXPECT_EQ (model.value, -30.0f); // the undo came through the tree
}

TEST_F (ParameterModelTest, AChangeTheDeviceRefusesGoesBackToTheValueBeforeForEveryListenerAndIsToldOnce)
{
    struct Case
    {
        const char* what;
        std::function<void (ParameterModel<float>&)> change;
    };

    // Three ways for -27 to arrive: straight into the tree, by a normal write and by a forced one.
    // Refusal has to end the same way for each.
    const std::vector<Case> cases {
        { "a client's change through the tree", [] (auto& m) { m.param.setProperty ("value", -27.0, nullptr); } },
        { "a write that notifies",              [] (auto& m) { m.setValue (-27.0f, ParameterModelBase::notifyIfChanged); } },
        { "a forced write",                     [] (auto& m) { m.setValue (-27.0f, ParameterModelBase::force); } },
    };

    for (const auto& c : cases)
    {
        juce::ValueTree parent ("System");
        ParameterModel<float> model (parent, levelModel, "RefVol");
        model.setValue (-20.0f, ParameterModelBase::silent);
        RefusingDevice device;
        model.onValueChanged = [&] (float) { device.send(); };
        // Listens on the parent, as a server that publishes the whole tree would, to show that
        // restoring the value is a visible tree change.
        ValueChangeCounter others (parent);

        c.change (model);

        // Trace: -20 is held, -27 arrives, the handler sends it, the device refuses, -20 is
        // written back. A second send would mean that the restoring write had reached the handler
        // too.
        EXPECT_EQ (device.sends, 1) << c.what;
        EXPECT_EQ ((double) model.param["value"], -20.0) << c.what;
        EXPECT_EQ (model.value, -20.0f) << c.what;
        EXPECT_GE (others.count, 1) << c.what << ": the put-back is published like any change";
        ASSERT_EQ (device.refusals.size(), 1u) << c.what;
        EXPECT_EQ (device.refusals[0].name, "RefVol");
        // The texts are made by the value model, hence the unit from its displayUnit. `attempted`
        // is what was refused and `held` is what the node shows again.
        EXPECT_EQ (device.refusals[0].attempted, "-27 dB");
        EXPECT_EQ (device.refusals[0].held, "-20 dB");
        EXPECT_FALSE (device.refusals[0].isCommand);

        // Once the device takes it, the change stays and nobody is told.
        device.refusing = false;
        // The node is back at -20, so the same -27 counts as a change and is sent once more.
        c.change (model);
        EXPECT_EQ ((double) model.param["value"], -27.0) << c.what;
        EXPECT_EQ (device.refusals.size(), 1u) << c.what;
    }
}

TEST_F (ParameterModelTest, ModelsOfOneNodeHearAPutBackAsTheDevicesValueAndNeverPutItBackInTurn)
{
    ParameterModel<int> writer (outputs, switchModel, "Mute");
    ParameterModel<int> other (writer.param, *service);
    RefusingDevice device, otherDevice;
    writer.onValueChanged = [&] (int) { device.send(); };

    // The other model's device refuses too: it must not answer the put-back with a put-back of its own.
    std::vector<int> heardByOther;
    // Its device refuses whatever it is told, including the restored value. A model that answered
    // with a put-back of its own would start an endless exchange between the two.
    other.onValueChanged = [&] (int v) { heardByOther.push_back (v); otherDevice.send(); };

    // The node goes from 0 to 1, the writer's device refuses, and the node returns to 0. The other
    // model may or may not hear the 1 in between; what counts is that the last value it hears is
    // 0.
    writer.param.setProperty ("value", 1, nullptr);

    EXPECT_EQ ((int) writer.param["value"], 0);
    EXPECT_EQ (writer.value, 0);
    EXPECT_EQ (other.value, 0);
    EXPECT_EQ (device.refusals.size(), 1u);
    EXPECT_TRUE (otherDevice.refusals.empty()) << "a refusal of what the node holds changes nothing and is not told";
    ASSERT_FALSE (heardByOther.empty());
    EXPECT_EQ (heardByOther.back(), 0);
}

TEST_F (ParameterModelTest, AWriteRefusedOutsideTheHandlerIsPutBackWithRefuseChange)
{
    ParameterModel<juce::String> name (outputs, textModel, "name");
    name.setValue ("STUDIO", ParameterModelBase::silent);
    // The handler returns without a refusal, so the new name stays in the tree for now, as checked
    // below.
    name.onValueChanged = [] (const juce::String&) {};   // sent later, by a batch
    name.param.setProperty ("value", "MIX ROOM", nullptr);
    ASSERT_EQ (name.param["value"].toString(), "MIX ROOM");

    RefusingDevice device;
    ValueChangeCounter others (outputs);
    // With the handler long finished, the model cannot tell which value the device still has, so
    // the caller passes it in. The refused text is taken from what the node holds at this moment.
    name.refuseChange ("STUDIO", &device);

    EXPECT_EQ (name.param["value"].toString(), "STUDIO");
    EXPECT_EQ (name.value, "STUDIO");
    EXPECT_EQ (others.count, 1);
    ASSERT_EQ (device.refusals.size(), 1u);
    EXPECT_EQ (device.refusals[0].attempted, "MIX ROOM");
    EXPECT_EQ (device.refusals[0].held, "STUDIO");
}

TEST_F (ParameterModelTest, ARefusalOfAWriteMadeByTheHandlerOfAnotherParameterPutsBackThatOneOnly)
{
    ParameterModel<int> source (outputs, stepModel, "Src");
    ParameterModel<int> follower (outputs, stepModel, "Follow");
    RefusingDevice device;
    // The follower is written while the source's handler is still running, so two changes are open
    // when the device refuses.
    source.onValueChanged = [&] (int v) { follower.setValue (v, ParameterModelBase::notifyIfChanged); };
    follower.onValueChanged = [&] (int) { device.send(); };

    // The source goes to 4 and its handler sets the follower to 4, which is refused. The refusal
    // belongs to the innermost change: the follower returns to 0, the source keeps 4, and the one
    // notice names the follower.
    source.param.setProperty ("value", 4, nullptr);

    EXPECT_EQ ((int) source.param["value"], 4);
    EXPECT_EQ ((int) follower.param["value"], 0);
    ASSERT_EQ (device.refusals.size(), 1u);
    EXPECT_EQ (device.refusals[0].name, "Follow");
}
