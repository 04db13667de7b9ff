#include "descriptorfile_p.h"

#include "qpublicdata.h"
#include "vellpublic_p.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>

int VellPublicPrivate::dbTypeByJsonFile(const QString &path, QString *reason)
{
    QFile file;
    if (openRegularFile(path, file, QIODevice::ReadOnly | QIODevice::Text) < 0) {
        explain(reason, [&] { return cannotOpen(path); });
        return 0;
    }
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    file.close();

    // A non-object document gives an empty object, as a missing or non-object
    // "data" does, and a non-string "subject" the empty string.
    const QJsonObject data = document.object().value(QLatin1String("data")).toObject();
    if (data.isEmpty()) {
        explain(reason, [] { return QStringLiteral("no \"data\" object, or an empty one"); });
        return 0;
    }
    const QString subject = data.value(QLatin1String("subject")).toString().toUpper();
    if (subject.isEmpty()) {
        explain(reason, [] { return QStringLiteral("no \"subject\" string, or an empty one"); });
        return 0;
    }
    const int dbType = QPublicData::Instance()->GetProjectJsonDBType(subject);
    if (dbType == 0)
        explain(reason, [&] { return QStringLiteral("no table row has the subject code %1").arg(subject); });
    return dbType;
}
