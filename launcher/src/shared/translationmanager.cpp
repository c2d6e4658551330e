/*
 * Chooses, loads and installs the launcher's Qt translation. Every load first removes the
 * installed translator and creates a new QTranslator. It then tries the requested code, its base
 * language and the default in turn, recording the one that loaded in m_currentLanguage. Settings
 * are opened through the injected factory each time they are read or written. Codes are checked
 * against SUPPORTED_LANGUAGES, and files are looked up in the configured folder or in a Resources
 * folder beside the executable's folder.
 */
#include "shared/translationmanager.h"

#include "shared/launcheruserstore.h"

#include <QCoreApplication>
#include <QMessageLogger>

namespace shared {

namespace {

// Passed as the file name to QMessageLogger, which logs here under the category named "default".
const char* const LOG_FILE = "launcher/src/shared/translationmanager";

QString baseLanguage(const QString& code)
{
    // Everything before the first hyphen: "pt-BR" gives "pt", and a code without a hyphen comes
    // back unchanged.
    return code.section(QLatin1Char('-'), 0, 0);
}

} // namespace

const std::vector<TLanguage> SUPPORTED_LANGUAGES = {
    {QStringLiteral("en"), QStringLiteral("English")},    {QStringLiteral("de"), QStringLiteral("Deutsch")},
    {QStringLiteral("fr"), QStringLiteral("Français")},   {QStringLiteral("pl"), QStringLiteral("Polski")},
    {QStringLiteral("es"), QStringLiteral("Español")},    {QStringLiteral("tr"), QStringLiteral("Türkçe")},
    {QStringLiteral("pt"), QStringLiteral("Português")},  {QStringLiteral("pt-BR"), QStringLiteral("Português (BR)")},
    {QStringLiteral("uk"), QStringLiteral("Українська")}, {QStringLiteral("ru"), QStringLiteral("Русский")},
    {QStringLiteral("it"), QStringLiteral("Italiano")},   {QStringLiteral("sv"), QStringLiteral("Svenska")},
};

const QString TTranslationManager::SETTING_LANGUAGE = QStringLiteral("language");
const QString TTranslationManager::DEFAULT_LANGUAGE = QStringLiteral("en");

TTranslationManager::TTranslationManager() : TTranslationManager(&openLauncherUserSettings, QString()) { }

TTranslationManager::TTranslationManager(TSettingsFactory openSettings, QString translationDirectory)
    : m_openSettings(std::move(openSettings)),
      m_translationDirectory(std::move(translationDirectory))
{ }

TTranslationManager::~TTranslationManager()
{
    // Uninstalling first keeps the application from holding a translator that is about to be
    // destroyed.
    removeTranslation();
}

bool TTranslationManager::loadTranslation()
{
    // The settings object from the factory lives only for this statement. An empty or unsupported
    // saved code falls through to the system language.
    const QString saved = m_openSettings()->value(SETTING_LANGUAGE).toString();
    if (!saved.isEmpty() && isSupported(saved)) {
        return loadTranslation(saved);
    }
    return loadTranslation(detectSystemLanguage());
}

bool TTranslationManager::loadTranslation(const QString& code)
{
    // removeTranslation also clears m_currentLanguage. Only the fallback branches set it, so an
    // empty value later means code itself loaded.
    removeTranslation();
    m_translator = std::make_unique<QTranslator>();

    bool loaded = tryLoad(code);
    // Take "pt-BR" with no launcher.pt-BR file. launcher.pt is tried next and the current language
    // becomes "pt". If that fails too, "en" is tried.
    if (!loaded && code.contains(QLatin1Char('-'))) {
        loaded = tryLoad(baseLanguage(code));
        if (loaded) {
            m_currentLanguage = baseLanguage(code);
        }
    }
    if (!loaded && code != DEFAULT_LANGUAGE) {
        loaded = tryLoad(DEFAULT_LANGUAGE);
        if (loaded) {
            m_currentLanguage = DEFAULT_LANGUAGE;
        }
    }
    // With no file loaded, the translator is dropped so nothing is installed, yet the current
    // language still reads as the default.
    if (!loaded) {
        QMessageLogger(LOG_FILE, __LINE__, nullptr, "default").warning().noquote()
            << "Failed to load any translation file";
        m_translator.reset();
        m_currentLanguage = DEFAULT_LANGUAGE;
        return false;
    }

    if (m_currentLanguage.isEmpty()) {
        m_currentLanguage = code;
    }
    QMessageLogger(LOG_FILE, __LINE__, nullptr, "default").info().noquote()
        << "Loaded translation for language:" << m_currentLanguage;
    // The result is whether Qt accepted the translator, not only whether a file loaded.
    return QCoreApplication::installTranslator(m_translator.get());
}

void TTranslationManager::removeTranslation()
{
    if (m_translator) {
        QCoreApplication::removeTranslator(m_translator.get());
        m_translator.reset();
    }
    m_currentLanguage.clear();
}

bool TTranslationManager::selectLanguage(const QString& code)
{
    // The code is compared with the language actually loaded. If "pt" was loaded as the fallback
    // for "pt-BR", picking "pt-BR" again saves it and loads once more.
    if (!isSupported(code) || code == m_currentLanguage) {
        return false;
    }
    m_openSettings()->setValue(SETTING_LANGUAGE, code);
    // The load result is not used: the choice stays saved and true is returned even when no file
    // loaded.
    loadTranslation(code);
    return true;
}

QString TTranslationManager::detectSystemLanguage() const
{
    return languageForLocale(QLocale::system());
}

QString TTranslationManager::languageForLocale(const QLocale& locale)
{
    // QLocale::bcp47Name() drops the territory whenever it is the language's
    // most likely one, so a Brazilian locale reads "pt" there; the locale's name
    // ("pt_BR") always carries it.
    const QString code = locale.name().replace(QLatin1Char('_'), QLatin1Char('-'));
    // "de_AT" becomes "de-AT", which is not in the list, so the base "de" is tried next.
    if (isSupported(code)) {
        return code;
    }
    if (isSupported(baseLanguage(code))) {
        return baseLanguage(code);
    }
    return DEFAULT_LANGUAGE;
}

bool TTranslationManager::isSupported(const QString& code)
{
    for (const TLanguage& language : SUPPORTED_LANGUAGES) {
        if (language.code == code) {
            return true;
        }
    }
    return false;
}

QString TTranslationManager::translationDirectory() const
{
    if (!m_translationDirectory.isEmpty()) {
        return m_translationDirectory;
    }
    // This is the Resources folder next to the folder holding the executable.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../Resources/");
}

bool TTranslationManager::tryLoad(const QString& code)
{
    // QTranslator also tries this name with ".qm" appended, so "pt" looks for launcher.pt.qm in
    // the folder.
    return m_translator->load(QStringLiteral("launcher.") + code, translationDirectory());
}

} // namespace shared
