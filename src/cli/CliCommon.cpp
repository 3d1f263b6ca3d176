#include "CliCommon.h"

#include <iostream>

namespace Cli
{
    juce::String Args::takeOption (const juce::String& name)
    {
        const int i = args.indexOf (name);
        if (i < 0)
            return {};
        if (i + 1 >= args.size())
            throw UsageError (name.toStdString() + " needs a value");
        auto value = args[i + 1];
        args.removeRange (i, 2);
        return value;
    }

    bool Args::takeFlag (const juce::String& name)
    {
        const int i = args.indexOf (name);
        if (i < 0)
            return false;
        args.remove (i);
        return true;
    }

    juce::String Args::takePositional()
    {
        for (int i = 0; i < args.size(); ++i)
        {
            if (! args[i].startsWith ("--") || args[i] == "-")
            {
                auto value = args[i];
                args.remove (i);
                return value;
            }
        }
        return {};
    }

    void Args::expectEnd() const
    {
        if (! args.isEmpty())
            throw UsageError ("unexpected argument: " + args[0].toStdString());
    }

    void printLine (const juce::String& text)
    {
        std::cout << text.toStdString() << std::endl;
    }

    int fail (const juce::String& text)
    {
        std::cout.flush();
        std::cerr << text.toStdString() << std::endl;
        return Exit::failure;
    }

    int parseInt (const juce::String& text, const juce::String& what)
    {
        const auto t = text.trim();
        if (t.isEmpty() || ! t.trimCharactersAtStart ("-").containsOnly ("0123456789") || t.length() > 10)
            throw UsageError ((what + " needs a number, got \"" + text + "\"").toStdString());
        return t.getIntValue();
    }
} // namespace Cli
