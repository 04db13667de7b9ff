# Qt definitions that every C++ folder of this tree builds with: no implicit
# conversions between QString, char * and QByteArray, no bare Qt keywords.
add_compile_definitions(
    QT_NO_CAST_FROM_ASCII
    QT_NO_CAST_TO_ASCII
    QT_NO_CAST_FROM_BYTEARRAY
    QT_NO_URL_CAST_FROM_STRING
    QT_NO_KEYWORDS
)
