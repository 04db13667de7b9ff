#ifndef TABLEROWS_H
#define TABLEROWS_H

#include <QtCore/QPair>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVector>

class QPublicData;

/** The rows of the registry's seven tables, each table in ascending key order. */
struct TableRows
{
    QVector<QPair<int, QString>> errorRemarks;
    QVector<QPair<QString, int>> projectFileSuffixes;
    QVector<QPair<QString, int>> subjectCodes;
    QVector<QPair<int, QString>> subjectsByDBType;
    QVector<QPair<int, QString>> analyticSystems;
    QVector<QPair<int, QStringList>> effectiveSystems;
    QVector<QPair<QString, int>> onlineScoreTypes;
};

/**
 * Reads every row through the public lookups: the four tables that the
 * constructor fills from @p registry, the three scoring tables from a
 * registry of its own that runs their Init operations.
 */
TableRows readTableRows(QPublicData *registry);

#endif // TABLEROWS_H
