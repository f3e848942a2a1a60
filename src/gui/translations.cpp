/*
 * Chooses from the locale environment whether Qt's built-in texts are Chinese or English, and
 * loads Qt's own translation catalogue for Chinese.
 */
#include "gui/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstdlib>
#include <string_view>

namespace wxp::gui {

QtLanguage QtLanguageFor(const char* lcAll, const char* lcMessages, const char* lang) {
    for (const char* value : {lcAll, lcMessages, lang}) {
        if (value == nullptr || *value == '\0') continue;
        // Only the first variable that is set counts. LC_ALL empty and LANG en_US.UTF-8 gives
        // English; values such as C or zh_CN give Chinese.
        return std::string_view(value).starts_with("en") ? QtLanguage::English
                                                         : QtLanguage::Chinese;
    }
    return QtLanguage::Chinese;
}

QtLanguage QtLanguageOfEnvironment() {
    return QtLanguageFor(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}

QTranslator* InstallQtTranslations(QCoreApplication& app, QtLanguage language) {
    if (language == QtLanguage::English) {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        return nullptr;
    }
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    QLocale::setDefault(chinese);
    auto* translator = new QTranslator(&app);
    // qtbase holds the texts of the widgets and dialogs; Debian ships it in
    // qt6-translations-l10n.
    if (!translator->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        // The default locale stays Chinese even when no catalogue loads, so only the texts go
        // untranslated.
        delete translator;
        return nullptr;
    }
    return translator;
}

}  // namespace wxp::gui
