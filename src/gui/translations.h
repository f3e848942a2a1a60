#pragma once
// The language of Qt's own texts (the buttons of message boxes, the file dialog): the window is
// Chinese, so they are too, unless the user's locale asks for English.

class QCoreApplication;
class QTranslator;

namespace wxp::gui {

enum class QtLanguage { Chinese, English };

// The language the locale variables ask for, taken in the order the C library takes them
// (LC_ALL, LC_MESSAGES, LANG; the first one set decides). Null or empty: not set.
QtLanguage QtLanguageFor(const char* lcAll, const char* lcMessages, const char* lang);
// QtLanguageFor this process's environment.
QtLanguage QtLanguageOfEnvironment();

// Installs Qt's translations of its own texts for `language` into `app` (English needs none)
// and sets the default locale to match. Returns the translator, owned by `app`, or null when
// none was installed (English, or Qt's translations are not on the system).
QTranslator* InstallQtTranslations(QCoreApplication& app, QtLanguage language);

}  // namespace wxp::gui
