// The smallest host: obtain the registry, ask it and the free functions, end it.
#include <publicstrings.h>
#include <vellpublic.h>
#include <vellpublic_version.h>

#include <QtCore/QTextStream>

int main()
{
    QPublicData *data = QPublicData::Instance();

    QTextStream out(stdout);
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    out.setEncoding(QStringConverter::Utf8);
#else
    out.setCodec("UTF-8");
#endif
    out << "VellPublic " << VELLPUBLIC_VERSION_STRING << '\n';
    out << "1001: " << data->GetStatusByType(1001) << '\n';
    out << "GetProjectDBType(VAS5): " << data->GetProjectDBType(QStringLiteral("VAS5")) << '\n';
    out << "fallback: " << PublicStrings::Common::UnknownError << '\n';

    // By its suffix alone: the file need not exist.
    out << "GetDBTypeByFile(site.kev4): " << GetDBTypeByFile(QStringLiteral("site.kev4")) << '\n';
    out << "Double2String(2.50, 3): " << Double2String(2.50, 3) << '\n';
    // A new, empty folder under the temporary folder; the caller removes it.
    const QString folder = GetUnpackDirectory();
    const bool removed = !folder.isEmpty() && DeleteFolder(folder);
    out << "working folder made and removed: " << (removed ? "yes" : "no") << '\n';

    QPublicData::Destory();
    return 0;
}
