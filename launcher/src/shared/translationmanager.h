#pragma once

#include <QLocale>
#include <QSettings>
#include <QString>
#include <QTranslator>

#include <functional>
#include <memory>
#include <vector>

namespace shared {

struct TLanguage
{
    QString code; // file suffix and saved value, e.g. "pt-BR"
    QString nativeName; // what the language choice shows, e.g. "Português (BR)"
};

// The languages the launcher ships texts for, in the order the language choice
// lists them.
extern const std::vector<TLanguage> SUPPORTED_LANGUAGES;

// Picks the launcher's language (saved choice, else the system's, else English),
// loads its "launcher.<code>.qm" and installs it for the whole application.
// Main thread only.
class TTranslationManager
{
public:
    using TSettingsFactory = std::function<std::unique_ptr<QSettings>()>;

    // Key of the saved choice in the launcher's user settings store.
    static const QString SETTING_LANGUAGE;
    static const QString DEFAULT_LANGUAGE;

    // The launcher's user store and the translations beside the executable.
    TTranslationManager();
    // For tests and tools: another store and another folder of .qm files.
    TTranslationManager(TSettingsFactory openSettings, QString translationDirectory);
    ~TTranslationManager();
    TTranslationManager(const TTranslationManager&) = delete;
    TTranslationManager& operator=(const TTranslationManager&) = delete;

    // The start language: the saved choice when it is supported, else the
    // system language.
    bool loadTranslation();
    // Loads code, falling back to its base language ("pt-BR" -> "pt") and then
    // to English. False when no file loaded (the identifiers then show as texts).
    bool loadTranslation(const QString& code);
    void removeTranslation();

    // The user picked code: saves it and loads it. Picking the language already
    // in use writes and reloads nothing; an unsupported code is refused. True
    // when the language changed.
    bool selectLanguage(const QString& code);

    QString detectSystemLanguage() const;
    // The supported language closest to locale: "pt_BR" -> "pt-BR", "de_AT" ->
    // "de", "ja_JP" -> "en".
    static QString languageForLocale(const QLocale& locale);
    static bool isSupported(const QString& code);

    QString translationDirectory() const;
    QString currentLanguage() const { return m_currentLanguage; }

private:
    bool tryLoad(const QString& code);

    std::unique_ptr<QTranslator> m_translator;
    QString m_currentLanguage;
    TSettingsFactory m_openSettings;
    QString m_translationDirectory; // empty: beside the executable
};

} // namespace shared
