#ifndef ITEMLIST_H
#define ITEMLIST_H

// A realistic large XML descriptor, for the tests and the benchmark: one
// that names the product and lists its project's items.

#include <QByteArray>

// The descriptor with @p items items, 65 to 75 bytes each.
inline QByteArray itemList(int items)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Project>\n<ProjectInfo>"
                     "<ProjectType>TESSARO</ProjectType></ProjectInfo>\n<Items>\n";
    for (int i = 0; i < items; ++i) {
        const QByteArray n = QByteArray::number(i);
        xml += "<Item id=\"" + n + "\"><Name>item " + n + "</Name><Quantity>12.5</Quantity></Item>\n";
    }
    return xml + "</Items>\n</Project>\n";
}

#endif // ITEMLIST_H
