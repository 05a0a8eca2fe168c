// The session state the host keeps with its project, and the A/B slots.

#include "PluginProcessor.h"

#include "plugin/PlainXmlCheck.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace sorvane::plugin
{

namespace
{
    const juce::Identifier rootTag ("SORVANE");
    const juce::Identifier stateVersionAttribute ("stateVersion");
    const juce::Identifier refCalAttribute ("refCalDb");
    const juce::Identifier abLiveAttribute ("abLive");
    const juce::Identifier shownPresetAttribute ("tlvrShownPreset");
    const juce::Identifier shownUserPresetAttribute ("tlvrShownUserPreset");
    const juce::String abOtherTag ("AB_OTHER");

    constexpr int currentStateVersion = 2;

    /** Leading whitespace and a sign accepted, reading stops at the first
        non-digit, no digits reads as 0; saturates instead of overflowing. */
    int readDecimalInteger (const juce::String& text)
    {
        auto p = text.getCharPointer();
        while (p.isWhitespace())
            ++p;
        bool negative = false;
        if (*p == '-' || *p == '+')
            negative = p.getAndAdvance() == '-';

        long long value = 0;
        while (p.isDigit())
        {
            value = std::min<long long> (value * 10 + (p.getAndAdvance() - '0'), (long long) std::numeric_limits<int>::max() + 1);
        }
        if (negative)
            value = -value;
        return (int) std::clamp<long long> (value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    }

    const juce::XmlElement* firstChildTagged (const juce::XmlElement& parent, const juce::String& tag)
    {
        for (auto* child : parent.getChildIterator())
            if (! child->isTextElement() && child->getTagName().equalsIgnoreCase (tag))
                return child;
        return nullptr;
    }

    /** The framework's binary wrapper, read strictly: its reader accepts a blob
        cut short (it parses whatever text is there, and the XML reader tolerates an
        unfinished document), which would restore half a session and silently
        clear the rest. A blob shorter than the length it declares, whose text is
        not UTF-8 or not plain well-formed XML, or that does not parse cleanly, is
        not a state. */
    std::unique_ptr<juce::XmlElement> decodeStrictly (const void* data, int sizeInBytes)
    {
        constexpr juce::uint32 magic = 0x21324356; // the wrapper's own
        if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magic)
            return nullptr;
        const auto declared = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
        if (declared <= 0 || declared > sizeInBytes - 8)
            return nullptr;

        const auto* text = static_cast<const char*> (data) + 8;
        const auto textLength = (size_t) (std::find (text, text + declared, '\0') - text); // up to the terminator
        if (! juce::CharPointer_UTF8::isValidString (text, declared) || ! sorvane::plugin::isPlainWellFormedXml (text, textLength))
            return nullptr;
        juce::XmlDocument document (juce::String::fromUTF8 (text, declared));
        auto xml = document.getDocumentElement();
        if (xml == nullptr || document.getLastParseError().isNotEmpty())
            return nullptr;
        return xml;
    }

    /** A parameter tree built from restored XML on our terms: only elements (text
        is not part of a tree), the first of any repeated attribute, and every
        "value" read as a number the way the framework reads one. A value that is not
        a finite number takes `fallback`'s value for that parameter (or the entry
        is dropped when there is none), so NaN or infinity never reaches the audio
        path and what is applied is exactly what a later save writes. */
    template <typename Fallback>
    juce::ValueTree finiteParameterTree (const juce::XmlElement& xml, Fallback&& fallback)
    {
        static const juce::Identifier valueProperty ("value"), idProperty ("id");
        juce::ValueTree tree (xml.getTagName());
        for (auto* child : xml.getChildIterator())
        {
            if (child->isTextElement())
                continue;
            juce::ValueTree entry (child->getTagName());
            for (int i = 0; i < child->getNumAttributes(); ++i)
            {
                const juce::Identifier name (child->getAttributeName (i));
                if (! entry.hasProperty (name))
                    entry.setProperty (name, child->getAttributeValue (i), nullptr);
            }
            if (entry.hasProperty (valueProperty))
            {
                const double value = entry.getProperty (valueProperty).toString().getDoubleValue();
                if (std::isfinite (value))
                    entry.setProperty (valueProperty, value, nullptr);
                else if (const auto replacement = fallback (entry.getProperty (idProperty).toString()))
                    entry.setProperty (valueProperty, *replacement, nullptr);
                else
                    continue;
            }
            tree.appendChild (entry, nullptr);
        }
        return tree;
    }
} // namespace

void SorvaneAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::XmlElement root (rootTag);
    root.setAttribute (stateVersionAttribute, currentStateVersion - (legacyTiming.load() ? 1 : 0));
    root.setAttribute (refCalAttribute, (double) refCalDb.load());
    root.setAttribute (abLiveAttribute, liveSlotIsA.load() ? "A" : "B");

    const auto shownNow = shown.snapshot();
    if (shownNow.factoryIndex >= 0)
        root.setAttribute (shownPresetAttribute, shownNow.factoryIndex);
    if (shownNow.userPreset.isNotEmpty())
        root.setAttribute (shownUserPresetAttribute, shownNow.userPreset);

    const auto state = parameters.copyState();
    if (state.isValid())
        if (auto xml = state.createXml())
            root.addChildElement (xml.release());

    {
        const juce::ScopedLock lock (abLock);
        if (abOther.isValid())
            if (auto xml = abOther.createXml())
                root.createNewChildElement (abOtherTag)->addChildElement (xml.release());
    }

    copyXmlToBinary (root, destData);
}

void SorvaneAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = decodeStrictly (data, sizeInBytes);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (rootTag.toString()))
        return;

    legacyTiming = ! xml->hasAttribute (stateVersionAttribute)
                   || readDecimalInteger (xml->getStringAttribute (stateVersionAttribute)) < currentStateVersion;

    // A calibration that is not a finite number would silence the detector's
    // threshold arithmetic; it restores as no calibration.
    const auto calibration = (float) xml->getDoubleAttribute (refCalAttribute, 0.0);
    refCalDb = std::isfinite (calibration) ? calibration : 0.0f;

    // A bad value in the live tree keeps what the parameter holds now; one in
    // the other slot falls back to the parameter's default.
    auto currentValue = [this] (const juce::String& id) -> std::optional<float> {
        if (auto* parameter = parameters.getParameter (id))
            return parameter->convertFrom0to1 (parameter->getValue());
        return std::nullopt;
    };
    auto defaultValue = [this] (const juce::String& id) -> std::optional<float> {
        if (auto* parameter = parameters.getParameter (id))
            return parameter->convertFrom0to1 (parameter->getDefaultValue());
        return std::nullopt;
    };

    if (const auto* tree = firstChildTagged (*xml, parameters.state.getType().toString()))
        parameters.replaceState (finiteParameterTree (*tree, currentValue));

    liveSlotIsA = ! xml->getStringAttribute (abLiveAttribute, "A").equalsIgnoreCase ("B");

    {
        const juce::ScopedLock lock (abLock);
        abOther = juce::ValueTree();
        if (const auto* other = firstChildTagged (*xml, abOtherTag))
            for (auto* slot : other->getChildIterator())
                if (! slot->isTextElement()) // text is not a slot
                {
                    abOther = finiteParameterTree (*slot, defaultValue);
                    break;
                }
    }

    int factoryIndex = -1;
    if (xml->hasAttribute (shownPresetAttribute))
        factoryIndex = std::max (-1, readDecimalInteger (xml->getStringAttribute (shownPresetAttribute)));
    shown.set (factoryIndex, xml->getStringAttribute (shownUserPresetAttribute));
    ++restoreCount;
}

//==============================================================================
void SorvaneAudioProcessor::abSwitchTo (bool toA)
{
    if (toA == liveSlotIsA.load())
        return;

    const juce::ScopedLock lock (abLock);
    auto liveCopy = parameters.copyState().createCopy();
    // A slot that was never filled keeps the live settings: both slots then match.
    if (abOther.isValid())
        parameters.replaceState (abOther.createCopy());
    abOther = liveCopy;
    liveSlotIsA = toA;
}

void SorvaneAudioProcessor::copyLiveToOther()
{
    const juce::ScopedLock lock (abLock);
    abOther = parameters.copyState().createCopy();
}

juce::ValueTree SorvaneAudioProcessor::copyOtherSlot() const
{
    const juce::ScopedLock lock (abLock);
    return abOther.createCopy();
}
} // namespace sorvane::plugin
