#ifndef PLAINWALK_H
#define PLAINWALK_H

// The folder removal that DeleteFolder was first written as, through Qt
// alone and with nothing guarded: the reference that the folder-removal
// tests compare the library with, on trees where that is safe.

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QString>

inline bool plainDeleteFolder(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QDir dir(path);
    if (!dir.exists())
        return false;
    const QFileInfoList entries = dir.entryInfoList(
        QDir::Dirs | QDir::Files | QDir::Readable | QDir::Writable | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &entry : entries) {
        if (entry.isFile())
            entry.dir().remove(entry.fileName());
        else
            plainDeleteFolder(entry.absoluteFilePath());
    }
    return QDir().rmdir(dir.absolutePath());
}

#endif // PLAINWALK_H
