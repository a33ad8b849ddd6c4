// The page's long requests: followed by the name the page gives them,
// stopped when asked, even when the wish comes before the request.
#include "studio/tasks.h"

#include <gtest/gtest.h>

namespace {

// Sixteen lowercase hex characters, the form these tests expect to be followed; the last test
// shows uppercase, non-hex, short or 65-character names are not.
const std::string kName = "0123456789abcdef";

TEST(TasksTest, FollowsATaskByItsNameWhileItRuns) {
    Tasks tasks;
    TaskState state;
    EXPECT_FALSE(tasks.StateOf(kName, state)) << "nothing runs yet";
    {
        // The scope starts following the name when built and stops when destroyed, as the check
        // after this block shows.
        TaskScope scope(tasks, kName);
        ASSERT_TRUE(tasks.StateOf(kName, state));
        EXPECT_EQ(state.doing, "") << "begun, no step yet";
        // Step records progress and returns true while no stop is pending for the name.
        EXPECT_TRUE(scope.progress().Step("decoding frame", 120, 783));
        ASSERT_TRUE(tasks.StateOf(kName, state));
        EXPECT_EQ(state.doing, "decoding frame");
        EXPECT_EQ(state.done, 120u);
        EXPECT_EQ(state.all, 783u);
        EXPECT_FALSE(tasks.StateOf("0123456789abcdee", state)) << "another name";
    }
    EXPECT_FALSE(tasks.StateOf(kName, state)) << "ended with its request";
}

TEST(TasksTest, StopsATaskAtItsNextStepEvenWhenAskedBeforeItBegins) {
    Tasks tasks;
    {
        TaskScope scope(tasks, kName);
        EXPECT_TRUE(scope.progress().Step("writing file", 1, 10));
        tasks.Stop(kName);
        EXPECT_FALSE(scope.progress().Step("writing file", 2, 10));
    }
    // A stop for a name nothing runs under is kept until a scope under that name takes its first
    // Step.
    tasks.Stop("fedcba9876543210");  // its request still on its way
    {
        TaskScope early(tasks, "fedcba9876543210");
        EXPECT_FALSE(early.progress().Step("decoding frame", 1, 2));
    }
    TaskScope again(tasks, "fedcba9876543210");
    // The earlier scope used up the pending stop, so this one runs.
    EXPECT_TRUE(again.progress().Step("decoding frame", 1, 2)) << "a wish to stop is taken once";
}

TEST(TasksTest, AnUnusableNameIsARequestNobodyFollows) {
    Tasks tasks;
    for (const std::string& name : std::vector<std::string>{"", "0123456", "0123456789ABCDEF", "0123456789abcdeg",
                                                          std::string(65, 'a')}) {
        // The stop is asked first, yet Step still returns true and StateOf finds nothing.
        tasks.Stop(name);
        TaskScope scope(tasks, name);
        TaskState state;
        EXPECT_TRUE(scope.progress().Step("writing file", 1, 2)) << name;
        EXPECT_FALSE(tasks.StateOf(name, state)) << name;
    }
}

}  // namespace
