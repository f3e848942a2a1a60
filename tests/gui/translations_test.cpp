// Qt's own texts follow the window's language: Chinese unless the locale asks for English.
#include "gui/translations.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QTranslator>

#include "gui_test_support.h"

namespace wxp::gui {
namespace {

TEST(TranslationsTest, TheLocaleVariablesChooseTheLanguageInTheLibrarysOrder) {
    struct Case {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        QtLanguage expected;
    };
    // Each row shows the order of precedence. LC_ALL "zh_CN.UTF-8" beats LC_MESSAGES
    // "en_GB.UTF-8", so the result is Chinese. An empty LC_ALL is passed over, so LANG
    // "en_US.UTF-8" decides and the result is English. Unset variables, empty ones or "C.UTF-8"
    // all give Chinese.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, QtLanguage::Chinese},
        {"", "", "", QtLanguage::Chinese},
        {nullptr, nullptr, "C.UTF-8", QtLanguage::Chinese},
        {nullptr, nullptr, "zh_CN.UTF-8", QtLanguage::Chinese},
        {nullptr, nullptr, "en_US.UTF-8", QtLanguage::English},
        {nullptr, "en_GB.UTF-8", "zh_CN.UTF-8", QtLanguage::English},
        {"zh_CN.UTF-8", "en_GB.UTF-8", "en_US.UTF-8", QtLanguage::Chinese},
        {"en", nullptr, "zh_CN.UTF-8", QtLanguage::English},
        {"", nullptr, "en_US.UTF-8", QtLanguage::English},
    };
    for (const Case& c : cases) {
        // The streamed values name the failing case, with "-" standing for an unset variable.
        EXPECT_EQ(QtLanguageFor(c.lcAll, c.lcMessages, c.lang), c.expected)
            << (c.lcAll ? c.lcAll : "-") << " " << (c.lcMessages ? c.lcMessages : "-") << " "
            << (c.lang ? c.lang : "-");
    }
}

// The message boxes' buttons and the save dialog's title come out in Chinese once Qt's
// translations are in; English needs none.
TEST(TranslationsTest, QtsOwnButtonsAndDialogsSpeakChinese) {
    QApplication& app = testing::App();
    // English needs no translator, so null comes back. For Chinese the installed translator is
    // returned, and the test must remove and delete it.
    EXPECT_EQ(InstallQtTranslations(app, QtLanguage::English), nullptr);
    QTranslator* translator = InstallQtTranslations(app, QtLanguage::Chinese);
    ASSERT_NE(translator, nullptr) << "Qt's translations (qt6-translations-l10n) are missing";

    QMessageBox box(QMessageBox::Question, QStringLiteral("助手"), QStringLiteral("确定删除？"),
                    QMessageBox::Ok | QMessageBox::Cancel);
    // Only Cancel is compared with exact Chinese text. OK and the save dialog's title are only
    // checked to differ from their English source.
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral("取消"));
    EXPECT_NE(box.button(QMessageBox::Ok)->text(), QStringLiteral("OK"));
    EXPECT_NE(QCoreApplication::translate("QFileDialog", "Save As"), QStringLiteral("Save As"));

    // The translator is removed and deleted, and the default locale is reset to C, so later tests
    // on the same application do not see Chinese texts.
    QCoreApplication::removeTranslator(translator);
    delete translator;
    QLocale::setDefault(QLocale::c());
}

}  // namespace
}  // namespace wxp::gui
