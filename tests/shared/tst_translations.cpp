#include "logcapture.h"
#include "shared/translationmanager.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QTranslator>
#include <QXmlStreamReader>
#include <QtTest>

#include <map>

using korvane::test::binaryPath;
using korvane::test::LogCapture;
using korvane::test::sourcePath;
using shared::TTranslationManager;

namespace {

// id -> (English source, translation) of one .ts file.
using TCatalogue = std::map<QString, std::pair<QString, QString>>;

TCatalogue readTs(const QString& path)
{
    TCatalogue catalogue;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return catalogue;
    }
    QXmlStreamReader xml(&file);
    QString id;
    QString source;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) {
            continue;
        }
        if (xml.name() == QLatin1String("message")) {
            id = xml.attributes().value(QLatin1String("id")).toString();
        } else if (xml.name() == QLatin1String("source")) {
            source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            catalogue[id] = {source, xml.readElementText()};
        }
    }
    return xml.hasError() ? TCatalogue() : catalogue;
}

QString tsPath(const QString& code)
{
    return sourcePath(QStringLiteral("launcher/translations/launcher.%1.ts").arg(code));
}

QString qmDirectory()
{
    return binaryPath(QStringLiteral("Resources"));
}

// Every literal id the launcher's code looks up.
QSet<QString> idsUsedInCode()
{
    return korvane::test::capturesInLauncherSources(QRegularExpression(QStringLiteral(R"(qtTrId\(\s*"([^"]+)\")")), 1);
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

QStringList placeholders(const QString& text)
{
    static const QRegularExpression placeholder(QStringLiteral("%\\d+"));
    QStringList found;
    for (const QRegularExpressionMatch& match : placeholder.globalMatch(text)) {
        found << match.captured();
    }
    return sorted(found);
}

QStringList tags(const QString& text)
{
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    QStringList found;
    for (const QRegularExpressionMatch& match : tag.globalMatch(text)) {
        found << match.captured();
    }
    return found;
}

// Texts that are rightly the same as the English one.
bool sameAsEnglishIsRight(const QString& code, const QString& id)
{
    return id == QLatin1String("launcher.uninstall.no") && (code == QLatin1String("es") || code == QLatin1String("it"));
}

} // namespace

class TestTranslations : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void catalogue_data();
    void catalogue();
    void noFilesBeyondTheSupportedLanguages();
    void languageForLocale_data();
    void languageForLocale();
    void startLanguage_data();
    void startLanguage();
    void selectLanguage();

private:
    std::unique_ptr<TTranslationManager> manager(const QStringList& shippedLanguages);
    std::unique_ptr<QSettings> settings() const;

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestTranslations::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestTranslations::cleanup()
{
    m_dir.reset();
}

std::unique_ptr<QSettings> TestTranslations::settings() const
{
    return std::make_unique<QSettings>(m_dir->filePath(QStringLiteral("user.ini")), QSettings::IniFormat);
}

// A manager over a folder holding the compiled files of shippedLanguages only.
std::unique_ptr<TTranslationManager> TestTranslations::manager(const QStringList& shippedLanguages)
{
    const QString folder = m_dir->filePath(QStringLiteral("Resources"));
    QDir().mkpath(folder);
    for (const QString& code : shippedLanguages) {
        const QString name = QStringLiteral("launcher.%1.qm").arg(code);
        if (!QFile::copy(qmDirectory() + QLatin1Char('/') + name, folder + QLatin1Char('/') + name)) {
            qWarning() << "missing" << name;
        }
    }
    return std::make_unique<TTranslationManager>([this] { return settings(); }, folder);
}

void TestTranslations::catalogue_data()
{
    QTest::addColumn<QString>("code");
    for (const shared::TLanguage& language : shared::SUPPORTED_LANGUAGES) {
        QTest::newRow(qPrintable(language.code)) << language.code;
    }
}

// Every language has every text the code asks for and the English file has,
// translated, with the English text's placeholders and markup, and its compiled
// file loads and answers by id.
void TestTranslations::catalogue()
{
    QFETCH(QString, code);
    const TCatalogue english = readTs(tsPath(QStringLiteral("en")));
    const TCatalogue texts = readTs(tsPath(code));
    QVERIFY2(!english.empty(), "launcher.en.ts is missing or unreadable");
    QVERIFY2(!texts.empty(), qPrintable(tsPath(code) + " is missing or unreadable"));

    for (const QString& id : idsUsedInCode()) {
        QVERIFY2(texts.count(id) == 1, qPrintable(code + ": no text for " + id));
    }
    QStringList englishIds;
    QStringList ids;
    for (const auto& [id, text] : english) {
        englishIds << id;
    }
    for (const auto& [id, text] : texts) {
        ids << id;
    }
    QCOMPARE(ids, englishIds);

    QTranslator translator;
    QVERIFY2(translator.load(QStringLiteral("launcher.") + code, qmDirectory()),
             qPrintable("launcher." + code + ".qm does not load from " + qmDirectory()));

    for (const auto& [id, text] : texts) {
        const QString& englishText = english.at(id).second;
        const QString& translation = text.second;
        QVERIFY2(!translation.trimmed().isEmpty(), qPrintable(code + ": empty text for " + id));
        QCOMPARE(text.first, englishText);
        if (code != QLatin1String("en") && !sameAsEnglishIsRight(code, id)) {
            QVERIFY2(translation != englishText, qPrintable(code + ": English text kept for " + id));
        }
        QCOMPARE(placeholders(translation), placeholders(englishText));
        QCOMPARE(tags(translation), tags(englishText));
        QCOMPARE(translator.translate(nullptr, id.toUtf8().constData()), translation);
    }
}

void TestTranslations::noFilesBeyondTheSupportedLanguages()
{
    QStringList supported;
    for (const shared::TLanguage& language : shared::SUPPORTED_LANGUAGES) {
        supported << QStringLiteral("launcher.%1.ts").arg(language.code);
    }
    const QStringList files =
        QDir(sourcePath(QStringLiteral("launcher/translations"))).entryList({QStringLiteral("*.ts")}, QDir::Files);
    QCOMPARE(sorted(files), sorted(supported));
}

void TestTranslations::languageForLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("expected");
    // A Brazilian locale's BCP 47 name is plain "pt": the territory must come
    // from the locale's name.
    QTest::newRow("Brazil") << "pt_BR"
                            << "pt-BR";
    QTest::newRow("Portugal") << "pt_PT"
                              << "pt";
    QTest::newRow("Austria falls back to German") << "de_AT"
                                                  << "de";
    QTest::newRow("Mexico falls back to Spanish") << "es_MX"
                                                  << "es";
    QTest::newRow("Ukraine") << "uk_UA"
                             << "uk";
    QTest::newRow("Sweden") << "sv_SE"
                            << "sv";
    QTest::newRow("Turkey") << "tr_TR"
                            << "tr";
    QTest::newRow("Japan falls back to English") << "ja_JP"
                                                 << "en";
    QTest::newRow("C locale") << "C"
                              << "en";
}

void TestTranslations::languageForLocale()
{
    QFETCH(QString, locale);
    QFETCH(QString, expected);
    QCOMPARE(TTranslationManager::languageForLocale(QLocale(locale)), expected);
}

void TestTranslations::startLanguage_data()
{
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QStringList>("shipped");
    QTest::addColumn<QString>("expected"); // "system": whatever this machine's locale gives
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<QString>("yes"); // what qtTrId gives for the yes button afterwards

    const QStringList all{"en", "de", "fr", "pl", "es", "tr", "pt", "pt-BR", "uk", "ru", "it", "sv"};
    QTest::newRow("saved choice") << "de" << all << "de" << true << "Ja";
    QTest::newRow("saved pt-BR") << "pt-BR" << all << "pt-BR" << true << "Sim";
    QTest::newRow("pt-BR missing: pt") << "pt-BR" << QStringList{"en", "pt"} << "pt" << true << "Sim";
    QTest::newRow("language missing: English") << "de" << QStringList{"en"} << "en" << true << "Yes";
    QTest::newRow("upper case is not supported") << "PT" << all << "system" << true << "";
    QTest::newRow("unknown code") << "xx" << all << "system" << true << "";
    QTest::newRow("nothing saved") << "" << all << "system" << true << "";
    QTest::newRow("no files at all") << "de" << QStringList{} << "en" << false << "launcher.uninstall.yes";
}

void TestTranslations::startLanguage()
{
    QFETCH(QString, saved);
    QFETCH(QStringList, shipped);
    QFETCH(QString, expected);
    QFETCH(bool, loaded);
    QFETCH(QString, yes);
    if (!saved.isEmpty()) {
        settings()->setValue(TTranslationManager::SETTING_LANGUAGE, saved);
    }
    auto translations = manager(shipped);
    if (expected == QLatin1String("system")) {
        expected = translations->detectSystemLanguage();
    }

    LogCapture log;
    QCOMPARE(translations->loadTranslation(), loaded);
    QCOMPARE(translations->currentLanguage(), expected);
    QCOMPARE(log.count(QStringLiteral("Failed to load any translation file")), loaded ? 0 : 1);
    if (!yes.isEmpty()) {
        QCOMPARE(qtTrId("launcher.uninstall.yes"), yes);
    }
    // Starting never rewrites the saved choice.
    QCOMPARE(settings()->value(TTranslationManager::SETTING_LANGUAGE).toString(), saved);

    translations.reset();
    QCOMPARE(qtTrId("launcher.uninstall.yes"), QStringLiteral("launcher.uninstall.yes"));
}

void TestTranslations::selectLanguage()
{
    auto translations = manager({"en", "de", "fr"});
    QVERIFY(translations->loadTranslation(QStringLiteral("de")));

    QVERIFY(translations->selectLanguage(QStringLiteral("fr")));
    QCOMPARE(settings()->value(TTranslationManager::SETTING_LANGUAGE).toString(), QStringLiteral("fr"));
    QCOMPARE(translations->currentLanguage(), QStringLiteral("fr"));
    QCOMPARE(qtTrId("launcher.uninstall.yes"), QStringLiteral("Oui"));

    // The language already in use: nothing written, nothing reloaded.
    settings()->remove(TTranslationManager::SETTING_LANGUAGE);
    QVERIFY(!translations->selectLanguage(QStringLiteral("fr")));
    QVERIFY(!settings()->contains(TTranslationManager::SETTING_LANGUAGE));

    // A code the launcher does not ship is refused.
    QVERIFY(!translations->selectLanguage(QStringLiteral("ja")));
    QVERIFY(!settings()->contains(TTranslationManager::SETTING_LANGUAGE));
    QCOMPARE(translations->currentLanguage(), QStringLiteral("fr"));
    QCOMPARE(qtTrId("launcher.uninstall.yes"), QStringLiteral("Oui"));
}

QTEST_GUILESS_MAIN(TestTranslations)
#include "tst_translations.moc"
