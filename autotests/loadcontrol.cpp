// A library that links what VellPublic links but holds no constants: what
// the dynamic loader allocates to load it is the baseline of a load.

#include <QtCore/QString>

#include <QTextCodec>

extern "C" Q_DECL_EXPORT int loadControlProbe()
{
    return (QTextCodec::codecForMib(106) != nullptr) + QString().size();
}
