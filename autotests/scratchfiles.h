#ifndef SCRATCHFILES_H
#define SCRATCHFILES_H

// A temporary folder in which each file a test writes gets a fresh folder
// of its own, so that tests can pick any file name.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

class ScratchFiles
{
public:
    QTemporaryDir &dir() { return m_dir; }

    // A new, empty folder.
    QString newFolder()
    {
        const QString folder = m_dir.filePath(QString::number(++m_folders));
        return QDir().mkpath(folder) ? folder : QString();
    }

    // The path of @p fileName, holding @p content, in a new folder; empty
    // if it could not be written.
    QString write(const QString &fileName, const QByteArray &content)
    {
        const QString folder = newFolder();
        if (folder.isEmpty())
            return QString();
        QFile file(folder + QLatin1Char('/') + fileName);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            return QString();
        return file.fileName();
    }

private:
    QTemporaryDir m_dir;
    int m_folders = 0;
};

#endif // SCRATCHFILES_H
