#pragma once

#include "toolkit/ui/FeelSpec.h"
#include "toolkit/ui/GestureCoalescer.h"
#include "toolkit/ui/GridStepping.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

namespace quarzel::ui
{
/** Reads a number typed by the user, optionally followed by a unit suffix
    (matched ignoring case, with or without a space before it). Exponents are
    accepted; other units, separators, trailing text, non-finite numbers and
    numbers beyond the float range give no value. The decimal separator is
    always '.', whatever locale the host process runs in. */
std::optional<float> parseNumberWithSuffix (const juce::String& text, const juce::String& suffix);

/** An exact value box bound to one parameter: shows the value, steps it with
    the wheel and arrow keys on the feel grid (coalesced into one host gesture
    per burst), resets it with the host's reset-click, and edits it inline:
    typed text is checked against the parameter's range and committed as one
    host gesture, or kept open with an error mark and message. */
class ParameterValueEntry : public juce::Component, public juce::SettableTooltipClient
{
public:
    using ValueToText = std::function<juce::String (float)>;
    using TextToValue = std::function<std::optional<float> (const juce::String&)>;

    ParameterValueEntry (juce::RangedAudioParameter& parameter, const juce::String& name,
                         const juce::String& tooltip, juce::UndoManager* undoManager = nullptr);
    ~ParameterValueEntry() override;

    /** Runs before every user gesture in the box; may delete the entry. */
    std::function<void()> onPrepare;

    /** Cancels an open edit and installs both conversions. */
    void setValueTextFunctions (ValueToText valueToText, TextToValue textToValue);

    void beginEdit();

    /** True when the editor closed (committed or unchanged), false when it
        stays open showing an error. */
    bool commitEdit();

    /** Closes the editor without committing (Escape). */
    void cancelEdit();

    void clearError();
    void closeGestureAndRepaint();

    /** Runs onPrepare; false when it deleted the entry. */
    bool prepareGesture();

    /** One change as a complete host gesture; nothing is sent when the value
        is (approximately) the parameter's current one. */
    static void completeGesture (juce::RangedAudioParameter& parameter, juce::UndoManager* undoManager,
                                 float value, juce::Component::SafePointer<ParameterValueEntry> entry);

    /** Replaces the wheel/key feel, ending a coalesced gesture first. */
    void setFeelSpec (const FeelSpec& newSpec);
    const FeelSpec& getFeelSpec() const noexcept { return feel; }

    void setColours (juce::Colour field, juce::Colour text, juce::Colour accent);
    juce::Colour getFieldColour() const noexcept { return fieldColour; }
    juce::Colour getTextColour() const noexcept { return textColour; }
    juce::Colour getAccentColour() const noexcept { return accentColour; }

    /** Layout and font scale (1 = design size). */
    void setScale (float newScale);
    float getScale() const noexcept { return scale; }

    void setShowCaption (bool shouldShow);
    bool isCaptionShown() const noexcept { return showCaption; }

    void setBoxed (bool shouldBeBoxed);
    void setValueJustification (juce::Justification justification);

    GestureCoalescer& getCoalescer() noexcept { return coalescer; }
    juce::TextEditor& getEditor() noexcept { return editor; }
    juce::RangedAudioParameter& getParameter() noexcept { return parameter; }

    bool isEditing() const noexcept { return editing; }
    bool hasError() const noexcept { return error; }
    const juce::String& getErrorMessage() const noexcept { return errorMessage; }
    float getCurrentValue() const noexcept { return currentValue; }
    juce::String getValueText() const;

    //==============================================================================
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void enablementChanged() override;
    void focusGained (juce::Component::FocusChangeType) override;
    void focusLost (juce::Component::FocusChangeType) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void closeEditor();
    juce::String textFor (float value) const;

    juce::RangedAudioParameter& parameter;
    juce::UndoManager* undoManager = nullptr;

    juce::String name;
    juce::String caption; // the name upper-cased once, not on every paint
    juce::String editStartText;
    juce::String rejectedText;
    juce::String errorMessage;

    float currentValue = 0.0f;
    float scale = 1.0f;
    bool boxed = true;
    juce::Justification valueJustification = juce::Justification::centredLeft;
    bool editing = false;
    bool error = false;
    bool showCaption = true;

    ValueToText valueToText;
    TextToValue textToValue;
    FeelSpec feel;

    juce::Colour fieldColour { 0xFF14161A };
    juce::Colour textColour { 0xFFE0E3E8 };
    juce::Colour accentColour { 0xFFFF684E };

    juce::TextEditor editor;
    juce::ParameterAttachment attachment;
    GestureCoalescer coalescer;
    WheelStepper wheel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterValueEntry)
};
} // namespace quarzel::ui
