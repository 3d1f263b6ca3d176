#include "shell/SingleInstance.h"

#include <gtest/gtest.h>

namespace
{
    juce::String uniqueKey() { return "test|" + juce::Uuid().toString(); }

    bool pumpUntil (const std::function<bool()>& done)
    {
        for (int i = 0; i < 100 && ! done(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        return done();
    }
} // namespace

TEST (SingleInstanceTest, ASecondStartAsksTheFirstToComeForward)
{
    const auto key = uniqueKey();
    int calls = 0;
    SingleInstance first (key, [&] { ++calls; });
    ASSERT_TRUE (first.claim());

    {
        SingleInstance second (key, [] { FAIL() << "the second instance never answers"; });
        EXPECT_FALSE (second.claim());
    }
    EXPECT_TRUE (pumpUntil ([&] { return calls == 1; }));

    SingleInstance third (key, {});
    EXPECT_FALSE (third.claim());
    EXPECT_TRUE (pumpUntil ([&] { return calls == 2; }));
}

TEST (SingleInstanceTest, OtherKeysRunSideBySideAndTheLockEndsWithItsHolder)
{
    const auto key = uniqueKey();
    {
        SingleInstance first (key, {});
        ASSERT_TRUE (first.claim());

        SingleInstance other (uniqueKey(), {});
        EXPECT_TRUE (other.claim());
    }
    SingleInstance next (key, {});
    EXPECT_TRUE (next.claim());
}
