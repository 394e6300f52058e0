/*
 * Finds an article design folder by name and reads its template text. find tries the user's
 * designs folder and then the bundled resource folder, building the folder, template and
 * stylesheet paths with designIn and accepting the first whose template file exists; failing that
 * it falls back to the bundled default design, or an empty Design. findFromDefaults only supplies
 * the stored or default name. bundledTemplatesFolder registers the bundled resource once before
 * any ":/Templates" path is used.
 */
#include "reading/DesignLookup.h"

#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "support/logging/DDLog.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

// The bundled designs are a resource of this library; a static library's
// resources are registered only when something asks for them.
static void initBundledDesigns()
{
    Q_INIT_RESOURCE(designs);
}

namespace {
const int ddLogLevel = tavik::LOG_LEVEL_INFO;
} // namespace

namespace tavik {

namespace {

bool isPlainFolderName(const QString &name)
{
    // Rejects names that could leave the designs folder, such as "..", "." or "../x", so a stored
    // name only ever selects a direct child folder.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/'));
}

DesignLookup::Design designIn(const QString &folder, const QString &name)
{
    const QString directory = folder + QLatin1Char('/') + name;
    return { directory, directory + QStringLiteral("/template.html"),
             directory + QStringLiteral("/style.css") };
}

bool isPresent(const DesignLookup::Design &design)
{
    // Only the template decides presence; a folder without "style.css" still counts as found.
    return QFileInfo(design.templatePath).isFile();
}

} // namespace

QString DesignLookup::userTemplatesFolder()
{
    return Paths::applicationSupport() + QStringLiteral("/Templates");
}

QString DesignLookup::bundledTemplatesFolder()
{
    // A function-local static is initialised once, even with concurrent first calls, so the
    // resource is registered on the first call only.
    static const bool registered = [] {
        initBundledDesigns();
        return true;
    }();
    Q_UNUSED(registered);
    return QStringLiteral(":/Templates");
}

DesignLookup::Design DesignLookup::find(const QString &templateName)
{
    const QString user = userTemplatesFolder();
    const QString bundled = bundledTemplatesFolder();
    DDLogInfo(QStringLiteral("supportdirtmpl: %1").arg(user));
    DDLogInfo(QStringLiteral("tmpltmpl: %1").arg(bundled));
    // A name that is not plain skips both folders and goes straight to the default.
    if (isPlainFolderName(templateName)) {
        for (const QString &folder : { user, bundled }) {
            const Design design = designIn(folder, templateName);
            if (isPresent(design))
                return design;
        }
    }
    const Design fallback = designIn(bundled, QString::fromLatin1(DefaultDesignName));
    // An empty Design, with every path empty, means not even the bundled default has a template.
    return isPresent(fallback) ? fallback : Design();
}

DesignLookup::Design DesignLookup::findFromDefaults()
{
    QString name = UserDefaults::standardUserDefaults().stringForKey(QStringLiteral("templateName"));
    if (name.isEmpty())
        name = QString::fromLatin1(DefaultDesignName);
    return find(name);
}

QString DesignLookup::readTemplate(const QString &templatePath)
{
    QFile file(templatePath);
    if (templatePath.isEmpty() || !file.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray bytes = file.readAll();
    // encodingForHtml detects a byte-order mark or a meta charset; with neither, the bytes are
    // decoded as UTF-8.
    const auto encoding = QStringConverter::encodingForHtml(bytes);
    QStringDecoder decoder(encoding.value_or(QStringConverter::Utf8));
    QString text = decoder.decode(bytes);
    // A readable but empty file yields an empty, non-null string, so callers can still tell it
    // apart from an unreadable one, which yields null.
    return text.isNull() ? QString(QLatin1String("")) : text;
}

} // namespace tavik
