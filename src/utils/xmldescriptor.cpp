#include "descriptorfile_p.h"

#include "vellpublic_p.h"
#include "xmlguard_p.h"

#include <QtXml/QDomDocument>
#include <QtXml/QDomElement>

int VellPublicPrivate::dbTypeByXmlFile(const QString &path, QString *reason)
{
    // Not in text mode: the parser reads the bytes as they are, and decodes
    // them itself.
    QFile file;
    const qint64 size = openRegularFile(path, file, QIODevice::ReadOnly);
    if (size < 0) {
        explain(reason, [&] { return cannotOpen(path); });
        return 0;
    }
    QDomDocument document;
    if (!VellPublicPrivate::setGuardedContent(document, &file, size)) {
        explain(reason, [] { return QStringLiteral("not a well-formed XML document, or refused by a bound"); });
        return 0;
    }
    file.close();

    const QDomElement project = document.documentElement();
    if (project.tagName() != QLatin1String("Project")) {
        explain(reason, [] { return QStringLiteral("the document element is not \"Project\""); });
        return 0;
    }
    // A missing element gives a null element, whose text is empty.
    const QDomElement type
        = project.firstChildElement(QStringLiteral("ProjectInfo")).firstChildElement(QStringLiteral("ProjectType"));
    if (type.text().compare(QLatin1String("TESSARO"), Qt::CaseInsensitive) == 0)
        return 28;
    explain(reason, [&] { return QStringLiteral("the product name is not TESSARO: \"%1\"").arg(type.text()); });
    return 0;
}
