#ifndef VELLPUBLIC_QTSTANDIN_QGLOBAL_H
#define VELLPUBLIC_QTSTANDIN_QGLOBAL_H

// Stands in for Qt's qglobal.h where there is no Qt for Windows: the
// Windows layer needs nothing of Qt but these two macros, which on Windows
// mean dllexport and dllimport.
#define Q_DECL_EXPORT __declspec(dllexport)
#define Q_DECL_IMPORT __declspec(dllimport)

#endif // VELLPUBLIC_QTSTANDIN_QGLOBAL_H
