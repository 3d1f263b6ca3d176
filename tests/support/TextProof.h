#pragma once

#include "language/Language.h"
#include "widgets/TextFitLookAndFeel.h"
#include "support/ScriptedPrompts.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <set>

/** Proofs over the texts a window shows: that each went through the translations, and that each
    fits its box as JUCE draws it. The pseudo-language marks every text and makes it 30 % longer,
    as German runs; its texts are those of the German translation, so a text the program shows
    but the translations lack shows unmarked. */
namespace TextProof
{
    inline const juce::String openMark = juce::String::fromUTF8 ("\xc2\xab"); // «
    inline const juce::String closeMark = juce::String::fromUTF8 ("\xc2\xbb"); // »

    /** A text of the pseudo-language: marked at both ends, 30 % longer, placeholders intact. */
    inline juce::String pseudo (const juce::String& text)
    {
        juce::String letters;
        bool inPlaceholder = false;
        for (auto c : text)
        {
            inPlaceholder = c == '{' || (inPlaceholder && c != '}');
            if (! inPlaceholder && juce::CharacterFunctions::isLetter (c))
                letters << c;
        }
        if (letters.isEmpty())
            letters = "x";
        const int wanted = (int) std::ceil (text.length() * 1.3) - text.length() - 2;
        juce::String pad;
        for (int i = 0; i < wanted; ++i)
            pad << letters[i % letters.length()];
        return openMark + text + pad + closeMark;
    }

    inline juce::String escaped (const juce::String& s)
    {
        return s.replace ("\"", "\\\"").replace ("\n", "\\n");
    }

    /** The text of a translation file whose every text is that of the German one, in pseudo. */
    inline juce::String pseudoFile()
    {
        juce::String german;
        for (const auto& t : Language::embedded())
            if (t.code == "de")
                german = t.text;
        const juce::LocalisedStrings strings (german, false);
        juce::String file ("language: Pseudo\n");
        for (const auto& key : strings.getMappings().getAllKeys())
            file << "\"" << escaped (key) << "\" = \"" << escaped (pseudo (key)) << "\"\n";
        return file;
    }

    inline void usePseudo()
    {
        Language::useStrings (std::make_unique<juce::LocalisedStrings> (pseudoFile(), false));
    }

    inline void useGerman()
    {
        ASSERT_EQ (Language::use ("de", "test"), "de");
    }

    /** One text a window shows, and where. */
    struct Shown
    {
        juce::String text, where;
    };

    inline juce::String nameOf (const juce::Component& c)
    {
        auto name = juce::String (typeid (c).name());
        return name + (c.getName().isNotEmpty() ? " \"" + c.getName() + "\"" : juce::String());
    }

    /** Every text of a component tree that a user reads or hears: captions, button texts, list
        items, tooltips, accessible titles and descriptions. */
    inline void collect (juce::Component& c, std::vector<Shown>& out)
    {
        const auto where = nameOf (c);
        auto add = [&] (const juce::String& text, const char* what)
        {
            if (text.trim().isNotEmpty())
                out.push_back ({ text, where + " " + what });
        };
        if (auto* label = dynamic_cast<juce::Label*> (&c))
            add (label->getText(), "text");
        if (auto* button = dynamic_cast<juce::Button*> (&c))
            add (button->getButtonText(), "text");
        if (auto* box = dynamic_cast<juce::ComboBox*> (&c))
            for (int i = 0; i < box->getNumItems(); ++i)
                add (box->getItemText (i), "item");
        if (auto* tip = dynamic_cast<juce::SettableTooltipClient*> (&c))
            add (tip->getTooltip(), "tooltip");
        add (c.getTitle(), "title");
        add (c.getDescription(), "description");
        for (auto* child : c.getChildren())
            collect (*child, out);
    }

    /** What of a text lies outside its marked parts: the words put around a translated part
        rather than translated with it. */
    inline juce::String outsideMarks (const juce::String& text)
    {
        juce::String outside;
        int depth = 0;
        for (auto c : text)
        {
            if (juce::String::charToString (c) == openMark)
                ++depth;
            else if (juce::String::charToString (c) == closeMark)
                depth = juce::jmax (0, depth - 1);
            else if (depth == 0)
                outside << c;
        }
        return outside;
    }

    /** The texts that escaped translation, whole or in part: what lies outside their marks, less
        the punctuation that joins a translated text to data ("«Firmware Upgrade»: K-Dorn"),
        unless `isData`. */
    inline juce::StringArray unmarked (const std::vector<Shown>& shown, const std::function<bool (const juce::String&)>& isData)
    {
        juce::StringArray escaped;
        for (const auto& s : shown)
            if (const auto outside = outsideMarks (s.text).trim().trimCharactersAtStart (":;,. ").trimCharactersAtEnd (":;,. ");
                ! isData (outside))
                escaped.addIfNotAlreadyThere (s.where + ": \"" + s.text + "\"");
        return escaped;
    }

    /** The titles and texts of the boxes and dialogs shown (a file chooser's text is its patterns),
        then `more`, each said to be in `moreWhere`. */
    inline std::vector<Shown> promptTexts (const ScriptedPrompts& prompts, const juce::StringArray& more, const juce::String& moreWhere)
    {
        std::vector<Shown> texts;
        for (const auto& s : prompts.shown)
        {
            texts.push_back ({ s.title, "a prompt's title" });
            if (s.text.isNotEmpty() && s.what != ScriptedPrompts::What::openChooser && s.what != ScriptedPrompts::What::saveChooser)
                texts.push_back ({ s.text, "the box \"" + s.title + "\"" });
        }
        for (const auto& t : more)
            texts.push_back ({ t, moreWhere });
        return texts;
    }

    /** The labels and text buttons of a tree whose text does not fit as it is drawn (cut off
        with an ellipsis, wrapped in a box made for one line, out of its box), with the reason.
        Only texts `check` accepts are measured (data such as port names is not the layout's).
        Unless `smallerAllowed`, a text set smaller than its size to fit counts as not fitting. */
    inline juce::StringArray misfits (juce::Component& c, const std::function<bool (const juce::String&)>& check, bool smallerAllowed)
    {
        juce::StringArray found;
        const auto where = nameOf (c);
        auto judge = [&] (const juce::String& text, const juce::Font& drawnWith, float size, juce::Rectangle<int> area,
                          juce::Justification justification, float minScale, bool oneLine)
        {
            if (! TextFitLookAndFeel::fits (text, drawnWith, area, justification, minScale, oneLine))
                found.add (where + " \"" + text + "\": cut off or wrapped in " + area.toString());
            else if (! smallerAllowed && drawnWith.getHeight() < size - 0.01f)
                found.add (where + " \"" + text + "\": set at " + juce::String (drawnWith.getHeight(), 1) + " px, not "
                           + juce::String (size, 1) + ", to fit");
        };
        if (auto* label = dynamic_cast<juce::Label*> (&c); label != nullptr && check (label->getText()) && label->isVisible())
        {
            const auto font = label->getLookAndFeel().getLabelFont (*label);
            const auto area = label->getLookAndFeel().getLabelBorderSize (*label).subtractedFrom (label->getLocalBounds());
            judge (label->getText(), font, label->getFont().getHeight(), area, label->getJustificationType(),
                   label->getMinimumHorizontalScale(), (int) ((float) area.getHeight() / label->getFont().getHeight()) <= 1);
        }
        if (auto* button = dynamic_cast<juce::TextButton*> (&c); button != nullptr && check (button->getButtonText()))
        {
            const auto font = button->getLookAndFeel().getTextButtonFont (*button, button->getHeight());
            judge (button->getButtonText(), font, juce::jmin (15.0f, (float) button->getHeight() * 0.6f),
                   TextFitLookAndFeel::buttonTextArea (*button, font), juce::Justification::centred, 0.0f, true);
        }
        if (auto* box = dynamic_cast<juce::ComboBox*> (&c))
        {
            // Each item as the box shows it when chosen.
            const int selected = box->getSelectedId();
            for (int i = 0; i < box->getNumItems(); ++i)
            {
                box->setSelectedItemIndex (i, juce::dontSendNotification);
                for (auto* child : box->getChildren())
                    found.addArray (misfits (*child, check, smallerAllowed));
            }
            box->setSelectedId (selected, juce::dontSendNotification);
            return found;
        }
        for (auto* child : c.getChildren())
            found.addArray (misfits (*child, check, smallerAllowed));
        return found;
    }
} // namespace TextProof
