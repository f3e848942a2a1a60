#pragma once

#include <QApplication>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <ostream>
#include <QString>
#include <QStringList>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "app/window_state.h"
#include "gui/dialogs.h"
#include "gui/main_window.h"
#include "gui/marketing_actions.h"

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
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace wxp::gui::testing {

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
    QString OpenFile(QWidget*, const QString& filter) override {
        filters.push_back(filter);
        return chosenFile;
    }

    std::deque<bool> answers;  // Confirm answers in order; none left: Cancel
    QString chosenFile;        // empty: the user cancels
    QStringList questions;
    QStringList messages;
    QStringList filters;
};

// Records what the window asked of the store; every write succeeds unless told otherwise.
class RecordingStore final : public MarketingActions {
public:
    bool AddFlow(const marketing::FlowRecord& flow) override {
        added.push_back(flow);
        return succeed;
    }
    bool ModifyFlow(int row, const marketing::FlowRecord& flow) override {
        modified.emplace_back(row, flow);
        return succeed;
    }
    bool DeleteFlow(int row) override {
        deletedFlows.push_back(row);
        return succeed;
    }
    bool DeleteAllFlows() override {
        ++deleteAllCalls;
        return succeed;
    }
    bool AddContent(marketing::ContentTable table, std::string_view content) override {
        addedContents.emplace_back(table, std::string(content));
        return succeed;
    }
    bool DeleteContent(marketing::ContentTable table, int row) override {
        deletedContents.emplace_back(table, row);
        return succeed;
    }
    void ReloadLists() override { ++reloads; }

    bool succeed = true;
    std::vector<marketing::FlowRecord> added;
    std::vector<std::pair<int, marketing::FlowRecord>> modified;
    std::vector<int> deletedFlows;
    int deleteAllCalls = 0;
    std::vector<std::pair<marketing::ContentTable, std::string>> addedContents;
    std::vector<std::pair<marketing::ContentTable, int>> deletedContents;
    int reloads = 0;
};

// Lets queued notices reach the window.
inline void Settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

}  // namespace wxp::gui::testing
