#ifndef PLAINREADING_H
#define PLAINREADING_H

// The plain reading of a project file: GetDBTypeByFile's algorithm as it
// reads in a few lines of Qt, with nothing guarded. The reference of the
// differential test and fuzz target; run it where a crash does no harm.

#include "vellpublic.h"

#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace PlainReading
{

// The DB type of the XML descriptor @p document, parsed or not.
inline int xmlDBType(const QDomDocument &document)
{
    const QDomElement project = document.documentElement();
    if (project.tagName() != QLatin1String("Project"))
        return 0;
    const QDomElement type
        = project.firstChildElement(QStringLiteral("ProjectInfo")).firstChildElement(QStringLiteral("ProjectType"));
    return type.text().compare(QLatin1String("TESSARO"), Qt::CaseInsensitive) == 0 ? 28 : 0;
}

// Reads the XML descriptor at @p path into @p document; false if it is not
// well-formed to the DOM parser.
inline bool readXml(const QString &path, QDomDocument &document)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QString message;
    int line = 0;
    int column = 0;
    return document.setContent(&file, false, &message, &line, &column);
}

inline int dbType(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toUpper();
    if (suffix == QLatin1String("XML")) {
        QDomDocument document;
        return readXml(path, document) ? xmlDBType(document) : 0;
    }
    if (suffix == QLatin1String("JSON")) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return 0;
        const QJsonObject data
            = QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String("data")).toObject();
        const QString subject = data.value(QLatin1String("subject")).toString().toUpper();
        if (data.isEmpty() || subject.isEmpty())
            return 0;
        return QPublicData::Instance()->GetProjectJsonDBType(subject);
    }
    return QPublicData::Instance()->GetProjectDBType(suffix);
}

} // namespace PlainReading

#endif // PLAINREADING_H
