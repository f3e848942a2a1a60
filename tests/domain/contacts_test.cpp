#include "domain/contacts.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace wxp::domain {
namespace {

Contact Friend(const std::string& key, const std::string& name) {
    return Contact{.userName = "@" + key, .name = name};
}

// Every change as one line, with what the list reads at that moment.
class Recorder final : public ContactListener {
  public:
    void OnAppended(const ContactList& list, std::size_t first, std::size_t count) override {
        lines.push_back("append " + std::to_string(first) + "+" + std::to_string(count) + " of " +
                        std::to_string(list.Count()));
    }
    void OnCleared(const ContactList& list) override {
        lines.push_back("clear of " + std::to_string(list.Count()));
    }
    void OnRemoved(const ContactList& list, std::size_t index) override {
        lines.push_back("remove " + std::to_string(index) + " of " + std::to_string(list.Count()));
    }
    void OnTicksChanged(const ContactList&, std::size_t first, std::size_t count) override {
        lines.push_back("ticks " + std::to_string(first) + "+" + std::to_string(count));
    }
    std::vector<std::string> lines;
};

TEST(ContactListTest, KeyIndexFollowsRemovalsAndRefusesKnownKeys) {
    ContactList list;
    ASSERT_EQ(list.Add({Friend("a", "甲"), Friend("b", "乙"), Friend("c", "丙"),
                        Friend("a", "again"), Friend("d", "丁")}),
              4u);
    ASSERT_TRUE(list.SetTicked(2, true));

    ASSERT_TRUE(list.Remove("@b"));
    EXPECT_FALSE(list.Remove("@b"));
    EXPECT_EQ(list.IndexOf("@b"), std::nullopt);
    EXPECT_EQ(list.IndexOf("@a"), 0u);
    EXPECT_EQ(list.IndexOf("@c"), 1u);
    EXPECT_EQ(list.IndexOf("@d"), 2u);
    // The tick and the number stay with their contact as it moves up.
    EXPECT_TRUE(list.IsTicked(1));
    EXPECT_EQ(list.At(1)->ordinal, 3);

    // A key taken out may come back; it is numbered from the list as it is now.
    EXPECT_EQ(list.Add(Friend("b", "乙")), 3u);
    EXPECT_EQ(list.At(3)->ordinal, 4);
    EXPECT_EQ(list.Add(Friend("c", "丙")), std::nullopt);
    EXPECT_EQ(list.IndexOfName("again"), std::nullopt);

    list.Clear();
    EXPECT_EQ(list.IndexOf("@a"), std::nullopt);
    EXPECT_EQ(list.Add(Friend("a", "甲")), 0u);
    EXPECT_EQ(list.At(0)->ordinal, 1);
}

TEST(ContactListTest, TicksGoBackByNameOntoARefill) {
    ContactList list;
    list.Add(
        {Friend("1", "林小雨"), Friend("2", "老周"), Friend("3", "阿杰"), Friend("4", "群友")});
    list.SetTicked(0, true);
    list.SetTicked(2, true);
    const std::vector<std::string> kept = list.TickedNames();
    ASSERT_EQ(kept, (std::vector<std::string>{"林小雨", "阿杰"}));

    // The next login: new keys, another order, one name twice, one gone.
    list.Clear();
    list.Add({Friend("x", "阿杰"), Friend("y", "老周"), Friend("z", "阿杰"), Friend("w", "群友")});
    const std::vector<std::string> missing = list.TickNames(kept);

    EXPECT_EQ(missing, std::vector<std::string>{"林小雨"});
    EXPECT_EQ(list.TickedIndices(), (std::vector<std::size_t>{0, 2}));

    list.InvertTicks();
    EXPECT_EQ(list.TickedNames(), (std::vector<std::string>{"老周", "群友"}));
}

TEST(ContactListTest, ListenersHearEachChangeInOrderAndMayReadTheList) {
    ContactList list;
    Recorder recorder;
    list.Listeners().Attach(recorder);

    list.Add({Friend("a", "甲"), Friend("b", "乙")});
    list.Add(Friend("a", "甲"));  // known: no change
    list.Add(Friend("c", "丙"));
    list.SetTicked(1, true);
    list.SetTicked(1, true);  // already ticked: no change
    list.Remove("@a");
    list.TickNames({"nobody"});  // ticks nothing: no change
    list.TickAll();
    list.Clear();

    EXPECT_EQ(recorder.lines,
              (std::vector<std::string>{"append 0+2 of 2", "append 2+1 of 3", "ticks 1+1",
                                        "remove 0 of 2", "ticks 0+2", "clear of 0"}));
    list.Listeners().Detach(recorder);
}

// Two loaders at once: each append is heard with the place it was made at, in that order, so
// a view that replays the notices ends up with the list's rows.
TEST(ContactListTest, ConcurrentAppendsAreHeardInTheOrderMade) {
    ContactList list;
    struct Tally final : ContactListener {
        void OnAppended(const ContactList&, std::size_t first, std::size_t count) override {
            if (first != seen) gaps++;
            seen = first + count;
        }
        std::size_t seen = 0;
        int gaps = 0;
    } tally;
    list.Listeners().Attach(tally);
    const auto load = [&list](char who) {
        for (int i = 0; i < 2000; ++i)
            list.Add(Friend(std::string(1, who) + std::to_string(i), "n"));
    };
    std::thread one(load, 'a');
    std::thread two(load, 'b');
    one.join();
    two.join();
    list.Listeners().Detach(tally);

    EXPECT_EQ(tally.gaps, 0);
    EXPECT_EQ(tally.seen, 4000u);
    EXPECT_EQ(list.IndexOf("@b1999").has_value(), true);
}

}  // namespace
}  // namespace wxp::domain
