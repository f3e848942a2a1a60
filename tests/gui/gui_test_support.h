#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "gui/dialogs.h"
#include "gui/main_window.h"
#include "gui/marketing_actions.h"
#include "views/window_state.h"

// Readable failure messages for Qt geometry.
inline void PrintTo(const QRect& r, std::ostream* os) {
    *os << "QRect(" << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height() << ")";
}
inline void PrintTo(const QSize& s, std::ostream* os) {
    *os << "QSize(" << s.width() << " x " << s.height() << ")";
}
inline void PrintTo(const QPoint& p, std::ostream* os) {
    *os << "QPoint(" << p.x() << ", " << p.y() << ")";
}
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace wxp::gui::testing {

// The child of `root` with the layout name `name`; a missing control fails the test.
template <class W>
W* FindNamed(const QObject& root, const char* name) {
    auto* widget = root.findChild<W*>(QString::fromUtf8(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

// One QApplication for the whole test program (offscreen, set by the test's environment).
inline QApplication& App() {
    static int argc = 1;
    static char name[] = "wxpilot_gui_test";
    static char* argv[] = {name, nullptr};
    static auto* app = new QApplication(argc, argv);
    return *app;
}

// Stands in for the message boxes and the file dialog: answers from a script, records what
// was shown.
class ScriptedDialogs final : public Dialogs {
  public:
    bool Confirm(QWidget*, const QString& text) override {
        questions.push_back(text);
        if (answers.empty()) return false;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void Inform(QWidget*, const QString& text) override { messages.push_back(text); }
    CloseChoice AskClose(QWidget*, const QString& text) override {
        closeQuestions.push_back(text);
        if (closeAnswers.empty()) return CloseChoice::Cancel;
        const CloseChoice answer = closeAnswers.front();
        closeAnswers.pop_front();
        return answer;
    }
    QString OpenFile(QWidget*, const QString& filter) override {
        filters.push_back(filter);
        return chosenFile;
    }
    QString SaveFile(QWidget*, const QString& filter, const QString&,
                     const QString& proposedName) override {
        filters.push_back(filter);
        proposedNames.push_back(proposedName);
        return chosenFile;
    }

    std::deque<bool> answers;              // Confirm answers in order; none left: Cancel
    std::deque<CloseChoice> closeAnswers;  // AskClose answers in order; none left: Cancel
    QString chosenFile;                    // empty: the user cancels
    QStringList questions;
    QStringList messages;
    QStringList closeQuestions;
    QStringList filters;
    QStringList proposedNames;  // SaveFile's
};

// Records what the window asked of the list commands; every edit ends as `result` says (done
// unless told otherwise).
class RecordingActions final : public MarketingActions {
  public:
    EditResult AddFlow(domain::Flow flow) override {
        addedFlows.push_back(std::move(flow));
        return result;
    }
    EditResult ReplaceFlow(std::size_t index, domain::Flow flow) override {
        replacedFlows.emplace_back(index, std::move(flow));
        return result;
    }
    EditResult RemoveFlow(std::size_t index) override {
        removedFlows.push_back(index);
        return result;
    }
    EditResult MoveFlow(std::size_t from, std::size_t to) override {
        movedFlows.emplace_back(from, to);
        return result;
    }
    EditResult RemoveAllFlows() override {
        ++removeAlls;
        return result;
    }
    EditResult AddContent(domain::BroadcastList list, domain::Content content) override {
        addedContents.emplace_back(list, std::move(content));
        return result;
    }
    EditResult RemoveContent(domain::BroadcastList list, std::size_t index) override {
        removedContents.emplace_back(list, index);
        return result;
    }

    EditResult result;
    std::vector<domain::Flow> addedFlows;
    std::vector<std::pair<std::size_t, domain::Flow>> replacedFlows;
    std::vector<std::size_t> removedFlows;
    std::vector<std::pair<std::size_t, std::size_t>> movedFlows;
    int removeAlls = 0;
    std::vector<std::pair<domain::BroadcastList, domain::Content>> addedContents;
    std::vector<std::pair<domain::BroadcastList, std::size_t>> removedContents;
};

// Lets queued notices reach the window.
inline void Settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// Runs the window's events until `condition` holds or five seconds have passed.
inline bool PumpUntil(const std::function<bool()>& condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace wxp::gui::testing
