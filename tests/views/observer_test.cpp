#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "views/window_observer.h"
#include "views/window_state.h"

namespace wxp::views {
namespace {

// Records every call as text. Inside each call it reads the model back, which both proves the
// change is already applied and would deadlock if the call came under the model's lock.
class RecordingObserver : public WindowObserver {
  public:
    std::vector<std::string> Events() {
        std::lock_guard lock(mutex_);
        return events_;
    }

    void RowsAppended(const TableModel& list, std::size_t first, std::size_t count) override {
        Record("appended " + list.Name() + " " + std::to_string(first) + "+" +
               std::to_string(count) + " now " + std::to_string(list.RowCount()) +
               " first=" + list.Cell(first, 0));
    }
    void CellChanged(const TableModel& list, std::size_t row, std::size_t column) override {
        Record("cell " + std::to_string(row) + "," + std::to_string(column) + "=" +
               list.Cell(row, column));
    }
    void RowRemoved(const TableModel& list, std::size_t row) override {
        Record("removed " + std::to_string(row) + " now " + std::to_string(list.RowCount()));
    }
    void ListCleared(const TableModel& list) override {
        Record("cleared now " + std::to_string(list.RowCount()));
    }
    void BoolChanged(const BoolControl& control, bool value) override {
        Record(control.Name() + (value ? "=1" : "=0") + (control.Get() == value ? "" : " stale"));
    }
    void TextChanged(const TextControl& control, const std::string& value) override {
        Record(control.Name() + "=" + value);
    }
    void PictureChanged(const PictureControl& control, const std::string& bytes) override {
        Record("picture " + std::to_string(bytes.size()) + "/" +
               std::to_string(control.Get().size()));
    }
    void PromptAppended(const PromptBox& box, std::string_view text) override {
        Record("prompt +" + std::string(text) + " len " + std::to_string(box.Text().size()));
    }
    void PromptCleared(const PromptBox& box) override {
        Record("prompt cleared " + std::to_string(box.Text().size()));
    }

  private:
    void Record(std::string event) {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
    }
    std::mutex mutex_;
    std::vector<std::string> events_;
};

TEST(ObserverTest, HearsEveryChangeAfterItIsApplied) {
    domain::Model windowModel;
    WindowState window{windowModel};
    RecordingObserver observer;
    window.observers.Attach(observer);

    TableModel contents{"b_群发超级列表框", {{"序号", 50}, {"发送的内容", 180}}, window.observers};
    contents.AppendRow({"1", "A"});
    contents.AppendRows({{"2", "B"}, {"3", "C"}});
    contents.SetCell(1, 1, "B2");
    contents.RemoveRow(0);
    contents.Clear();
    window.groupBroadcastOn.Set(true);
    window.groupBroadcastOn.Set(true);  // unchanged: no call
    window.greeting.Set("4");
    window.picture.Set("PNG");
    window.AppendPrompt("line\r\n");
    window.prompt.Clear();

    EXPECT_EQ(observer.Events(), (std::vector<std::string>{
                                     "appended b_群发超级列表框 0+1 now 1 first=1",
                                     "appended b_群发超级列表框 1+2 now 3 first=2",
                                     "cell 1,1=B2",
                                     "removed 0 now 2",
                                     "cleared now 0",
                                     "b_开启选择框=1",
                                     "a_发送消息编辑框=4",
                                     "picture 3/3",
                                     "prompt +line\r\n len 6",
                                     "prompt cleared 0",
                                 }));

    window.observers.Detach(observer);
    window.AppendPrompt("unheard\r\n");
    EXPECT_EQ(observer.Events().size(), 10u);
}

// A front end mirrors a list by replaying its notifications, so the calls about one list must
// come in the order the changes were applied, even with several writers.
TEST(ObserverTest, AppendsFromSeveralThreadsAreHeardInOrder) {
    domain::Model windowModel;
    WindowState window{windowModel};
    struct Firsts : WindowObserver {
        std::mutex mutex;
        std::vector<std::size_t> firsts;
        void RowsAppended(const TableModel&, std::size_t first, std::size_t) override {
            std::lock_guard lock(mutex);
            firsts.push_back(first);
        }
    } observer;
    window.observers.Attach(observer);

    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w)
        writers.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) window.eventLog.AppendRow({"x"});
        });
    for (auto& writer : writers) writer.join();

    ASSERT_EQ(observer.firsts.size(), 4000u);
    for (std::size_t i = 0; i < observer.firsts.size(); ++i) ASSERT_EQ(observer.firsts[i], i);
}

TEST(ObserverTest, DetachWhileAnotherThreadNotifiesIsSafe) {
    domain::Model windowModel;
    WindowState window{windowModel};
    std::atomic<bool> running{true};
    std::atomic<std::uint64_t> appended{0};
    std::thread writer([&] {
        while (running) {
            window.AppendPrompt("x");
            ++appended;
        }
    });
    // Until the writer has finished `more` appends after this call: the second of them began
    // after the call, so every observer attached before it was notified.
    const auto writerPasses = [&](std::uint64_t more) {
        const std::uint64_t from = appended;
        while (appended < from + more) std::this_thread::yield();
    };
    struct Counting : WindowObserver {
        // Written by the writer thread, read only after Detach: TSan checks the hand-over.
        int calls = 0;
        void PromptAppended(const PromptBox&, std::string_view) override { ++calls; }
    };
    for (int i = 0; i < 200; ++i) {
        Counting observer;  // destroyed right after Detach: no call may reach it then
        window.observers.Attach(observer);
        writerPasses(2);
        window.observers.Detach(observer);
        const int atDetach = observer.calls;
        EXPECT_GE(atDetach, 1) << "an attached observer is notified";
        writerPasses(2);
        EXPECT_EQ(observer.calls, atDetach) << "no call after Detach";
    }
    running = false;
    writer.join();
}

}  // namespace
}  // namespace wxp::views
