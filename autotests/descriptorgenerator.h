#ifndef DESCRIPTORGENERATOR_H
#define DESCRIPTORGENERATOR_H

// Realistic project descriptors, made from a seed: the same seed gives the
// same bytes on every build (our own random numbers, no codec of the
// build's Qt). The shapes are those that editors, exporters and people
// write: encodings and byte-order marks, DTDs with entities and defaults,
// comments, pretty-printing with CRLF, CDATA, character references and
// escapes, repeated names, long lists of items, and now and then a fault
// (a truncated file, a stray '&', a trailing comma) that makes it not
// well-formed.

#include <QByteArray>
#include <QString>

namespace DescriptorGenerator
{

// A descriptor of the format by which it is named: "descriptor.xml" or
// "descriptor.json".
struct Descriptor
{
    QString fileName;
    QByteArray bytes;
};

Descriptor xml(quint64 seed);
Descriptor json(quint64 seed);

} // namespace DescriptorGenerator

#endif // DESCRIPTORGENERATOR_H
