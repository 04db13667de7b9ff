#include "vellpublic.h"

#include "descriptorfile_p.h"
#include "vellpublic_p.h"

#include <QtCore/QFileInfo>

#include <new>

int GetDBTypeByFile(const QString &strFilePath)
{
    return VellPublicPrivate::dbTypeByFile(strFilePath, nullptr);
}

int VellPublicPrivate::dbTypeByFile(const QString &strFilePath, QString *reason, QString *subject)
{
    // A host cannot be asked to survive an exception from a lookup: running
    // out of memory on a descriptor is one more descriptor not recognised.
    try {
        const QString suffix = QFileInfo(strFilePath).suffix().toUpper();
        if (suffix == QLatin1String("JSON"))
            return dbTypeByJsonFile(strFilePath, reason, subject);
        if (suffix == QLatin1String("XML"))
            return dbTypeByXmlFile(strFilePath, reason);
        const int dbType = QPublicData::Instance()->GetProjectDBType(suffix);
        if (dbType == 0)
            explain(reason, [&] { return QStringLiteral("no table row has the file suffix \"%1\"").arg(suffix); });
        return dbType;
    } catch (const std::bad_alloc &) {
        explain(reason, [] { return QStringLiteral("out of memory"); });
        return 0;
    }
}
