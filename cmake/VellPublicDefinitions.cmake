# Qt definitions that every C++ folder of this tree builds with: no implicit
# conversions between QString, char * and QByteArray, no bare Qt keywords.
add_compile_definitions(
    QT_NO_CAST_FROM_ASCII
    QT_NO_CAST_TO_ASCII
    QT_NO_CAST_FROM_BYTEARRAY
    QT_NO_URL_CAST_FROM_STRING
    QT_NO_KEYWORDS
)

# 64-bit off_t and ino_t on 32-bit POSIX targets as well: there glibc's
# 32-bit stat and open fail with EOVERFLOW on a file over 2 GiB or an inode
# number over 2^32. Private to this tree; hosts choose for themselves.
if(NOT WIN32)
    add_compile_definitions(_FILE_OFFSET_BITS=64)
endif()
