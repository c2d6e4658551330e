/*
 * Turns a hand-written JSON description into the published launcher configuration. Every key and
 * value is checked, and the first problem throws TPackagingError with a message that names where
 * it was found. fromDescription validates the root, the launcher and each package through
 * package(), each build through build() and rollout(), and mirror URLs and dates through their
 * helpers. The output holds only known keys, in normalized form. writeFromDescriptionFile reads
 * the description file, picks a serial when signing, adds manifest pins and an optional expiry,
 * and writes the release document.
 */
#include "configurationwriter.h"

#include "atomicwrite.h"
#include "manifestpins.h"
#include "packagingerror.h"
#include "releasesigning.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QStringList>
#include <QTimeZone>
#include <QUrl>

#include <algorithm>

namespace korvane::packaging {

namespace {

// The accepted values, compared after the description's text has been lowercased.
const QStringList OPERATING_SYSTEMS = {QStringLiteral("windows"), QStringLiteral("macos"), QStringLiteral("linux")};
const QStringList ARCHITECTURES = {QStringLiteral("i386"), QStringLiteral("x86_64")};

// where names the spot in the description, for example "package 2, build 0" or "launcher,
// maintenance".
[[noreturn]] void fail(const QString& where, const QString& problem)
{
    throw TPackagingError(QStringLiteral("%1: %2").arg(where, problem));
}

// Any key outside allowed fails, and the message lists the allowed keys.
void checkKeys(const QJsonObject& object, const QString& where, const QStringList& allowed)
{
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (!allowed.contains(it.key())) {
            fail(where,
                 QStringLiteral("unknown key \"%1\" (expected: %2)").arg(it.key(), allowed.join(QStringLiteral(", "))));
        }
    }
}

// A missing optional key returns an undefined value, whose toString() is empty and toBool() is
// false. A present key of any other type fails, including an explicit JSON null.
QJsonValue typed(const QJsonObject& object, const QString& key, QJsonValue::Type type, const QString& where,
                 bool required = false)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined()) {
        if (required) {
            fail(where, QStringLiteral("\"%1\" is missing").arg(key));
        }
        return value;
    }
    if (value.type() != type) {
        fail(where, QStringLiteral("\"%1\" has the wrong type").arg(key));
    }
    return value;
}

QString absoluteUrl(const QJsonObject& object, const QString& key, const QString& where)
{
    const QString text = typed(object, key, QJsonValue::String, where).toString();
    const QUrl url(text, QUrl::StrictMode);
    // An absent or empty value passes unchecked. A text without a scheme, such as "//host/path",
    // is relative and fails.
    if (!text.isEmpty() && (!url.isValid() || url.isRelative() || url.host().isEmpty())) {
        fail(where, QStringLiteral("\"%1\" must be an absolute URL, not '%2'").arg(key, text));
    }
    return text;
}

// Relative URLs are appended to the configuration's folder even when they
// start with '/'; only full URLs and plain relative paths mean what they say.
QString buildUrl(const QJsonObject& object, const QString& key, const QString& where, bool required)
{
    const QString text = typed(object, key, QJsonValue::String, where, required).toString();
    // Checked only when the key is present: a present empty string or a leading '/' fails, while
    // an absent optional key returns an empty string.
    if (object.contains(key) && (text.isEmpty() || text.startsWith(QLatin1Char('/')) || !QUrl(text).isValid())) {
        fail(where,
             QStringLiteral("\"%1\" must be a full URL or a path relative to the configuration, not '%2'")
                 .arg(key, text));
    }
    return text;
}

// A mirror stands for the configuration's folder on another server: only a
// full http or https URL without query or fragment names one. The launcher
// would drop anything else and fall back to fewer mirrors than published.
QString mirrorUrl(const QString& text, const QString& where)
{
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.isRelative() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.hasQuery() || url.hasFragment()) {
        fail(where,
             QStringLiteral("mirror '%1' must be an absolute http or https URL without query or fragment").arg(text));
    }
    return text;
}

// The description's "mirrors" of object (none when absent) followed by extra,
// each checked; a mirror listed twice is refused.
QJsonArray mirrorList(const QJsonObject& object, const QStringList& extra, const QString& where)
{
    QStringList texts;
    const QJsonArray described = typed(object, QStringLiteral("mirrors"), QJsonValue::Array, where).toArray();
    for (const QJsonValue entry : described) {
        // Any non-string entry fails, so a number or an object in "mirrors" is never silently
        // dropped.
        if (!entry.isString()) {
            fail(where, QStringLiteral("\"mirrors\" must hold URL texts"));
        }
        texts << entry.toString();
    }
    // Extra mirrors from the command line follow the described ones. Duplicates are found by exact
    // text, so two spellings of one server count as different mirrors.
    texts << extra;
    QJsonArray result;
    QSet<QString> seen;
    for (const QString& text : texts) {
        const QString url = mirrorUrl(text, where);
        if (seen.contains(url)) {
            fail(where, QStringLiteral("mirror '%1' is listed twice").arg(url));
        }
        seen.insert(url);
        result.append(url);
    }
    return result;
}

QJsonValue dateValue(const QJsonObject& object, const QString& key, const QString& where)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined()) {
        return value;
    }
    if (value.isDouble()) {
        // Numbers are seconds since 1970 with the fraction cut off: 1000.9 becomes 1000. Zero and
        // negative values fail.
        if (value.toDouble() <= 0) {
            fail(where, QStringLiteral("\"%1\" must be after 1970").arg(key));
        }
        return QJsonValue(static_cast<qint64>(value.toDouble()));
    }
    if (!value.isString()) {
        fail(where, QStringLiteral("\"%1\" must be an ISO 8601 date-time or seconds since 1970").arg(key));
    }
    const QDateTime date = QDateTime::fromString(value.toString(), Qt::ISODate);
    // A date-time without an offset or "Z" parses as local time and is refused, since its meaning
    // would depend on the machine that reads it.
    if (!date.isValid() || date.timeSpec() == Qt::LocalTime) {
        fail(where,
             QStringLiteral("\"%1\" must be an ISO 8601 date-time with a time zone, not '%2'")
                 .arg(key, value.toString()));
    }
    if (date.toSecsSinceEpoch() <= 0) {
        fail(where, QStringLiteral("\"%1\" must be after 1970").arg(key));
    }
    // Strings are stored as seconds since 1970, so numeric and text dates come out in one form.
    return QJsonValue(date.toSecsSinceEpoch());
}

QJsonObject maintenance(const QJsonObject& description, const QString& where)
{
    checkKeys(description, where,
              {QStringLiteral("active"), QStringLiteral("startDate"), QStringLiteral("estimatedEnd")});
    QJsonObject result;
    // "active" is required, while both dates are optional and appear only when given.
    result.insert(QStringLiteral("active"),
                  typed(description, QStringLiteral("active"), QJsonValue::Bool, where, true));
    for (const QString& key : {QStringLiteral("startDate"), QStringLiteral("estimatedEnd")}) {
        const QJsonValue date = dateValue(description, key, where);
        if (!date.isUndefined()) {
            result.insert(key, date);
        }
    }
    return result;
}

// A staged rollout: the share of machines (0 to 100 percent) that take this
// build, and the manifests the others keep (the previous release's).
void rollout(const QJsonObject& description, const QString& where, QJsonObject& result)
{
    const bool hasShare = description.contains(QStringLiteral("rollout"));
    const bool hasPrevious = description.contains(QStringLiteral("previousurl"));
    // Any one of the three keys makes the build a staged rollout; a previousassetsurl on its own
    // then fails the next check.
    if (!hasShare && !hasPrevious && !description.contains(QStringLiteral("previousassetsurl"))) {
        return;
    }
    if (!hasShare || !hasPrevious) {
        fail(where, QStringLiteral("a staged rollout needs both \"rollout\" and \"previousurl\""));
    }
    const double share = typed(description, QStringLiteral("rollout"), QJsonValue::Double, where).toDouble();
    // Both ends count as valid: 0 keeps every machine on the previous build, and 100 moves them
    // all to this one.
    if (!(share >= 0.0 && share <= 100.0)) {
        fail(where, QStringLiteral("\"rollout\" must be a share from 0 to 100 percent"));
    }
    // The pair must match, so machines on either side of the rollout get either both manifests or
    // only the package manifest.
    if (description.contains(QStringLiteral("assetsurl")) !=
        description.contains(QStringLiteral("previousassetsurl"))) {
        fail(where, QStringLiteral("\"assetsurl\" and \"previousassetsurl\" go together in a staged rollout"));
    }
    result.insert(QStringLiteral("rollout"), share);
    result.insert(QStringLiteral("previousurl"), buildUrl(description, QStringLiteral("previousurl"), where, true));
    if (description.contains(QStringLiteral("previousassetsurl"))) {
        result.insert(QStringLiteral("previousassetsurl"),
                      buildUrl(description, QStringLiteral("previousassetsurl"), where, false));
    }
}

QJsonObject build(const QJsonObject& description, const QString& where, const QStringList& packageMirrors)
{
    checkKeys(description, where,
              {QStringLiteral("os"), QStringLiteral("architecture"), QStringLiteral("url"), QStringLiteral("assetsurl"),
               QStringLiteral("rollout"), QStringLiteral("previousurl"), QStringLiteral("previousassetsurl"),
               QStringLiteral("mirrors"), QStringLiteral("preloadurl"), QStringLiteral("preloadtime")});
    // Lowercased before the check, so "Windows" is accepted and written as "windows".
    const QString os = typed(description, QStringLiteral("os"), QJsonValue::String, where, true).toString().toLower();
    const QString architecture =
        typed(description, QStringLiteral("architecture"), QJsonValue::String, where, true).toString().toLower();
    if (!OPERATING_SYSTEMS.contains(os)) {
        fail(where, QStringLiteral("unknown operating system '%1'").arg(os));
    }
    if (!ARCHITECTURES.contains(architecture)) {
        fail(where, QStringLiteral("unknown architecture '%1'").arg(architecture));
    }
    QJsonObject result{{QStringLiteral("os"), os},
                       {QStringLiteral("architecture"), architecture},
                       {QStringLiteral("url"), buildUrl(description, QStringLiteral("url"), where, true)}};
    if (description.contains(QStringLiteral("assetsurl"))) {
        result.insert(QStringLiteral("assetsurl"), buildUrl(description, QStringLiteral("assetsurl"), where, false));
    }
    rollout(description, where, result);
    // "mirrors" is written when the build has its own list or the command line gave mirrors for
    // this package; the latter are appended after the build's own.
    if (description.contains(QStringLiteral("mirrors")) || !packageMirrors.isEmpty()) {
        result.insert(QStringLiteral("mirrors"), mirrorList(description, packageMirrors, where));
    }
    // An upcoming release players may pre-load: its manifest and when it comes.
    if (description.contains(QStringLiteral("preloadurl")) || description.contains(QStringLiteral("preloadtime"))) {
        result.insert(QStringLiteral("preloadurl"), buildUrl(description, QStringLiteral("preloadurl"), where, true));
        const QJsonValue time = dateValue(description, QStringLiteral("preloadtime"), where);
        if (time.isUndefined()) {
            fail(where, QStringLiteral("\"preloadurl\" needs its release time in \"preloadtime\""));
        }
        result.insert(QStringLiteral("preloadtime"), time);
    }
    return result;
}

QJsonObject package(const QJsonObject& description, const QString& where, const TMirrorOptions& mirrors)
{
    checkKeys(description, where,
              {QStringLiteral("name"), QStringLiteral("directoryname"), QStringLiteral("logolinktarget"),
               QStringLiteral("installautomatically"), QStringLiteral("builds"), QStringLiteral("maintenance")});
    QJsonObject result;
    const QString name = typed(description, QStringLiteral("name"), QJsonValue::String, where, true).toString();
    const QString directory =
        typed(description, QStringLiteral("directoryname"), QJsonValue::String, where, true).toString();
    // The directory name must be one plain component: no separators and no leading dot, which also
    // rules out "." and "..".
    if (name.isEmpty() || directory.isEmpty() || directory.contains(QLatin1Char('/')) ||
        directory.contains(QLatin1Char('\\')) || directory.startsWith(QLatin1Char('.'))) {
        fail(where, QStringLiteral("needs a name and a plain directory name"));
    }
    result.insert(QStringLiteral("name"), name);
    result.insert(QStringLiteral("directoryname"), directory);
    if (description.contains(QStringLiteral("logolinktarget"))) {
        result.insert(QStringLiteral("logolinktarget"),
                      absoluteUrl(description, QStringLiteral("logolinktarget"), where));
    }
    // Always written, as false when the description leaves it out.
    result.insert(QStringLiteral("installautomatically"),
                  typed(description, QStringLiteral("installautomatically"), QJsonValue::Bool, where).toBool());
    QJsonArray builds;
    QSet<QString> systems;
    const QJsonArray buildDescriptions =
        typed(description, QStringLiteral("builds"), QJsonValue::Array, where, true).toArray();
    for (qsizetype index = 0; index < buildDescriptions.size(); ++index) {
        const QString buildWhere = QStringLiteral("%1, build %2").arg(where).arg(index);
        if (!buildDescriptions.at(index).isObject()) {
            fail(buildWhere, QStringLiteral("must be an object"));
        }
        // For each build, the command-line mirrors are collected again by matching the package
        // name; every build of one package gets the same list.
        QStringList packageMirrors;
        for (const auto& [packageName, url] : mirrors.perPackage) {
            if (packageName == name) {
                packageMirrors << url;
            }
        }
        const QJsonObject entry = build(buildDescriptions.at(index).toObject(), buildWhere, packageMirrors);
        // The system key is "os/architecture", for example "linux/x86_64".
        const QString system = entry.value(QStringLiteral("os")).toString() + QLatin1Char('/') +
            entry.value(QStringLiteral("architecture")).toString();
        // The launcher only ever uses the first build of a system.
        if (systems.contains(system)) {
            fail(buildWhere, QStringLiteral("a second build for %1 would never be used").arg(system));
        }
        systems.insert(system);
        builds.append(entry);
    }
    result.insert(QStringLiteral("builds"), builds);
    if (description.contains(QStringLiteral("maintenance"))) {
        result.insert(
            QStringLiteral("maintenance"),
            maintenance(typed(description, QStringLiteral("maintenance"), QJsonValue::Object, where).toObject(),
                        where + QStringLiteral(", maintenance")));
    }
    return result;
}

} // namespace

QByteArray TConfigurationWriter::fromDescription(const QByteArray& description, std::optional<qint64> serial,
                                                 const TMirrorOptions& mirrors)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(description, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        throw TPackagingError(QStringLiteral("The description is not a JSON object: %1")
                                  .arg(parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                                    : QStringLiteral("wrong root")));
    }
    const QJsonObject root = document.object();
    const QString where = QStringLiteral("description");
    checkKeys(root, where,
              {QStringLiteral("launcher"), QStringLiteral("packages"), QStringLiteral("hardwaresurvey"),
               QStringLiteral("hints"), QStringLiteral("funnel"), QStringLiteral("preventdefaultautostart"),
               QStringLiteral("showpackagenames"), QStringLiteral("mirrors")});
    for (const auto& [packageName, url] : mirrors.perPackage) {
        // Command-line mirrors are checked before any package, so a bad URL is reported under
        // "--mirror-for <name>".
        mirrorUrl(url, QStringLiteral("--mirror-for %1").arg(packageName));
    }
    QJsonObject result;
    if (root.contains(QStringLiteral("launcher"))) {
        result.insert(QStringLiteral("launcher"),
                      package(typed(root, QStringLiteral("launcher"), QJsonValue::Object, where).toObject(),
                              QStringLiteral("launcher"), mirrors));
    }
    QJsonArray packages;
    QSet<QString> names;
    // "packages" is optional: when it is absent the output holds an empty array.
    const QJsonArray packageDescriptions = typed(root, QStringLiteral("packages"), QJsonValue::Array, where).toArray();
    for (qsizetype index = 0; index < packageDescriptions.size(); ++index) {
        const QString packageWhere = QStringLiteral("package %1").arg(index);
        if (!packageDescriptions.at(index).isObject()) {
            fail(packageWhere, QStringLiteral("must be an object"));
        }
        const QJsonObject entry = package(packageDescriptions.at(index).toObject(), packageWhere, mirrors);
        // Packages are told apart by name alone.
        const QString name = entry.value(QStringLiteral("name")).toString();
        if (names.contains(name)) {
            fail(packageWhere, QStringLiteral("the name '%1' is used twice").arg(name));
        }
        names.insert(name);
        packages.append(entry);
    }
    result.insert(QStringLiteral("packages"), packages);
    // Each --mirror-for must name a package or the launcher. This runs only after all packages are
    // parsed, so every name is known.
    for (const auto& [packageName, url] : mirrors.perPackage) {
        const bool named = names.contains(packageName) ||
            result.value(QStringLiteral("launcher")).toObject().value(QStringLiteral("name")).toString() == packageName;
        if (!named) {
            fail(QStringLiteral("--mirror-for %1").arg(packageName),
                 QStringLiteral("the description has no such package"));
        }
    }
    if (root.contains(QStringLiteral("mirrors")) || !mirrors.global.isEmpty()) {
        // Root mirrors from the description come first, followed by the global command-line ones,
        // all checked by mirrorList.
        result.insert(QStringLiteral("mirrors"), mirrorList(root, mirrors.global, where));
    }
    for (const QString& key : {QStringLiteral("hardwaresurvey"), QStringLiteral("hints"), QStringLiteral("funnel")}) {
        if (root.contains(key)) {
            // Optional absolute URLs; a present empty string passes absoluteUrl and is written as
            // given.
            result.insert(key, absoluteUrl(root, key, where));
        }
    }
    for (const QString& key : {QStringLiteral("preventdefaultautostart"), QStringLiteral("showpackagenames")}) {
        // Always written, as false when absent.
        result.insert(key, typed(root, key, QJsonValue::Bool, where).toBool());
    }
    if (serial) {
        // The serial is written only when a caller supplied one or writeFromDescriptionFile picked
        // one.
        result.insert(QStringLiteral("serial"), *serial);
    }
    return QJsonDocument(result).toJson(QJsonDocument::Indented);
}

qint64 TConfigurationWriter::nextSerial(const QString& outputPath)
{
    qint64 previous = 0;
    QFile replaced(outputPath);
    if (replaced.open(QIODevice::ReadOnly)) {
        // The serial of the document being replaced; a missing file, unreadable JSON or an absent
        // serial gives 0.
        previous = QJsonDocument::fromJson(replaced.readAll()).object().value(QStringLiteral("serial")).toInteger(0);
    }
    // The result is above the previous serial and no earlier than now. Example: previous 5000 at
    // time 3000 gives 5001; previous 1000 at time 3000 gives 3000.
    return std::max(previous + 1, QDateTime::currentSecsSinceEpoch());
}

void TConfigurationWriter::writeFromDescriptionFile(const QString& descriptionPath, const QString& outputPath,
                                                    const QByteArray& signingKeyPem, std::optional<qint64> serial,
                                                    std::optional<qint64> expiresInDays, const TMirrorOptions& mirrors)
{
    QFile file(descriptionPath);
    if (!file.open(QIODevice::ReadOnly)) {
        throw TPackagingError(
            QStringLiteral("Cannot read description '%1': %2").arg(descriptionPath, file.errorString()));
    }
    const QByteArray description = file.readAll();
    // A serial is chosen automatically only for signed output when none was passed in.
    if (!signingKeyPem.isEmpty() && !serial) {
        serial = nextSerial(outputPath);
    }
    // The generated text is parsed back, so the pins and expiry are added to exactly what
    // fromDescription produced.
    QJsonObject document = QJsonDocument::fromJson(fromDescription(description, serial, mirrors)).object();
    // The pins are computed against the output's folder and are told whether the document will be
    // signed.
    TManifestPins::pin(document, QFileInfo(outputPath).absolutePath(), !signingKeyPem.isEmpty());
    if (expiresInDays) {
        // Days are converted to seconds from now: 30 days add 2592000.
        document.insert(QStringLiteral("expires"), QDateTime::currentSecsSinceEpoch() + *expiresInDays * 24 * 3600);
    }
    // The signing key is passed along, and an empty key is the unsigned case.
    writeReleaseDocument(outputPath, QJsonDocument(document).toJson(QJsonDocument::Indented), signingKeyPem);
}

} // namespace korvane::packaging
