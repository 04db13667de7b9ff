#ifndef UNDOCUMENTEDFIXTURE_H
#define UNDOCUMENTEDFIXTURE_H

/**
 * @file
 * A public header with one undocumented name, which the API reference must
 * refuse.
 */

int UndocumentedFunction(int nValue);

#endif // UNDOCUMENTEDFIXTURE_H
